#include "platform/gtk/save_dialog.hpp"

#include <glib.h>

#include <utility>

namespace vantor::platform::gtk {

struct GtkSaveDialog::Request {
  GtkSaveDialog* self;
  std::string suggested_name;
  Answer answer;
};

namespace {

// The folder the dialog opens in: the operator's downloads, else the home folder.
const char* start_folder() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return downloads && g_file_test(downloads, G_FILE_TEST_IS_DIR) ? downloads : g_get_home_dir();
}

}  // namespace

void GtkSaveDialog::set_parent(GtkWindow* parent) { parent_ = parent; }

bool GtkSaveDialog::ask(std::string suggested_name, Answer answer) {
  // Decided here, not on the window's thread, so that a second call arriving before the first
  // dialog shows is refused as well.
  if (busy_.exchange(true)) return false;
  auto* request = new Request{this, std::move(suggested_name), std::move(answer)};
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, show, request, nullptr);
  return true;
}

gboolean GtkSaveDialog::show(gpointer data) {
  auto* request = static_cast<Request*>(data);
  GtkSaveDialog* self = request->self;
  if (!self->parent_) {
    Answer answer = std::move(request->answer);
    delete request;
    self->busy_ = false;
    answer(std::nullopt);
    return G_SOURCE_REMOVE;
  }
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new("保存文件", self->parent_, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                              "保存", "取消");
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  gtk_file_chooser_set_current_folder(files, start_folder());
  gtk_file_chooser_set_current_name(files, request->suggested_name.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  return G_SOURCE_REMOVE;
}

void GtkSaveDialog::on_response(GtkNativeDialog* chooser, gint response, gpointer data) {
  auto* request = static_cast<Request*>(data);
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      chosen = std::filesystem::path(name);
      g_free(name);
    }
  }
  GtkSaveDialog* self = request->self;
  Answer answer = std::move(request->answer);
  delete request;
  g_object_unref(chooser);
  self->busy_ = false;
  answer(std::move(chosen));
}

}  // namespace vantor::platform::gtk
