#include "platform/win32/bridge_view.hpp"

#include <shellapi.h>
#include <shlwapi.h>

#include <cstring>
#include <memory>
#include <utility>

#include "platform/assets.hpp"
#include "platform/windows/wide_text.hpp"

namespace vantor::platform::win32 {
namespace {

// The text WebView2 hands over, as UTF-8; the memory is the view's to give back.
std::string taken(wchar_t* text) {
  std::string value = text ? utf8(text) : std::string();
  CoTaskMemFree(text);
  return value;
}

// The origin of `address`: scheme, host and port, the part before the path.
std::string origin_of(std::string_view address) {
  auto scheme = address.find("://");
  if (scheme == std::string_view::npos) return {};
  auto path = address.find_first_of("/?#", scheme + 3);
  return std::string(address.substr(0, path));
}

// The path of an address of the console's origin, without its query or fragment.
std::string path_of(std::string_view address) {
  std::string_view rest = address.substr(std::strlen(kOrigin));
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() || rest == "/" ? "/index.html" : std::string(rest);
}

ComPtr<IStream> stream_of(std::string_view bytes) {
  ComPtr<IStream> stream;
  stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size())));
  return stream;
}

}  // namespace

// The channel of the page scripts, set up before any script of the document runs: WebView2 also
// injects into frames and into documents of every origin, so it stops at once anywhere but in the
// console's top document. The page's calls are numbered ("c<n> <text>") and each promise resolves
// when the host's reply with that number comes ("r<n> <reply>"); links go one way ("l <text>");
// the host calls a page function with one string ("f<name> <text>"). postMessage and
// addEventListener are bound now: looked up later, a script of the page could have replaced them.
std::string BridgeView::channel_script() const {
  return "(() => {\n"
         "  if (window !== window.top || location.origin !== \"" +
         bridge_.console_origin() +
         "\") return;\n"
         "  const webview = window.chrome && window.chrome.webview;\n"
         "  if (!webview) return;\n"
         "  const post = webview.postMessage.bind(webview);\n"
         "  const pending = new Map();\n"
         "  let last = 0;\n"
         "  webview.addEventListener(\"message\", (event) => {\n"
         "    const text = event.data;\n"
         "    if (typeof text !== \"string\") return;\n"
         "    const space = text.indexOf(\" \");\n"
         "    const head = text.slice(0, space);\n"
         "    const rest = text.slice(space + 1);\n"
         "    if (head[0] === \"r\") {\n"
         "      const resolve = pending.get(head.slice(1));\n"
         "      if (!resolve) return;\n"
         "      pending.delete(head.slice(1));\n"
         "      resolve(rest);\n"
         "    } else if (head[0] === \"f\") {\n"
         "      const target = window[head.slice(1)];\n"
         "      if (typeof target === \"function\") target(rest);\n"
         "    }\n"
         "  });\n"
         "  (" +
         bridge_.bridge_script() +
         ")((text) => new Promise((resolve) => {\n"
         "    const id = String(++last);\n"
         "    pending.set(id, resolve);\n"
         "    post(\"c\" + id + \" \" + text);\n"
         "  }));\n"
         "  (" +
         bridge_.link_hook_script() +
         ")((text) => post(\"l \" + text));\n"
         "})();\n";
}

