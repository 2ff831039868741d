#include "platform/gtk/notifier.hpp"

#include <memory>
#include <utility>

namespace vantor::platform::gtk {

// The desktop's notification service. Called directly over D-Bus rather than through
// GNotification, which needs the program to be a GApplication registered on the bus under its
// id, and which never says when a notification was dismissed: the page's call waits for exactly
// that answer.
namespace {
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// The installed desktop entry and icon: services show the program's name and icon by them.
constexpr const char* kDesktopEntry = "com.tarnix.vantor";
constexpr const char* kAppName = "塔霖";
}  // namespace

struct GtkNotifier::Request {
  GtkNotifier* self;
  std::string title;
  std::string body;
  Answer answer;

  // Answers with `error`'s message and lets the request go.
  static void fail(std::unique_ptr<Request> request, const char* what, GError* error) {
    GErrorOwner owned(error);
    request->answer(Error{std::string(what) + (owned ? std::string(": ") + owned->message : std::string())});
  }
};

void GtkNotifier::set_window(GtkWindow* window) { window_ = window; }

void GtkNotifier::show(std::string title, std::string body, Answer answer) {
  auto request = std::make_unique<Request>(Request{this, std::move(title), std::move(body), std::move(answer)});
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, start, request.release(), nullptr);
}

gboolean GtkNotifier::start(gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GtkNotifier* self = request->self;
  if (!self->window_) {
    Request::fail(std::move(request), "窗口已关闭", nullptr);
  } else if (!self->bus_) {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, request.release());
  } else {
    g_dbus_connection_call(self->bus_.get(), kService, kPath, kInterface, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_capabilities,
                           request.release());
  }
  return G_SOURCE_REMOVE;
}

void GtkNotifier::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GError* error = nullptr;
  auto bus = Ref<GDBusConnection>::adopt(g_bus_get_finish(result, &error));
  if (!bus) return Request::fail(std::move(request), "没有会话总线", error);
  if (!request->self->bus_) request->self->watch(bus.get());
  start(request.release());
}

void GtkNotifier::watch(GDBusConnection* bus) {
  bus_ = Ref<GDBusConnection>::share(bus);
  // Only the service's own signals count: another program on the bus could otherwise click for
  // the operator. The notifier lives as long as the program, so the subscription stays.
  g_dbus_connection_signal_subscribe(bus, kService, kInterface, nullptr, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                     on_signal, this, nullptr);
}

void GtkNotifier::on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GError* error = nullptr;
  auto reply = Ref<GVariant>::adopt(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
  if (!reply) return Request::fail(std::move(request), "通知服务不可用", error);
  // A service that reads markup in the text would take "<" and "&" of a plain text as markup.
  bool markup = false;
  auto capabilities = Ref<GVariant>::adopt(g_variant_get_child_value(reply.get(), 0));
  gsize count = 0;
  const gchar** names = g_variant_get_strv(capabilities.get(), &count);
  for (gsize i = 0; i < count; ++i) markup = markup || g_strcmp0(names[i], "body-markup") == 0;
  g_free(names);
  GText body{markup ? g_markup_escape_text(request->body.c_str(), -1) : g_strdup(request->body.c_str())};

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // The default action is what a click on the notification itself invokes.
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", "打开");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(kDesktopEntry));
  GVariant* parameters = g_variant_new("(susssasa{sv}i)", kAppName, 0u, kDesktopEntry, request->title.c_str(),
                                       body.get(), &actions, &hints, -1);
  g_dbus_connection_call(G_DBUS_CONNECTION(source), kService, kPath, kInterface, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified, request.release());
}

void GtkNotifier::on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GError* error = nullptr;
  auto reply = Ref<GVariant>::adopt(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
  if (!reply) return Request::fail(std::move(request), "通知服务拒绝了通知", error);
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  // The service's signals about this id come after this reply on the same connection.
  request->self->shown_[id] = Shown{std::move(request->answer), {}};
}

void GtkNotifier::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                            GVariant* parameters, gpointer data) {
  auto* self = static_cast<GtkNotifier*>(data);
  guint32 id = 0;
  if (g_strcmp0(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    g_variant_get(parameters, "(u&s)", &id, nullptr);
    self->clicked(id);
  } else if (g_strcmp0(signal, "ActivationToken") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const gchar* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    if (auto it = self->shown_.find(id); it != self->shown_.end()) it->second.activation_token = token;
  } else if (g_strcmp0(signal, "NotificationClosed") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    g_variant_get(parameters, "(uu)", &id, nullptr);
    auto it = self->shown_.find(id);
    if (it == self->shown_.end()) return;
    Answer answer = std::move(it->second.answer);
    self->shown_.erase(it);
    answer(Outcome::Closed);
  }
}

void GtkNotifier::clicked(guint32 id) {
  auto it = shown_.find(id);
  if (it == shown_.end()) return;
  Shown shown = std::move(it->second);
  shown_.erase(it);
  if (window_) {
    // The service's token lets the window take the focus from whatever the operator was in; a
    // window manager without one may only mark the window as wanting attention.
    if (!shown.activation_token.empty()) gtk_window_set_startup_id(window_, shown.activation_token.c_str());
    gtk_window_present(window_);
  }
  shown.answer(Outcome::Clicked);
}

}  // namespace vantor::platform::gtk
