#include "platform/gtk/save_dialog.hpp"

#include <glib.h>

#include <memory>
#include <utility>

#include "platform/gtk/glib_ref.hpp"

namespace vantor::platform::gtk {

struct GtkSaveDialog::Request {
  GtkSaveDialog* self;
  std::string suggested_name;
  Answer answer;
  // The dialog while it is shown; it goes with the request once answered.
  Ref<GtkFileChooserNative> chooser;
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
  auto request = std::make_unique<Request>(Request{this, std::move(suggested_name), std::move(answer), {}});
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, show, request.release(), nullptr);
  return true;
}

gboolean GtkSaveDialog::show(gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  GtkSaveDialog* self = request->self;
  if (!self->parent_) {
    self->busy_ = false;
    request->answer(std::nullopt);
    return G_SOURCE_REMOVE;
  }
  request->chooser = Ref<GtkFileChooserNative>::adopt(
      gtk_file_chooser_native_new("保存文件", self->parent_, GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "取消"));
  GtkFileChooser* files = GTK_FILE_CHOOSER(request->chooser.get());
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  gtk_file_chooser_set_current_folder(files, start_folder());
  gtk_file_chooser_set_current_name(files, request->suggested_name.c_str());
  auto* dialog = GTK_NATIVE_DIALOG(request->chooser.get());
  gtk_native_dialog_set_modal(dialog, TRUE);
  // The request, with the dialog, now belongs to the response handler.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), request.release());
  gtk_native_dialog_show(dialog);
  return G_SOURCE_REMOVE;
}

void GtkSaveDialog::on_response(GtkNativeDialog* chooser, gint response, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (GText name{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))})
      chosen = std::filesystem::path(name.get());
  }
  Answer answer = std::move(request->answer);
  request->self->busy_ = false;
  request.reset();
  answer(std::move(chosen));
}

}  // namespace vantor::platform::gtk
