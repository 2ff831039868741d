#pragma once
// The page<->host bridge, the same on every system: page calls are checked, parsed and dispatched
// on the worker pool, and answered with a framed reply; events wait until the console document
// says it listens and are delivered as one batch per main-loop turn. Only the console's own
// document, committed in the main frame, is served: a page reached by a followed link, a frame
// inside the console page, or the view's own error page under the console's address gets no
// bridge, its messages are refused and it receives no events.
//
// A web view backend feeds it (see README.md): it injects the two page scripts, passes on what
// the page posts and which document was committed, and supplies the few primitives of PageView.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/command.hpp"
#include "platform/dispatcher.hpp"
#include "platform/worker_pool.hpp"

namespace vantor::platform {

// What the bridge needs from the web view. The object must outlive the bridge.
class PageView {
 public:
  virtual ~PageView() = default;
  // Runs `task` on the main thread in a later turn of its loop, never inside this call; tasks run
  // in the order they were posted. Safe from any thread, also once the view itself is gone (the
  // task then runs all the same, or never if the loop has ended).
  virtual void post(std::function<void()> task) = 0;
  // Calls the page's global function `function` with one string argument, and only if the
  // document shown by then is of the console's origin. Main thread.
  virtual void call_page_function(std::string_view function, std::string argument) = 0;
  // Hands a web, mail or phone address to the system's default handler. Main thread.
  virtual void open_link(const std::string& url) = 0;
  // The address at which the console document fetches the reply body kept under `token` (the
  // view serves it with PageBridge::take_body), or empty when the view serves none to that
  // document: every body then travels inside its reply. Any thread.
  virtual std::string body_address(std::string_view token) const = 0;
};

// The way back to the page for one posted call, given by the backend: takes the framed reply.
// The bridge calls it at most once, and calls and releases it on the main thread only.
using PageAnswer = std::function<void(std::string framed_reply)>;

class PageBridge final : public EventSink {
 public:
  // How long a kept reply body waits to be fetched. The page fetches it as soon as the reply
  // arrives, within milliseconds, or seconds when its main thread is busy; one that is still there
  // a minute later was never taken (the fetch failed, the page dropped the reply) and lets its
  // memory go.
  static constexpr std::chrono::steady_clock::duration kKeptBodyLifetime = std::chrono::seconds(60);

  // `console_origin`: the origin whose documents get the bridge ("vantor://app" or a development
  // server's). Calls are dispatched on `pool`, which must outlive the bridge.
  PageBridge(std::string console_origin, const Dispatcher& dispatcher, WorkerPool& pool,
             std::chrono::steady_clock::duration kept_body_lifetime = kKeptBodyLifetime);
  ~PageBridge() override;
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  const std::string& console_origin() const { return console_origin_; }
  // The page scripts, each a function expression the backend calls with its channel (see
  // scripts/*.js), to be injected at document start into the console's top-level documents
  // only. Both carry this run's secret.
  std::string bridge_script() const;
  std::string link_hook_script() const;

  // The view whose page is served; nothing reaches it before attach or after detach. Detach as
  // soon as the view is being destroyed. Main thread.
  void attach(PageView& view);
  void detach();

  // What the backend reports, on the main thread: a new document was committed in the main frame
  // at `address`; the page posted `message` on the call channel (answered through `answer`) or on
  // the link channel.
  void committed(std::string_view address);
  void on_call(std::string message, PageAnswer answer);
  void on_link(std::string message);

  // Whether the document committed in the main frame is the console's.
  bool is_console_page() const;
  // Whether a request to open `url` in a new window goes to the system's default handler: only
  // web, mail and phone links, and only from the console page.
  bool opens_externally(std::string_view url) const;

  // Any thread.
  void emit(std::string_view event, const OrderedJson& payload) override;

  // The reply body kept under `token` for the console document, deflated (a zlib stream), which
  // that document fetches from PageView::body_address: taken, so each address serves once. Null
  // while the console page is not the one shown, and for a token that is unknown, spent, past its
  // time limit, or of a document that has gone. Any thread.
  std::shared_ptr<const std::string> take_body(std::string_view token);

 private:
  struct Shared;
  // Whether `message` comes from the committed console document; if so, takes its secret off.
  bool from_console_locked(std::string& message) const;

  std::string console_origin_;
  const Dispatcher& dispatcher_;
  WorkerPool& pool_;
  // A secret of this run that only the scripts injected into console documents know: the view
  // cannot tell which document or frame sent a message, but only those scripts can sign it.
  std::string secret_;
  // The view and the event queue, under one lock; shared with the replies still in flight, which
  // may outlive the bridge.
  std::shared_ptr<Shared> shared_;
};

}  // namespace vantor::platform
