#pragma once
// System notifications as the notification area's balloon of a small icon of the program's own,
// shown for as long as its notification is: Windows shows the balloon as a notification, and says
// when it was clicked, dismissed or timed out.

#include <windows.h>

#include <string>

#include "platform/notifier.hpp"
#include "platform/win32/main_window.hpp"

namespace vantor::platform::win32 {

class Win32Notifier : public Notifier {
 public:
  explicit Win32Notifier(MainWindow& window) : window_(window) {}
  Win32Notifier(const Win32Notifier&) = delete;
  Win32Notifier& operator=(const Win32Notifier&) = delete;
  ~Win32Notifier() override;

  void show(std::string title, std::string body, Answer answer) override;

 private:
  static LRESULT CALLBACK procedure(HWND receiver, UINT message, WPARAM wparam, LPARAM lparam);
  void present(const std::string& title, const std::string& body, Answer answer);
  void finish(Result<Outcome> outcome);
  bool make_receiver();

  // All on the window's thread.
  MainWindow& window_;
  HWND receiver_ = nullptr;  // a message-only window, which the icon's events reach
  bool icon_shown_ = false;
  Answer pending_;  // the answer of the notification shown now
};

}  // namespace vantor::platform::win32
