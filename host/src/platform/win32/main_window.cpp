/*
 * Runs the Win32 side of a top-level window: create registers the class and makes the window,
 * run_loop pumps the thread's messages, and procedure routes them to the object whose pointer the
 * window carries. Spec sizes are logical pixels, turned into physical outer sizes for the
 * monitor's DPI. Other threads come in through post, which uses the locked task queue and the
 * atomic target_; the other state belongs to the window's thread.
 */
#include "platform/win32/main_window.hpp"

#include <utility>

#include "platform/windows/wide_text.hpp"

namespace vantor::platform::win32 {
namespace {

constexpr const wchar_t* kClassName = L"VantorMainWindow";
// The private message that runs the queued tasks.
constexpr UINT kRunTasks = WM_APP + 1;
// create and outer_size must use the same styles, or the computed frame would not match the real
// one.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExtendedStyle = 0;
// The program's icon in its resources (vantor.rc).
constexpr WORD kIconId = 1;

bool register_class(WNDPROC procedure) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  if (GetClassInfoExW(instance, kClassName, &type)) return true;
  type.cbSize = sizeof type;
  type.style = CS_HREDRAW | CS_VREDRAW;
  type.lpfnWndProc = procedure;
  type.hInstance = instance;
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  type.lpszClassName = kClassName;
  type.hIcon =
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  type.hIconSm =
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                    GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  return RegisterClassExW(&type) != 0;
}

}  // namespace

MainWindow::~MainWindow() { destroy(); }

RECT MainWindow::outer_size(int width, int height, UINT dpi) const {
  // MulDiv scales from the 96 DPI base: 1440 by 900 at 144 DPI becomes 2160 by 1350, to which the
  // frame is added. The left and top edges can then be negative, so callers take differences.
  RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
            MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  AdjustWindowRectExForDpi(&rect, kStyle, FALSE, kExtendedStyle, dpi);
  return rect;
}

bool MainWindow::create(const WindowSpec& spec, Events events) {
  // Stored before CreateWindowExW, which already sends messages whose handling reads both.
  spec_ = spec;
  events_ = std::move(events);
  if (!register_class(&MainWindow::procedure)) return false;
  // Placed by the system; sized once the window knows the scale of the monitor it is on.
  window_ = CreateWindowExW(kExtendedStyle, kClassName, wide(spec_.title).c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                            spec_.width, spec_.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (!window_) return false;
  RECT outer = outer_size(spec_.width, spec_.height, GetDpiForWindow(window_));
  SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Set last: until here post refuses tasks.
  target_ = window_;
  return true;
}

void MainWindow::show() {
  ShowWindow(window_, SW_SHOWDEFAULT);
  UpdateWindow(window_);
}

void MainWindow::destroy() {
  // DestroyWindow sends WM_DESTROY before it returns, and that handler clears window_, so a second
  // call, such as the destructor's, does nothing.
  if (window_) DestroyWindow(window_);
}

bool MainWindow::post(std::function<void()> task) {
  HWND target = target_.load();
  if (!target) return false;
  bool first;
  {
    std::lock_guard lock(tasks_lock_);
    first = tasks_.empty();
    tasks_.push_back(std::move(task));
  }
  // One message wakes the loop for every task queued until it runs them.
  return !first || PostMessageW(target, kRunTasks, 0, 0);
}

void MainWindow::run_tasks() {
  std::deque<std::function<void()>> due;
  {
    std::lock_guard lock(tasks_lock_);
    // Swapping lets the tasks run without the lock, so a task may itself call post; the queue is
    // empty by then, a new message is sent, and the added task waits for a later turn.
    due.swap(tasks_);
  }
  for (auto& task : due) task();
}

bool MainWindow::run_loop(const std::function<bool()>& until) {
  MSG message;
  while (!(until && until())) {
    // GetMessageW gives 0 for WM_QUIT and -1 on failure; both end the loop. It blocks, so `until`
    // is tested again only after another message has been dispatched.
    if (GetMessageW(&message, nullptr, 0, 0) <= 0) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    // CreateWindowExW has not returned yet, but handle_message already needs window_, so it is set
    // here. Messages sent before WM_NCCREATE find no pointer and get the default handling.
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(message, wparam, lparam);
}

LRESULT MainWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kRunTasks:
      run_tasks();
      return 0;
    case WM_GETMINMAXINFO: {
      RECT least = outer_size(spec_.min_width, spec_.min_height, GetDpiForWindow(window_));
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize = {least.right - least.left, least.bottom - least.top};
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: the size the system suggests keeps the logical size.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE: {
      RECT client;
      if (events_.resized && GetClientRect(window_, &client)) events_.resized(client);
      return 0;
    }
    case WM_SETFOCUS:
      if (events_.focused) events_.focused();
      return 0;
    case WM_DESTROY: {
      // Cleared first so that post refuses new tasks, while window_ stays valid for the destroyed
      // callback. The quit message then makes run_loop return false.
      target_ = nullptr;
      if (events_.destroyed) events_.destroyed();
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
    }
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

}  // namespace vantor::platform::win32
