#pragma once
// The page<->host bridge of the GTK backend: page calls arrive as script messages and are answered
// through the kept message reply; events are batched per main-loop turn and delivered with one
// script call. Only the console's own document, committed in the main frame, is served: a foreign
// page loaded by a followed link, a frame inside the console page, or the view's error page under
// the console's address gets no bridge, its messages are refused and it receives no events.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "platform/command.hpp"
#include "platform/dispatcher.hpp"
#include "platform/page_events.hpp"
#include "platform/worker_pool.hpp"

namespace vantor::platform::gtk {

class PageBridge : public EventSink {
 public:
  // `console_origin`: the origin whose pages get the bridge ("vantor://app" or a dev server's).
  PageBridge(std::string console_origin, const Dispatcher& dispatcher, WorkerPool& pool);
  ~PageBridge() override;

  // Installs the scripts and message handlers; call once, before the view is created.
  void install(WebKitUserContentManager* manager);
  // The view whose page is served; events and replies go nowhere before or after it. Detach as
  // soon as the view is being destroyed: nothing touches it afterwards.
  void attach(WebKitWebView* view);
  void detach();

  // Whether the document committed in the main frame is the console's.
  bool is_console_page() const;
  void emit(std::string_view event, const OrderedJson& payload) override;

 private:
  struct Shared;
  static void on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                      gpointer self);
  static void on_open(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  // Whether `message` comes from the committed console document; if so, takes its token off.
  bool from_console(std::string& message) const;
  void schedule_flush_locked();
  static gboolean flush(gpointer self);

  std::string console_origin_;
  const Dispatcher& dispatcher_;
  WorkerPool& pool_;
  std::shared_ptr<Shared> shared_;  // outlives the bridge for replies still in flight
  WebKitWebView* view_ = nullptr;
  // A secret of this process that only the scripts injected into console documents know: the
  // view cannot tell which document or frame sent a message, but only those scripts can sign it.
  std::string token_;

  mutable std::mutex events_lock_;
  PageEvents page_events_;  // serialised [name, payload] pairs, and where they may go
  bool flush_scheduled_ = false;
};

}  // namespace vantor::platform::gtk
