// Baseline for the start-up benchmark: the least a WebKitGTK program needs to show the console's
// page from memory. The page gets a stand-in `vantorHost` whose invoke fetches the console server
// directly, so its first server request marks the same moment as the real host's.
//   bare_window <server origin>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/asset_scheme.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  gtk_init(&argc, &argv);
  std::string shim = "window.vantorHost = { invoke: (c, a) => c === 'http_request' ? fetch('" + std::string(argv[1]) +
                     "' + a.request.path).then(() => ({ status: 401, headers: {}, body: '' })) : "
                     "Promise.reject('no host'), listen: () => Promise.resolve(() => {}) };";

  WebKitWebContext* context = webkit_web_context_new();
  vantor::platform::gtk::register_asset_scheme(context, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(shim.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "vantor://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
