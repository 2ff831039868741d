// The fake runtime driven from outside the program that loaded it: when FAKE_WEBVIEW2_CONTROL names
// a port, the fake connects to 127.0.0.1 there and plays the page's side as each line it reads
// asks, on the program's main thread (the view's calls arrive only there), answering each with its
// length in bytes, a line break and the answer:
//   log | script <n> | posted <n>      what fake_log, fake_script and fake_posted give ("-" past
//                                      the last, as the length)
//   commit <uri> | commit_error <uri>  a document committed (the view's error page)
//   message <text>                     the document posts the text
//   request <uri>                      "<status>\n<headers>\n\n<body>"
//   window                             the view's window: "<title>\n<visible 0|1>\n<width>x<height>"
//   close                              the window is asked to close, as its close button does
#include <winsock2.h>
// The rest of Windows after Winsock.
#include <windows.h>

#include <string>
#include <thread>

#include "control_channel.hpp"
#include "fake_runtime.h"
#include "platform/windows/wide_text.hpp"

namespace {

constexpr UINT kLine = WM_APP + 1;

using vantor::platform::win32::wide;

std::string or_empty(const wchar_t* text) { return text ? vantor::platform::win32::utf8(text) : std::string(); }

// The answer to one line; `none` when there is nothing at the index asked for.
std::string answer(const std::string& line, bool& none) {
  std::size_t space = line.find(' ');
  std::string verb = line.substr(0, space);
  std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  none = false;
  if (verb == "log") return fake_log();
  if (verb == "script" || verb == "posted") {
    std::size_t index = std::stoul(rest);
    const wchar_t* text = verb == "script" ? fake_script(index) : fake_posted(index);
    none = !text;
    return or_empty(text);
  }
  if (verb == "commit" || verb == "commit_error") {
    fake_commit(wide(rest).c_str(), verb == "commit_error");
    return "ok";
  }
  if (verb == "message") {
    fake_page_message(wide(rest).c_str());
    return "ok";
  }
  if (verb == "request") {
    FakeResponse response = fake_request(wide(rest).c_str(), nullptr);
    return std::to_string(response.status) + "\n" + or_empty(response.headers) + "\n\n" +
           std::string(response.body, response.size);
  }
  HWND window = fake_parent();
  if (verb == "window") {
    wchar_t title[64] = {};
    RECT client{};
    if (window) {
      GetWindowTextW(window, title, 64);
      GetClientRect(window, &client);
    }
    return or_empty(title) + "\n" + (window && IsWindowVisible(window) ? "1" : "0") + "\n" +
           std::to_string(client.right - client.left) + "x" + std::to_string(client.bottom - client.top);
  }
  if (verb == "close") {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return "ok";
  }
  return "unknown line: " + line;
}

LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != kLine) return DefWindowProcW(window, message, wparam, lparam);
  const auto& line = *reinterpret_cast<const std::string*>(wparam);
  auto& reply = *reinterpret_cast<std::string*>(lparam);
  bool none = false;
  std::string text = answer(line, none);
  reply = none ? "-\n" : std::to_string(text.size()) + "\n" + text;
  return 0;
}

bool send_all(SOCKET socket, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    int n = send(socket, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads lines until the other side closes; each goes to the main thread, which answers it.
void serve(HWND receiver, unsigned short port) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (socket == INVALID_SOCKET || connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
  std::string pending;
  char buffer[4096];
  for (int n; (n = recv(socket, buffer, sizeof buffer, 0)) > 0;) {
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::string reply = "-\n";
      SendMessageW(receiver, kLine, reinterpret_cast<WPARAM>(&line), reinterpret_cast<LPARAM>(&reply));
      if (!send_all(socket, reply)) return;
    }
  }
  closesocket(socket);
}

}  // namespace

void start_control_channel() {
  wchar_t port[16];
  DWORD length = GetEnvironmentVariableW(L"FAKE_WEBVIEW2_CONTROL", port, 16);
  if (length == 0 || length >= 16) return;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = receive;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"FakeWebView2Control";
  RegisterClassW(&window_class);
  HWND receiver = CreateWindowW(window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                window_class.hInstance, nullptr);
  if (!receiver) return;
  std::thread(serve, receiver, static_cast<unsigned short>(_wtoi(port))).detach();
}
