#pragma once
// The system's save dialog of the GTK backend, opened over the main window.

#include <gtk/gtk.h>

#include <atomic>

#include "platform/save_dialog.hpp"

namespace vantor::platform::gtk {

class GtkSaveDialog : public SaveDialog {
 public:
  // The window the dialog belongs to; until it is set (and after it is cleared) every request is
  // answered as cancelled. Main thread only.
  void set_parent(GtkWindow* parent);
  bool ask(std::string suggested_name, Answer answer) override;

 private:
  struct Request;
  static gboolean show(gpointer request);
  static void on_response(GtkNativeDialog* chooser, gint response, gpointer request);

  GtkWindow* parent_ = nullptr;  // main thread only
  // A dialog has been asked for and not yet answered.
  std::atomic<bool> busy_{false};
};

}  // namespace vantor::platform::gtk
