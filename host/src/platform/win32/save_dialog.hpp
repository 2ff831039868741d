#pragma once
// The system's save dialog (IFileSaveDialog) over the main window.

#include <windows.h>

#include <atomic>

#include "platform/save_dialog.hpp"
#include "platform/win32/main_window.hpp"

namespace vantor::platform::win32 {

class Win32SaveDialog : public SaveDialog {
 public:
  // Over `window`; while it does not exist, every request is answered as cancelled.
  explicit Win32SaveDialog(MainWindow& window) : window_(window) {}
  bool ask(std::string suggested_name, Answer answer) override;

 private:
  void show(const std::string& suggested_name, const Answer& answer);

  MainWindow& window_;
  // A dialog has been asked for and not yet answered.
  std::atomic<bool> busy_{false};
};

}  // namespace vantor::platform::win32
