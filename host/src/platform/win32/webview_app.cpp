#include "platform/webview_app.hpp"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "platform/page_bridge.hpp"
#include "platform/win32/com_handler.hpp"
#include "platform/win32/main_window.hpp"
#include "platform/win32/notifier.hpp"
#include "platform/win32/save_dialog.hpp"
#include "platform/win32/webview2_loader.hpp"
#include "platform/win32/wide_text.hpp"
#include "platform/windows/system_error.hpp"

namespace vantor::platform {
namespace {

using win32::ComPtr;

// The console's own origin: an https host of the reserved .example domain, which no network
// answers for, so the view never reaches out for what the console serves itself.
constexpr const char* kOrigin = "https://vantor.example";

// A failure the operator must see before the program ends. It has no console window, so the text
// goes into a message box, and to standard error for whoever started it from a console.
void report_failure(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "vantor: %s\n", text.c_str());
  std::fflush(stderr);
  MessageBoxW(nullptr, win32::wide(text).c_str(), win32::wide(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// What the creation of the view has come to; the runtime answers from the message loop.
struct Creation {
  bool done = false;
  std::string failure;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
};

}  // namespace

struct WebViewApp::Impl {
  AppSpec spec;
  PageBridge bridge;
  win32::MainWindow window;
  win32::Win32SaveDialog save_dialog{window};
  win32::Win32Notifier notifier{window};
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;

  Impl(AppSpec s, const Dispatcher& dispatcher, WorkerPool& pool)
      : spec(std::move(s)),
        bridge(spec.dev_server_origin.empty() ? kOrigin : spec.dev_server_origin, dispatcher, pool) {}

  enum class Outcome { ready, closed, failed };
  // Creates the environment, then the window, then the view in it. On failure, `failure` says why.
  Outcome create_view(std::string& failure);
  void configure_view();
  // The view goes with the window; nothing touches it afterwards.
  void let_go_of_view() {
    if (controller) controller->Close();
    view.Reset();
    controller.Reset();
  }
};

WebViewApp::Impl::Outcome WebViewApp::Impl::create_view(std::string& failure) {
  auto creation = std::make_shared<Creation>();
  auto until_done = [creation] { return creation->done; };
  win32::create_environment([creation](ComPtr<ICoreWebView2Environment> environment, std::string why) {
    creation->environment = std::move(environment);
    creation->failure = std::move(why);
    creation->done = true;
  });
  if (!win32::MainWindow::run_loop(until_done)) return Outcome::closed;
  if (!creation->environment) {
    failure = creation->failure;
    return Outcome::failed;
  }

  win32::MainWindow::Events events;
  events.resized = [this](RECT client) {
    if (controller) controller->put_Bounds(client);
  };
  events.focused = [this] {
    if (controller) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  };
  events.destroyed = [this] { let_go_of_view(); };
  if (!window.create(spec.window, std::move(events))) {
    failure = "无法创建主窗口: " + system_message(GetLastError());
    return Outcome::failed;
  }

  creation->done = false;
  auto completed = win32::handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      [creation](HRESULT result, ICoreWebView2Controller* made) {
        if (FAILED(result) || !made)
          creation->failure = win32::webview_failure("无法创建 WebView2 视图", FAILED(result) ? result : E_UNEXPECTED);
        creation->controller = made;
        creation->done = true;
        return S_OK;
      });
  HRESULT started = creation->environment->CreateCoreWebView2Controller(window.handle(), completed.Get());
  if (FAILED(started)) {
    failure = win32::webview_failure("无法创建 WebView2 视图", started);
    return Outcome::failed;
  }
  if (!win32::MainWindow::run_loop(until_done)) return Outcome::closed;
  if (!creation->controller) {
    failure = creation->failure;
    return Outcome::failed;
  }
  controller = creation->controller;
  if (FAILED(controller->get_CoreWebView2(&view)) || !view) {
    failure = "无法创建 WebView2 视图";
    return Outcome::failed;
  }
  return Outcome::ready;
}

void WebViewApp::Impl::configure_view() {
  RECT client;
  if (GetClientRect(window.handle(), &client)) controller->put_Bounds(client);
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view->get_Settings(&settings)) && settings) {
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_AreDevToolsEnabled(spec.developer_tools);
    // As on the other systems' view: no address shown at the bottom while a link is hovered.
    settings->put_IsStatusBarEnabled(FALSE);
  }
  view->Navigate(win32::wide(bridge.console_origin() + "/index.html").c_str());
  controller->put_IsVisible(TRUE);
}

WebViewApp::WebViewApp(AppSpec spec, const Dispatcher& dispatcher, WorkerPool& pool)
    : impl_(std::make_unique<Impl>(std::move(spec), dispatcher, pool)) {}

WebViewApp::~WebViewApp() { impl_->let_go_of_view(); }

EventSink& WebViewApp::events() { return impl_->bridge; }

SaveDialog& WebViewApp::save_dialog() { return impl_->save_dialog; }

Notifier& WebViewApp::notifier() { return impl_->notifier; }

bool WebViewApp::run(const std::function<void()>& setup) {
  // WebView2 and the shell's dialogs need a single-threaded apartment on the window's thread.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return false;
  std::string failure;
  switch (impl_->create_view(failure)) {
    case Impl::Outcome::closed:
      return true;
    case Impl::Outcome::failed:
      // Shown before the window goes, whose end would also end the message box's own loop.
      report_failure(impl_->spec.window.title, failure);
      impl_->window.destroy();
      return false;
    case Impl::Outcome::ready:
      break;
  }
  impl_->configure_view();
  impl_->window.show();
  setup();
  win32::MainWindow::run_loop();
  impl_->let_go_of_view();
  return true;
}

}  // namespace vantor::platform
