#include "platform/gtk/bridge_view.hpp"

#include <utility>

#include "platform/gtk/asset_scheme.hpp"
#include "platform/gtk/glib_ref.hpp"

namespace vantor::platform::gtk {
namespace {

// The message handlers the page scripts post to: calls are answered, links are not.
constexpr const char* kCallChannel = "vantor";
constexpr const char* kLinkChannel = "vantorOpen";

std::string text_of(JSCValue* value) {
  if (!jsc_value_is_string(value)) return {};
  GText text(jsc_value_to_string(value));
  return text ? text.get() : "";
}

// A page script called with its channel: `(text) => <handler>.postMessage(text)`, whose promise
// resolves with the reply when the handler answers. Nothing runs where the handler is missing.
// postMessage is bound now, before any script of the document runs: looked up at each call, it
// could be replaced on its prototype by one that reads the signed messages.
std::string with_channel(std::string_view script, std::string_view handler) {
  std::string h(handler);
  return "(() => {\n  const channel = window.webkit && window.webkit.messageHandlers && "
         "window.webkit.messageHandlers." +
         h + ";\n  if (!channel) return;\n  const post = channel.postMessage.bind(channel);\n  (" +
         std::string(script) + ")((text) => post(text));\n})();\n";
}

}  // namespace

void BridgeView::install(WebKitUserContentManager* manager) {
  // The scripts only run in the console's own top frame; the bridge checks again per message.
  std::string allow = bridge_.console_origin() + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  // Both as one script: each script the engine injects holds the document's start back.
  std::string text =
      with_channel(bridge_.bridge_script(), kCallChannel) + with_channel(bridge_.link_hook_script(), kLinkChannel);
  auto script = Ref<WebKitUserScript>::adopt(webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                                    allow_list, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());

  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kCallChannel, nullptr);
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kCallChannel).c_str(),
                   G_CALLBACK(on_call), this);
  webkit_user_content_manager_register_script_message_handler(manager, kLinkChannel);
  g_signal_connect(manager, (std::string("script-message-received::") + kLinkChannel).c_str(), G_CALLBACK(on_link),
                   this);
}

void BridgeView::attach(WebKitWebView* view) {
  view_ = view;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  bridge_.attach(*this);
}

void BridgeView::detach() {
  bridge_.detach();
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  view_ = nullptr;
}

void BridgeView::post(std::function<void()> task) {
  // An idle source at the default priority: the default idle priority is lower than drawing and
  // input, and would hold replies and events back while the page is busy.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void BridgeView::call_page_function(std::string_view function, std::string argument) {
  if (!view_) return;
  // Handed over as a string argument, which the page parses: far faster than a script literal.
  // The host learns of a new document only after the web process has committed it, so a call
  // sent in between would run in a document from elsewhere, which may define the function to
  // catch what was meant for the console: the call runs only in a document of the console's
  // origin.
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert_value(&arguments, "value",
                              g_variant_new_take_string(g_strndup(argument.data(), argument.size())));
  g_variant_dict_insert_value(&arguments, "origin", g_variant_new_string(bridge_.console_origin().c_str()));
  std::string body = "if (location.origin === origin) window." + std::string(function) + "(value);";
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), static_cast<gssize>(body.size()),
                                                 g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

void BridgeView::open_link(const std::string& url) {
  GtkWidget* toplevel = view_ ? gtk_widget_get_toplevel(GTK_WIDGET(view_)) : nullptr;
  GError* failure = nullptr;
  if (!gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, url.c_str(), GDK_CURRENT_TIME,
                              &failure)) {
    GErrorOwner error(failure);
    g_warning("cannot open %s: %s", url.c_str(), error->message);
  }
}

std::string BridgeView::body_address(std::string_view token) const {
  // Served by the console's own scheme, so only to the console served from it, not to a
  // development server's page.
  if (bridge_.console_origin() != kOrigin) return {};
  return std::string(kOrigin) + kBodyPath + std::string(token);
}

gboolean BridgeView::on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self) {
  // The reply and its script context are kept until the answer comes back on the main thread.
  auto kept_reply = Ref<WebKitScriptMessageReply>::share(reply);
  auto context = Ref<JSCContext>::share(jsc_value_get_context(message));
  static_cast<BridgeView*>(self)->bridge_.on_call(text_of(message), [kept_reply, context](std::string framed) {
    auto bytes = Ref<GBytes>::adopt(g_bytes_new(framed.data(), framed.size()));
    auto value = Ref<JSCValue>::adopt(jsc_value_new_string_from_bytes(context.get(), bytes.get()));
    webkit_script_message_reply_return_value(kept_reply.get(), value.get());
  });
  return TRUE;
}

void BridgeView::on_link(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
  // Without a reply, this API version hands over a result wrapper, not the value itself.
  static_cast<BridgeView*>(self)->bridge_.on_link(text_of(webkit_javascript_result_get_js_value(message)));
}

void BridgeView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  static_cast<BridgeView*>(self)->bridge_.committed(uri ? uri : "");
}

}  // namespace vantor::platform::gtk
