#pragma once
// The page<->host bridge of the GTK backend: page calls arrive as script messages and are answered
// through the kept message reply; events are batched per main-loop turn and delivered with one
// script call. Only the console's own page is served: a foreign page loaded by a followed link
// gets no bridge, its messages are refused and it receives no events.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "platform/command.hpp"
#include "platform/dispatcher.hpp"
#include "platform/worker_pool.hpp"

namespace vantor::gtk {

class PageBridge : public EventSink {
 public:
  // `console_origin`: the origin whose pages get the bridge ("vantor://app" or a dev server's).
  PageBridge(std::string console_origin, const Dispatcher& dispatcher, WorkerPool& pool);
  ~PageBridge() override;

  // Installs the scripts and message handlers; call once, before the view is created.
  void install(WebKitUserContentManager* manager);
  // The view whose page is served; events and replies go nowhere before or after it.
  void attach(WebKitWebView* view);
  void detach();

  bool is_console_page() const;
  void emit(std::string_view event, const OrderedJson& payload) override;

 private:
  struct Shared;
  static void on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                      gpointer self);
  static void on_open(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  void schedule_flush_locked();
  static gboolean flush(gpointer self);

  std::string console_origin_;
  const Dispatcher& dispatcher_;
  WorkerPool& pool_;
  std::shared_ptr<Shared> shared_;  // outlives the bridge for replies still in flight
  WebKitWebView* view_ = nullptr;

  std::mutex events_lock_;
  std::vector<std::string> pending_;  // serialised [name, payload] pairs
  bool page_ready_ = false;
  bool flush_scheduled_ = false;
};

}  // namespace vantor::gtk
