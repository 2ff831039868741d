#pragma once
// The WebView2 side of the page bridge: one script injected at document creation gives the
// console's top document its channel; page calls arrive as web messages, numbered by that script,
// and go back as web messages with their number; events go in as one web message per batch; the
// main loop is the window's. The console's files and its kept reply bodies are served on the
// console's https origin through WebResourceRequested.

#include <string>
#include <string_view>
#include <utility>

#include "platform/page_bridge.hpp"
#include "platform/win32/com_handler.hpp"
#include "platform/win32/main_window.hpp"

namespace vantor::platform::win32 {

// The console's own origin: an https host of the reserved .example domain, which no network
// answers for, so the view never reaches out for what the console serves itself.
inline constexpr const char* kOrigin = "https://vantor.example";
// Where the console page fetches the reply bodies that the bridge keeps for it: this path, then
// the body's token.
inline constexpr const char* kBodyPath = "/__reply/";

class BridgeView final : public PageView {
 public:
  // Embedded files whose path starts with `refused_assets` (if not empty) answer as missing.
  BridgeView(PageBridge& bridge, MainWindow& window, std::string refused_assets)
      : bridge_(bridge), window_(window), refused_assets_(std::move(refused_assets)) {}
  BridgeView(const BridgeView&) = delete;
  BridgeView& operator=(const BridgeView&) = delete;

  // Injects the script, serves the console's origin and takes the view's events; then attaches
  // the bridge. Call once, before the first navigation. False when the view refused a step.
  bool attach(ICoreWebView2Environment* environment, ICoreWebView2* view);
  // Nothing touches the view afterwards. Call as soon as the view is going.
  void detach();

  void post(std::function<void()> task) override;
  void call_page_function(std::string_view function, std::string argument) override;
  void open_link(const std::string& url) override;
  std::string body_address(std::string_view token) const override;

 private:
  std::string channel_script() const;
  void on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  void on_resource(ICoreWebView2WebResourceRequestedEventArgs* args);
  void post_message(const std::string& text);

  PageBridge& bridge_;
  MainWindow& window_;
  std::string refused_assets_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2> view_;
};

}  // namespace vantor::platform::win32
