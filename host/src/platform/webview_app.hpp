#pragma once
// The application's one window with its web view, as the portable code sees it.

#include <functional>
#include <memory>
#include <string>

#include "platform/command.hpp"
#include "platform/dispatcher.hpp"
#include "platform/notifier.hpp"
#include "platform/save_dialog.hpp"
#include "platform/worker_pool.hpp"

namespace vantor::platform {

struct WindowSpec {
  std::string label = "main";
  std::string title;
  int width = 1440;
  int height = 900;
  int min_width = 1024;
  int min_height = 700;
};

struct AppSpec {
  std::string name;     // the application name WebDriver sessions ask for
  std::string version;  // "major.minor.patch"
  WindowSpec window;
  bool developer_tools = false;
  // Where the page comes from: empty for the embedded files, else a development server's origin.
  std::string dev_server_origin;
  // Whether a WebDriver session may take control of the view.
  bool automation = false;
  // Under automation only: embedded files under this path prefix answer as missing.
  std::string refused_assets;
};

class WebViewApp {
 public:
  // Calls from the page are dispatched on `pool`.
  WebViewApp(AppSpec spec, const Dispatcher& dispatcher, WorkerPool& pool);
  ~WebViewApp();
  WebViewApp(const WebViewApp&) = delete;
  WebViewApp& operator=(const WebViewApp&) = delete;

  EventSink& events();
  // The system's save dialog over the window.
  SaveDialog& save_dialog();
  // The system's notifications, whose click brings the window forward.
  Notifier& notifier();

  // Creates the window (its page starts loading), runs `setup` once on this thread, then runs the
  // event loop until the window is closed. Returns false if the window could not be created.
  bool run(const std::function<void()>& setup);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantor::platform
