/*
 * Shows system notifications as balloons of a tray icon and reports whether they were clicked or
 * closed. show hands the work to the main window's thread, where present puts up the icon and
 * keeps the answer in pending_. The shell then sends its events to a message-only window, whose
 * procedure calls finish to remove the icon and give the answer.
 */
#include "platform/win32/notifier.hpp"

#include <shellapi.h>

#include <cwchar>
#include <memory>
#include <utility>

#include "platform/windows/wide_text.hpp"

namespace vantor::platform::win32 {
namespace {

constexpr UINT kIconEvent = WM_APP + 1;
constexpr UINT kIconId = 1;
constexpr const wchar_t* kReceiverClass = L"VantorNotifications";

// Copies `text` into a fixed field of the shell's structure, cut with an ellipsis where it is
// longer (the fields hold 64 and 256 characters).
template <std::size_t N>
void put(wchar_t (&field)[N], const std::string& text) {
  std::wstring wide_text = wide(text);
  if (wide_text.size() >= N) {
    // With N = 64, a text of 70 units is cut to 62, the ellipsis makes 63, and the terminator
    // copied below fills the field.
    wide_text.resize(N - 2);
    // A UTF-16 pair is never cut in two.
    if (!wide_text.empty() && IS_HIGH_SURROGATE(wide_text.back())) wide_text.pop_back();
    wide_text += L'\u2026';
  }
  std::wmemcpy(field, wide_text.c_str(), wide_text.size() + 1);
}

NOTIFYICONDATAW icon_data(HWND receiver) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = receiver;
  data.uID = kIconId;
  return data;
}

}  // namespace

Win32Notifier::~Win32Notifier() {
  if (icon_shown_) {
    // The shell knows the icon by its receiver window and id, so it is removed before that window
    // is destroyed.
    auto data = icon_data(receiver_);
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  if (receiver_) DestroyWindow(receiver_);
}

void Win32Notifier::show(std::string title, std::string body, Answer answer) {
  // Shared because both the queued task and the failure branch need the callback; moved into the
  // task alone, it would be gone when post refuses.
  auto shared = std::make_shared<Answer>(std::move(answer));
  bool posted = window_.post(
      [this, title = std::move(title), body = std::move(body), shared] { present(title, body, std::move(*shared)); });
  if (!posted) (*shared)(Error{"没有主窗口，无法显示系统通知"});
}

bool Win32Notifier::make_receiver() {
  if (receiver_) return true;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = procedure;
  type.hInstance = instance;
  type.lpszClassName = kReceiverClass;
  if (!RegisterClassExW(&type) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  receiver_ = CreateWindowExW(0, kReceiverClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (!receiver_) return false;
  SetWindowLongPtrW(receiver_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return true;
}

void Win32Notifier::present(const std::string& title, const std::string& body, Answer answer) {
  // One notification at a time: a new one replaces the one shown.
  if (pending_) finish(Outcome::Closed);
  if (!window_.handle() || !make_receiver()) {
    answer(Error{"没有主窗口，无法显示系统通知"});
    return;
  }
  auto data = icon_data(receiver_);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
  data.uCallbackMessage = kIconEvent;
  // The program's icon, the first of its resources.
  data.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  put(data.szTip, "塔霖");
  put(data.szInfoTitle, title);
  put(data.szInfo, body);
  data.dwInfoFlags = NIIF_INFO;
  // Finishing a pending notification has already removed its icon, so the next one is added anew,
  // and the version below must be set again for each added icon.
  bool shown = Shell_NotifyIconW(icon_shown_ ? NIM_MODIFY : NIM_ADD, &data);
  if (shown && !icon_shown_) {
    icon_shown_ = true;
    // The events of version 4 name what happened to the balloon itself.
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
  }
  if (!shown) {
    answer(Error{"系统未能显示通知"});
    return;
  }
  pending_ = std::move(answer);
}

// Answers the notification shown and takes its icon away.
void Win32Notifier::finish(Result<Outcome> outcome) {
  if (icon_shown_) {
    auto data = icon_data(receiver_);
    Shell_NotifyIconW(NIM_DELETE, &data);
    icon_shown_ = false;
  }
  // Emptied before the callback runs, so a later hide or timeout event finds nothing to answer
  // again.
  Answer answer = std::exchange(pending_, nullptr);
  if (answer) answer(std::move(outcome));
}

LRESULT CALLBACK Win32Notifier::procedure(HWND receiver, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<Win32Notifier*>(GetWindowLongPtrW(receiver, GWLP_USERDATA));
  if (message != kIconEvent || !self) return DefWindowProcW(receiver, message, wparam, lparam);
  // Under version 4 the low word of lparam is the event; the high word is the icon's id.
  switch (LOWORD(lparam)) {
    case NIN_BALLOONUSERCLICK: {
      HWND window = self->window_.handle();
      if (window) {
        // SetForegroundWindow does not restore a minimised window, so this comes first.
        if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
      }
      self->finish(Outcome::Clicked);
      break;
    }
    case NIN_BALLOONTIMEOUT:
    case NIN_BALLOONHIDE:
      self->finish(Outcome::Closed);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace vantor::platform::win32
