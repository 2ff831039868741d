#pragma once
// The application's one top-level window: sized in logical pixels on any monitor's scale, never
// smaller than its minimum, with a queue of tasks that any thread can hand to its thread.

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/webview_app.hpp"

namespace vantor::platform::win32 {

class MainWindow {
 public:
  struct Events {
    std::function<void(RECT client)> resized;  // the client area's new size, in physical pixels
    std::function<void()> focused;
    std::function<void()> destroyed;  // the window is going; nothing may touch what it holds
  };

  MainWindow() = default;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow();

  // Creates the window, not yet shown, where the system places it. False when it cannot be made.
  bool create(const WindowSpec& spec, Events events);
  void show();
  void destroy();
  HWND handle() const { return window_; }

  // Runs `task` on the window's thread in a later turn of its loop. Any thread. False when there
  // is no window (yet, or any more): the task never runs.
  bool post(std::function<void()> task);

  // Runs this thread's message loop until the window is closed (false), or until `until` says so
  // (true).
  static bool run_loop(const std::function<bool()>& until = {});

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  void run_tasks();
  RECT outer_size(int width, int height, UINT dpi) const;

  WindowSpec spec_;
  Events events_;
  HWND window_ = nullptr;
  // What post() reaches from other threads.
  std::atomic<HWND> target_{nullptr};
  std::mutex tasks_lock_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace vantor::platform::win32
