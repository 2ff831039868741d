/*
 * Plays a test's script against each loopback connection, using raw reads and writes. An acceptor
 * thread records every accepted socket and starts its script thread under one lock. The destructor
 * ends the acceptor first, then wakes the scripts and joins them. How a blocked call is woken
 * differs between Winsock and POSIX, and that decides whether sockets are closed before or after
 * the joins. Two further helpers provide addresses that fail, one by silence and one by refusal.
 */
#include "support/scripted_server.hpp"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <charconv>
#include <stdexcept>
#include <type_traits>

namespace vantor::testing {
namespace {

// What differs between Winsock and POSIX sockets, for the few calls made here.
#ifdef _WIN32
static_assert(std::is_same_v<Socket, SOCKET>);
constexpr Socket no_socket = INVALID_SOCKET;
constexpr int shut_both = SD_BOTH;
constexpr int send_flags = 0;  // Winsock raises no signal on a closed peer
using SocketLength = int;
void close_socket(Socket fd) { ::closesocket(fd); }
// Winsock's shutdown ends no accept or recv that waits: only closing the socket does.
constexpr bool stopping_closes = true;
void stop_blocked_calls(Socket fd) { ::closesocket(fd); }
void make_nonblocking(Socket fd) {
  u_long on = 1;
  ::ioctlsocket(fd, FIONBIO, &on);
}
void start_sockets() {
  // A static local is initialised once even when threads race, so WSAStartup runs once per
  // process.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("WSAStartup failed");
}
#else
constexpr Socket no_socket = -1;
constexpr int shut_both = SHUT_RDWR;
// Without this flag, writing to a closed peer raises SIGPIPE, which by default ends the test
// process; with it, send just returns an error.
constexpr int send_flags = MSG_NOSIGNAL;
using SocketLength = socklen_t;
void close_socket(Socket fd) { ::close(fd); }
// Closing a socket another thread waits on does not wake it: shutting it down does.
constexpr bool stopping_closes = false;
void stop_blocked_calls(Socket fd) { ::shutdown(fd, SHUT_RDWR); }
void make_nonblocking(Socket fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }
void start_sockets() {}
#endif

// A socket bound to 127.0.0.1 on a free port, listening with `backlog`.
Socket loopback_listener(int backlog, int& port) {
  start_sockets();
  Socket fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port makes bind pick a free one; getsockname then reads back which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SocketLength size = sizeof address;
  if (fd == no_socket || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("loopback listener");
  port = ntohs(address.sin_port);
  return fd;
}

// The name is matched in lower case and with the line break before it, so "X-Content-Length: 9"
// does not count. A head with "Content-Length: 12" gives 12; a missing header or one without
// digits gives 0.
std::size_t content_length(std::string_view head) {
  constexpr std::string_view name = "\r\ncontent-length:";
  std::string lower(head);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto at = lower.find(name);
  if (at == std::string::npos) return 0;
  auto begin = lower.find_first_not_of(' ', at + name.size());
  std::size_t length = 0;
  std::from_chars(lower.data() + begin, lower.data() + lower.size(), length);
  return length;
}

}  // namespace

std::string Connection::read_head() {
  char buffer[4096];
  for (;;) {
    // Looks at the buffer before receiving, since an earlier recv may already have brought in the
    // next head.
    if (auto end = buffered_.find("\r\n\r\n"); end != std::string::npos) {
      std::string head = buffered_.substr(0, end + 4);
      // Whatever follows the blank line stays buffered: it is the start of the body or of the next
      // request.
      buffered_.erase(0, end + 4);
      return head;
    }
    auto got = ::recv(fd_, buffer, sizeof buffer, 0);
    // Zero means the peer closed, a negative value an error or a stopped socket. A head cut short
    // is also reported as empty.
    if (got <= 0) return {};
    buffered_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string Connection::read_request() {
  std::string request = read_head();
  std::size_t length = content_length(request);
  char buffer[4096];
  // With a length of 10 and 4 bytes already read along with the head, this waits for 6 more. If
  // the peer stops early, the request is returned with the part that came.
  while (buffered_.size() < length) {
    auto got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    buffered_.append(buffer, static_cast<std::size_t>(got));
  }
  request += buffered_.substr(0, length);
  buffered_.erase(0, length);
  return request;
}

void Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, so the rest goes round again. A failure ends the loop
    // without telling the script.
    auto sent = ::send(fd_, bytes.data(), static_cast<int>(bytes.size()), send_flags);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// Shuts down without releasing the descriptor: open_fds_ still lists it, and the server's
// destructor closes it.
void Connection::close() { ::shutdown(fd_, shut_both); }

ScriptedServer::ScriptedServer(Script script) : script_(std::move(script)) {
  // Already listening when the constructor returns, so clients can connect before the acceptor
  // thread first runs.
  listener_ = loopback_listener(64, port_);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedServer::~ScriptedServer() {
  stop_blocked_calls(listener_);  // wakes accept()
  // Once the acceptor has ended, nothing adds to open_fds_ or threads_, so the loops below see the
  // full lists.
  acceptor_.join();
  {
    std::lock_guard lock(lock_);
    // Set under the same lock as the stops, so a script that ends later sees it and leaves alone a
    // descriptor that may be closed and reused.
    stopping_ = true;
    for (Socket fd : open_fds_) stop_blocked_calls(fd);
  }
  // Joined outside the lock, because each script thread takes it as it ends; holding it here would
  // deadlock.
  for (auto& thread : threads_) thread.join();
  if (!stopping_closes) {
    // Closed after the joins, so no script thread can still be using a descriptor number the
    // system hands out again.
    for (Socket fd : open_fds_) close_socket(fd);
    close_socket(listener_);
  }
}

void ScriptedServer::accept_loop() {
  for (;;) {
    Socket fd = ::accept(listener_, nullptr, nullptr);
    if (fd == no_socket) return;
    ++connections_;
    // Held over both additions, so a connection accepted just before the stop is either fully
    // recorded or not yet visible.
    std::lock_guard lock(lock_);
    open_fds_.push_back(fd);
    threads_.emplace_back([this, fd] {
      Connection connection(fd);
      // All connections share one script_, possibly at the same time, so state captured by the
      // script needs its own guard.
      script_(connection);
      std::lock_guard ending(lock_);
      if (!stopping_) connection.close();  // else already stopped, and perhaps closed
    });
  }
}

UnansweredPort::UnansweredPort() {
  listener_ = loopback_listener(0, port_);
  // Connections nobody accepts fill the queue; the kernel then drops further handshakes.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  for (int i = 0; i < 4; ++i) {
    Socket fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A blocking connect would hang the constructor on the first attempt that the full queue
    // leaves unanswered.
    make_nonblocking(fd);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers_.push_back(fd);
  }
}

UnansweredPort::~UnansweredPort() {
  for (Socket fd : fillers_) close_socket(fd);
  close_socket(listener_);
}

std::string closed_port_url() {
  int port = 0;
  // Binding finds a port that was free, and closing releases it, so connections are refused until
  // something else takes that port.
  close_socket(loopback_listener(1, port));
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace vantor::testing
