#include "platform/webview_app.hpp"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "platform/page_bridge.hpp"
#include "platform/win32/bridge_view.hpp"
#include "platform/win32/com_handler.hpp"
#include "platform/win32/main_window.hpp"
#include "platform/win32/notifier.hpp"
#include "platform/win32/save_dialog.hpp"
#include "platform/win32/webview2_loader.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace vantor::platform {
namespace {

using win32::ComPtr;

// Under automation, the port on which msedgedriver reaches the view.
constexpr const wchar_t* kAutomationArguments = L"--remote-debugging-port=9222";

// A failure the operator must see before the program ends. It has no console window, so the text
// goes into a message box, and to standard error for whoever started it from a console.
void report_failure(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "vantor: %s\n", text.c_str());
  std::fflush(stderr);
  MessageBoxW(nullptr, win32::wide(text).c_str(), win32::wide(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// Whether a navigation goes back or forward in the view's history: the runtime's own keys for it
// (the mouse's X buttons, Alt+← and Alt+→), its context menu's or a script's. A runtime too old
// to say is taken to start a new document.
bool moves_through_history(ICoreWebView2NavigationStartingEventArgs* args) {
  ComPtr<ICoreWebView2NavigationStartingEventArgs3> described;
  COREWEBVIEW2_NAVIGATION_KIND kind;
  return SUCCEEDED(args->QueryInterface(IID_PPV_ARGS(&described))) && SUCCEEDED(described->get_NavigationKind(&kind)) &&
         kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD;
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
  win32::MainWindow window;
  // The view side goes after the bridge: the bridge may post through it until the bridge itself
  // is gone.
  win32::BridgeView bridge_view;
  PageBridge bridge;
  win32::Win32SaveDialog save_dialog{window};
  win32::Win32Notifier notifier{window};
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;

  Impl(AppSpec s, const Dispatcher& dispatcher, WorkerPool& pool)
      : spec(std::move(s)),
        bridge_view(bridge, window, spec.automation ? spec.refused_assets : std::string()),
        bridge(spec.dev_server_origin.empty() ? win32::kOrigin : spec.dev_server_origin, dispatcher, pool) {}

  enum class Outcome { ready, closed, failed };
  // Creates the environment, then the window, then the view in it. On failure, `failure` says why.
  Outcome create_view(std::string& failure);
  bool configure_view();
  // The view goes with the window; deliveries and replies still queued must find it gone rather
  // than touch it.
  void let_go_of_view() {
    bridge_view.detach();
    if (controller) controller->Close();
    view.Reset();
    controller.Reset();
  }
};

WebViewApp::Impl::Outcome WebViewApp::Impl::create_view(std::string& failure) {
  auto creation = std::make_shared<Creation>();
  auto until_done = [creation] { return creation->done; };
  if (spec.automation) SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", kAutomationArguments);
  win32::create_environment([creation](ComPtr<ICoreWebView2Environment> made, std::string why) {
    creation->environment = std::move(made);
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
  environment = creation->environment;
  controller = creation->controller;
  if (FAILED(controller->get_CoreWebView2(&view)) || !view) {
    failure = "无法创建 WebView2 视图";
    return Outcome::failed;
  }
  return Outcome::ready;
}

bool WebViewApp::Impl::configure_view() {
  RECT client;
  if (GetClientRect(window.handle(), &client)) controller->put_Bounds(client);
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(view->get_Settings(&settings)) || !settings) return false;
  settings->put_IsZoomControlEnabled(FALSE);
  settings->put_AreDevToolsEnabled(spec.developer_tools);
  // As on the other systems' view: no address shown at the bottom while a link is hovered.
  settings->put_IsStatusBarEnabled(FALSE);
  // The page never receives dropped files, and a drop never replaces the console.
  ComPtr<ICoreWebView2Controller4> dropping;
  if (SUCCEEDED(controller.As(&dropping))) dropping->put_AllowExternalDrop(FALSE);

  EventRegistrationToken token;
  // Links meant for a new window never open one inside the app: web, mail and phone addresses go
  // to the system's handler (when the console asked), everything else is dropped.
  view->add_NewWindowRequested(
      win32::handler<ICoreWebView2NewWindowRequestedEventHandler>([this](
                                                                      ICoreWebView2*,
                                                                      ICoreWebView2NewWindowRequestedEventArgs* args) {
        args->put_Handled(TRUE);
        wchar_t* raw = nullptr;
        if (FAILED(args->get_Uri(&raw))) return S_OK;
        std::string url = win32::utf8(raw ? raw : L"");
        CoTaskMemFree(raw);
        if (bridge.opens_externally(url)) bridge_view.open_link(url);
        return S_OK;
      }).Get(),
      &token);
  // Nothing of the machine's files is shown in place of the console. The history is the
  // console's: it moves only while the console is shown, as the mouse's side buttons move it on
  // Linux, never from a page a link led to or the view's error page.
  view->add_NavigationStarting(
      win32::handler<ICoreWebView2NavigationStartingEventHandler>([this](
                                                                      ICoreWebView2*,
                                                                      ICoreWebView2NavigationStartingEventArgs* args) {
        wchar_t* raw = nullptr;
        if (FAILED(args->get_Uri(&raw))) return S_OK;
        bool file = _wcsnicmp(raw ? raw : L"", L"file:", 5) == 0;
        CoTaskMemFree(raw);
        if (file || (moves_through_history(args) && !bridge.is_console_page())) args->put_Cancel(TRUE);
        return S_OK;
      }).Get(),
      &token);
  if (!bridge_view.attach(environment.Get(), view.Get())) return false;
  view->Navigate(win32::wide(bridge.console_origin() + "/index.html").c_str());
  controller->put_IsVisible(TRUE);
  return true;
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
  if (!impl_->configure_view()) {
    report_failure(impl_->spec.window.title, "无法设置 WebView2 视图");
    impl_->window.destroy();
    return false;
  }
  impl_->window.show();
  setup();
  win32::MainWindow::run_loop();
  impl_->let_go_of_view();
  return true;
}

}  // namespace vantor::platform
