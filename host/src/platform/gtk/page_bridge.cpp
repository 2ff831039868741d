/*
 * Carries messages between the console page in a WebKit view and the host. A page call arrives on
 * the main thread, is checked against the token and the committed document, then parsed and
 * dispatched on the worker pool; its reply goes back to the main thread, where the reply and
 * JavaScript objects are used. Events travel the other way: emit queues them under events_lock_,
 * and one scheduled flush hands the whole batch to the page. Scripts are installed first, then the
 * view is attached before its first load, so that its commit is seen.
 */
#include "platform/gtk/page_bridge.hpp"

#include <sys/random.h>

#include <atomic>
#include <cstring>
#include <utility>

#include "platform/scripts.hpp"
#include "platform/url_opener.hpp"

namespace vantor::platform::gtk {

// Replies hold this weakly, so they can learn that the bridge is detached or gone without touching
// the bridge itself.
struct PageBridge::Shared {
  std::atomic<bool> alive{true};
};

namespace {

// Runs `fn` on the GTK main thread.
void on_main(std::function<void()> fn) {
  // The function lives on the heap because it may run after the caller has returned; the destroy
  // callback frees it. Called on the thread that owns the main context, it runs at once instead of
  // being queued.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Anything but a string becomes empty text, which can't start with the token and is therefore
// refused by from_console.
std::string to_string(JSCValue* value) {
  if (!jsc_value_is_string(value)) return {};
  char* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// The first character carries the outcome and the rest the text: success with "null" is sent as
// "1null", a refusal as "0refused: ...".
void answer(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, std::string_view text) {
  std::string body;
  body.reserve(text.size() + 1);
  body.push_back(ok ? '1' : '0');
  body.append(text);
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  g_bytes_unref(bytes);
}

std::string random_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // A call may deliver fewer bytes than asked for, so the count adds up; an interrupted call
    // adds nothing and is repeated.
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // High half first: byte 0xa7 becomes "a7", so 16 bytes give a token of 32 characters.
    token.push_back(digits[b >> 4]);
    token.push_back(digits[b & 0xf]);
  }
  return token;
}

// The script text with this process's token in place of its placeholder.
std::string with_token(std::string_view script, const std::string& token) {
  constexpr std::string_view placeholder = "__VANTOR_TOKEN__";
  std::string text(script);
  auto at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), token);
  return text;
}

}  // namespace

PageBridge::PageBridge(std::string console_origin, const Dispatcher& dispatcher, WorkerPool& pool)
    : console_origin_(std::move(console_origin)),
      dispatcher_(dispatcher),
      pool_(pool),
      shared_(std::make_shared<Shared>()),
      token_(random_token()) {}

PageBridge::~PageBridge() { shared_->alive = false; }

void PageBridge::install(WebKitUserContentManager* manager) {
  // The scripts only run in the console's own top frame; the host checks again per message.
  std::string allow = console_origin_ + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  for (const char* source : {kBridgeScript, kLinkHookScript}) {
    std::string text = with_token(source, token_);
    WebKitUserScript* script =
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }

  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "vantor", nullptr);
  g_signal_connect(manager, "script-message-with-reply-received::vantor", G_CALLBACK(on_call), this);
  webkit_user_content_manager_register_script_message_handler(manager, "vantorOpen");
  g_signal_connect(manager, "script-message-received::vantorOpen", G_CALLBACK(on_open), this);
}