bool BridgeView::attach(ICoreWebView2Environment* environment, ICoreWebView2* view) {
  environment_ = environment;
  view_ = view;
  EventRegistrationToken token;
  bool ok = SUCCEEDED(view->AddScriptToExecuteOnDocumentCreated(wide(channel_script()).c_str(), nullptr));
  ok = ok &&
       SUCCEEDED(view->add_WebMessageReceived(
           handler<ICoreWebView2WebMessageReceivedEventHandler>([this](ICoreWebView2*,
                                                                       ICoreWebView2WebMessageReceivedEventArgs* args) {
             on_message(args);
             return S_OK;
           }).Get(),
           &token));
  // A new document has replaced the old one: the console's, another's, or the view's own error
  // page, which shows under the address that failed and is never the console.
  ok = ok && SUCCEEDED(view->add_ContentLoading(
                 handler<ICoreWebView2ContentLoadingEventHandler>([this](ICoreWebView2* sender,
                                                                         ICoreWebView2ContentLoadingEventArgs* args) {
                   BOOL error_page = FALSE;
                   args->get_IsErrorPage(&error_page);
                   wchar_t* source = nullptr;
                   sender->get_Source(&source);
                   std::string address = taken(source);
                   bridge_.committed(error_page ? std::string() : address);
                   return S_OK;
                 }).Get(),
                 &token));
  if (bridge_.console_origin() == kOrigin) {
    ok = ok && SUCCEEDED(view->AddWebResourceRequestedFilter(wide(std::string(kOrigin) + "/*").c_str(),
                                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL));
    ok = ok && SUCCEEDED(view->add_WebResourceRequested(
                   handler<ICoreWebView2WebResourceRequestedEventHandler>(
                       [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                         on_resource(args);
                         return S_OK;
                       })
                       .Get(),
                   &token));
  }
  if (ok) bridge_.attach(*this);
  return ok;
}

void BridgeView::detach() {
  bridge_.detach();
  view_.Reset();
  environment_.Reset();
}

void BridgeView::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  wchar_t* raw = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&raw))) return;
  std::string message = taken(raw);
  if (message.starts_with("l ")) {
    bridge_.on_link(message.substr(2));
    return;
  }
  auto space = message.find(' ');
  if (!message.starts_with('c') || space == std::string::npos) return;
  std::string number = message.substr(1, space - 1);
  bridge_.on_call(message.substr(space + 1),
                  [this, number](std::string framed) { post_message("r" + number + " " + framed); });
}

void BridgeView::post_message(const std::string& text) {
  if (view_) view_->PostWebMessageAsString(wide(text).c_str());
}

void BridgeView::on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(&request)) || !environment_) return;
  wchar_t* raw = nullptr;
  request->get_Uri(&raw);
  std::string address = taken(raw);
  if (!address.starts_with(kOrigin)) return;
  std::string path = path_of(address);

  std::shared_ptr<const std::string> body;
  std::string type;
  if (path.starts_with(kBodyPath)) {
    // A reply body goes to the console page only: a request from any other origin (which would
    // have to know the token) is refused, and a body is served once.
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    wchar_t* origin = nullptr;
    bool foreign = SUCCEEDED(request->get_Headers(&headers)) && headers &&
                   SUCCEEDED(headers->GetHeader(L"Origin", &origin)) && taken(origin) != kOrigin;
    if (!foreign) body = bridge_.take_body(std::string_view(path).substr(std::strlen(kBodyPath)));
    type = "application/octet-stream";
  } else if (refused_assets_.empty() || !path.starts_with(refused_assets_)) {
    const EmbeddedAsset* asset = find_asset(path);
    auto bytes = asset ? unpack_asset(*asset) : std::nullopt;
    if (bytes) body = std::make_shared<const std::string>(std::move(*bytes));
    if (asset) type = asset->content_type;
  }

  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (body) {
    std::wstring headers = L"Content-Type: " + wide(type) + L"\r\nCache-Control: no-store";
    environment_->CreateWebResourceResponse(stream_of(*body).Get(), 200, L"OK", headers.c_str(), &response);
  } else {
    environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", &response);
  }
  if (response) args->put_Response(response.Get());
}

void BridgeView::post(std::function<void()> task) { window_.post(std::move(task)); }

void BridgeView::call_page_function(std::string_view function, std::string argument) {
  if (!view_) return;
  // The host learns of a new document only once the view has committed it: the message goes only
  // while the view still shows a document of the console's origin.
  wchar_t* source = nullptr;
  if (FAILED(view_->get_Source(&source)) || origin_of(taken(source)) != bridge_.console_origin()) return;
  post_message("f" + std::string(function) + " " + argument);
}

void BridgeView::open_link(const std::string& url) {
  ShellExecuteW(window_.handle(), L"open", wide(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::string BridgeView::body_address(std::string_view token) const {
  // Served through the console's own origin, so only to the console served from it, not to a
  // development server's page.
  if (bridge_.console_origin() != kOrigin) return {};
  return std::string(kOrigin) + kBodyPath + std::string(token);
}

}  // namespace vantor::platform::win32
