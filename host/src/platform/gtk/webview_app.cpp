#include "platform/webview_app.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>

#include "platform/assets.hpp"
#include "platform/gtk/asset_scheme.hpp"
#include "platform/gtk/bridge_view.hpp"
#include "platform/gtk/glib_ref.hpp"
#include "platform/gtk/notifier.hpp"
#include "platform/gtk/save_dialog.hpp"
#include "platform/page_bridge.hpp"

namespace vantor::platform {

struct WebViewApp::Impl {
  AppSpec spec;
  // The view side goes last: the bridge may post through it until the bridge itself is gone.
  gtk::BridgeView bridge_view{bridge};
  PageBridge bridge;
  gtk::GtkSaveDialog save_dialog;
  gtk::GtkNotifier notifier;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool graphics_device = true;

  Impl(AppSpec s, const Dispatcher& dispatcher, WorkerPool& pool)
      : spec(std::move(s)),
        bridge(spec.dev_server_origin.empty() ? gtk::kOrigin : spec.dev_server_origin, dispatcher, pool) {}

  bool create_window();
  // The view goes with the window; deliveries and replies still queued in this main-loop turn
  // must find it gone rather than touch it.
  void let_go_of_view() {
    bridge_view.detach();
    save_dialog.set_parent(nullptr);
    notifier.set_window(nullptr);
  }
};

namespace {

// Links meant for a new window never open one inside the app: web, mail and phone addresses go to
// the system's handler (when the console asked), everything else is dropped. A drop of a file must
// not navigate the view away from the console either.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* impl = static_cast<WebViewApp::Impl*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && impl->bridge.opens_externally(uri)) impl->bridge_view.open_link(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && g_str_has_prefix(uri, "file:")) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// The mouse's side buttons (X buttons 8 and 9) reach the page as plain button presses, so the page
// cannot tell them apart: they move through the console's history here, and the page never sees
// them.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

gboolean on_side_button(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  if (event->button != kBackButton && event->button != kForwardButton) return FALSE;
  auto* bridge = static_cast<const PageBridge*>(data);
  auto* view = WEBKIT_WEB_VIEW(widget);
  if (event->type == GDK_BUTTON_PRESS && bridge->is_console_page()) {
    if (event->button == kBackButton && webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
    if (event->button == kForwardButton && webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
  }
  return TRUE;
}

WebKitWebView* hand_view_to_automation(WebKitAutomationSession*, gpointer data) {
  return static_cast<WebViewApp::Impl*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* impl = static_cast<WebViewApp::Impl*>(data);
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(impl->spec.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  auto info = gtk::Ref<WebKitApplicationInfo>::adopt(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), impl->spec.name.c_str());
  webkit_application_info_set_version(info.get(), major, minor, micro);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_view_to_automation), impl);
}

// A graphics device the GL drivers can render on: a DRM render node, or the device of the driver
// that brings its own kernel module. Without one, GL is a rasteriser on the processor.
bool has_graphics_device() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return std::filesystem::exists("/dev/nvidia0", error);
}

void set_icon(GtkWindow* window) {
  const EmbeddedAsset* asset = find_asset("/favicon-256.png");
  auto png = asset ? unpack_asset(*asset) : std::nullopt;
  if (!png) return;
  auto loader = gtk::Ref<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  if (gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader.get()));
  }
}

}  // namespace

bool WebViewApp::Impl::create_window() {
  auto context = gtk::Ref<WebKitWebContext>::adopt(webkit_web_context_new());
  if (!context) return false;
  gtk::register_asset_scheme(context.get(), &bridge, spec.automation ? spec.refused_assets : std::string());
  if (spec.automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  auto content = gtk::Ref<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  bridge_view.install(content.get());

  auto settings = gtk::Ref<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), spec.developer_tools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  // Composited through a GL rasteriser on the processor, every frame recomposes the whole window:
  // a long list or a busy event stream then draws at a few frames a second. Painting only what
  // changed keeps them smooth on machines without a graphics device (virtual machines, remote
  // desktops).
  if (!graphics_device)
    webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // The window's container takes the view's only reference.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
                                      content.get(), "settings", settings.get(), "is-controlled-by-automation",
                                      spec.automation, nullptr));
  if (!view) return false;

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), spec.window.title.c_str());
  gtk_window_set_role(GTK_WINDOW(window), spec.window.label.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), spec.window.width, spec.window.height);
  GdkGeometry limits{};
  limits.min_width = spec.window.min_width;
  limits.min_height = spec.window.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  // Decoding the icon and handing its pixels to the window system take a while: they wait for
  // the first quiet moment after the window shows, while the page's process starts.
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer shown) {
        set_icon(GTK_WINDOW(shown));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(window), g_object_unref);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // The page never receives dropped files, and a drop never replaces the console.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_side_button), &bridge);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_side_button), &bridge);
  save_dialog.set_parent(GTK_WINDOW(window));
  notifier.set_window(GTK_WINDOW(window));
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Impl*>(data)->let_go_of_view();
                     gtk_main_quit();
                   }),
                   this);
  bridge_view.attach(view);

  std::string start_page = bridge.console_origin() + "/index.html";
  webkit_web_view_load_uri(view, start_page.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return true;
}

WebViewApp::WebViewApp(AppSpec spec, const Dispatcher& dispatcher, WorkerPool& pool)
    : impl_(std::make_unique<Impl>(std::move(spec), dispatcher, pool)) {}

WebViewApp::~WebViewApp() { impl_->let_go_of_view(); }

EventSink& WebViewApp::events() { return impl_->bridge; }

SaveDialog& WebViewApp::save_dialog() { return impl_->save_dialog; }

Notifier& WebViewApp::notifier() { return impl_->notifier; }

bool WebViewApp::run(const std::function<void()>& setup) {
  impl_->graphics_device = has_graphics_device();
  // The view will not composite without a graphics device; telling the engine before it starts
  // also spares the web context and the web process setting up GL they would not use, a tenth of
  // a second of start-up. Set before GTK starts, while no other thread reads the environment; the
  // engine's processes inherit it. A value the user gave stands.
  if (!impl_->graphics_device) g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) return false;
  g_set_prgname(impl_->spec.name.c_str());
  if (!impl_->create_window()) return false;
  setup();
  gtk_main();
  impl_->let_go_of_view();
  return true;
}

}  // namespace vantor::platform