void PageBridge::attach(WebKitWebView* view) {
  view_ = view;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

// The alive flag is never set again, so a detached bridge answers no later dispatched calls, even
// with a new view.
void PageBridge::detach() {
  shared_->alive = false;
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  view_ = nullptr;
  std::lock_guard lock(events_lock_);
  page_events_.committed(false);
}

bool PageBridge::is_console_page() const {
  std::lock_guard lock(events_lock_);
  return view_ && page_events_.console_committed();
}

// Both tests are needed: the token shows which script sent the message, the commit state that the
// console is still the current document. A refused message is left unchanged.
bool PageBridge::from_console(std::string& message) const {
  if (!message.starts_with(token_) || !is_console_page()) return false;
  message.erase(0, token_.size());
  return true;
}

void PageBridge::on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                         gpointer data) {
  auto* self = static_cast<PageBridge*>(data);
  JSCContext* context = jsc_value_get_context(message);
  std::string text = to_string(message);
  if (!self->from_console(text)) {
    answer(reply, context, false, "refused: the page is not the console");
    return;
  }
  // Compared as exact text, so the injected script must spell it just so; any other spelling goes
  // to the dispatcher as an ordinary command.
  if (text == R"({"command":"__ready","args":{}})") {
    answer(reply, context, true, "null");
    std::lock_guard lock(self->events_lock_);
    self->page_events_.ready();
    self->schedule_flush_locked();
    return;
  }

  // The reply and its context must outlive this handler; the closure run on the main thread drops
  // both references, whether or not it still answers.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  std::weak_ptr<Shared> shared = self->shared_;
  Reply answer_later([reply, context, shared](bool ok, std::string result) {
    on_main([reply, context, shared, ok, result = std::move(result)] {
      auto alive = shared.lock();
      if (alive && alive->alive) answer(reply, context, ok, result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  });
  const Dispatcher& dispatcher = self->dispatcher_;
  // The task captures the dispatcher, not the bridge, so it may run after the bridge is gone.
  self->pool_.post([&dispatcher, text = std::move(text), answer_later = std::move(answer_later)] {
    // Malformed text yields a discarded value rather than an exception; it is no object, so the
    // check below rejects it.
    auto call = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    auto command = call.is_object() ? call.find("command") : call.end();
    if (command == call.end() || !command->is_string()) {
      answer_later.reject("malformed command message");
      return;
    }
    auto args = call.find("args");
    dispatcher.dispatch(command->get<std::string>(), args == call.end() ? Json::object() : *args, answer_later);
  });
}

void PageBridge::on_open(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
  auto* self = static_cast<PageBridge*>(data);
  // Without a reply, this API version hands over a result wrapper, not the value itself.
  std::string url = to_string(webkit_javascript_result_get_js_value(message));
  if (!self->from_console(url) || !is_external_link(url)) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(self->view_));
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, url.c_str(),
                              GDK_CURRENT_TIME, &error)) {
    g_warning("cannot open %s: %s", url.c_str(), error->message);
    g_error_free(error);
  }
}

void PageBridge::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // Only a commit changes the document; a navigation that starts and never commits leaves the
  // console page in place, still listening.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<PageBridge*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  std::string_view u = uri ? uri : "";
  const std::string& origin = self->console_origin_;
  bool console = u.starts_with(origin) && u.size() > origin.size() && u[origin.size()] == '/';
  std::lock_guard lock(self->events_lock_);
  self->page_events_.committed(console);
}

void PageBridge::emit(std::string_view event, const OrderedJson& payload) {
  // Serialised before taking the lock, to keep it short. Invalid UTF-8 in the payload is replaced
  // instead of throwing.
  std::string item = "[" + Json(std::string(event)).dump() + "," +
                     payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "]";
  std::lock_guard lock(events_lock_);
  if (page_events_.add(std::move(item))) schedule_flush_locked();
}

// The caller holds events_lock_. Further events join the flush already pending.
void PageBridge::schedule_flush_locked() {
  if (flush_scheduled_) return;
  flush_scheduled_ = true;
  g_idle_add_full(G_PRIORITY_DEFAULT, flush, this, nullptr);
}

gboolean PageBridge::flush(gpointer data) {
  auto* self = static_cast<PageBridge*>(data);
  std::vector<std::string> items;
  {
    std::lock_guard lock(self->events_lock_);
    // Cleared under the same lock that takes the items, so an event added afterwards schedules a
    // new flush and isn't stranded.
    self->flush_scheduled_ = false;
    if (!self->view_) return G_SOURCE_REMOVE;
    items = self->page_events_.take();
  }
  if (items.empty()) return G_SOURCE_REMOVE;
  // Two brackets plus a comma per item: items of 10 and 20 bytes reserve 34, one more than the 33
  // used.
  std::size_t size = 2;
  for (const auto& item : items) size += item.size() + 1;
  std::string batch;
  batch.reserve(size);
  batch.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) batch.push_back(',');
    batch.append(items[i]);
  }
  batch.push_back(']');
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "batch", g_variant_new_take_string(g_strndup(batch.data(), batch.size())));
  // The batch goes in as an argument, not as script text, so it needs no escaping. The lock is
  // already released here.
  webkit_web_view_call_async_javascript_function(self->view_, "window.__vantorDeliver(batch)", -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

}  // namespace vantor::platform::gtk
