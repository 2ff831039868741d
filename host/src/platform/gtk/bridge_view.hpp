#pragma once
// The WebKitGTK side of the page bridge: the scripts are injected as user scripts, page calls
// arrive as script messages and are answered through the kept message reply, events go in with
// one script call per batch, and the main loop is GLib's.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/page_bridge.hpp"

namespace vantor::platform::gtk {

class BridgeView final : public PageView {
 public:
  explicit BridgeView(PageBridge& bridge) : bridge_(bridge) {}
  BridgeView(const BridgeView&) = delete;
  BridgeView& operator=(const BridgeView&) = delete;

  // Injects the scripts and registers the message handlers; call once, before the view exists.
  void install(WebKitUserContentManager* manager);
  // The view whose page is served. Detach as soon as the view is being destroyed: nothing touches
  // it afterwards.
  void attach(WebKitWebView* view);
  void detach();

  void post(std::function<void()> task) override;
  void call_page_function(std::string_view function, std::string argument) override;
  void open_link(const std::string& url) override;
  std::string body_address(std::string_view token) const override;

 private:
  static gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self);
  static void on_link(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  PageBridge& bridge_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace vantor::platform::gtk
