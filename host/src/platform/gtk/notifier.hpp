#pragma once
// System notifications on the desktop's notification service (org.freedesktop.Notifications on
// the session bus), whose click brings the main window forward.

#include <gtk/gtk.h>

#include <map>
#include <string>

#include "platform/gtk/glib_ref.hpp"
#include "platform/notifier.hpp"

namespace vantor::platform::gtk {

class GtkNotifier : public Notifier {
 public:
  // The window a click brings forward; until it is set (and after it is cleared) every request
  // fails. Main thread only.
  void set_window(GtkWindow* window);
  void show(std::string title, std::string body, Answer answer) override;

 private:
  struct Request;
  struct Shown {
    Answer answer;
    std::string activation_token;
  };
  static gboolean start(gpointer request);
  static void on_bus(GObject* source, GAsyncResult* result, gpointer request);
  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer request);
  static void on_notified(GObject* source, GAsyncResult* result, gpointer request);
  static void on_signal(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* interface,
                        const gchar* signal, GVariant* parameters, gpointer self);
  void watch(GDBusConnection* bus);
  void clicked(guint32 id);

  // All main thread only.
  GtkWindow* window_ = nullptr;
  Ref<GDBusConnection> bus_;
  // The notifications shown and not yet gone, by the service's id.
  std::map<guint32, Shown> shown_;
};

}  // namespace vantor::platform::gtk
