#include "support/scripted_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <stdexcept>

namespace vantor::testing {
namespace {

// A socket bound to 127.0.0.1 on a free port, listening with `backlog`.
int loopback_listener(int backlog, int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("loopback listener");
  port = ntohs(address.sin_port);
  return fd;
}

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
    if (auto end = buffered_.find("\r\n\r\n"); end != std::string::npos) {
      std::string head = buffered_.substr(0, end + 4);
      buffered_.erase(0, end + 4);
      return head;
    }
    ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) return {};
    buffered_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string Connection::read_request() {
  std::string request = read_head();
  std::size_t length = content_length(request);
  char buffer[4096];
  while (buffered_.size() < length) {
    ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    buffered_.append(buffer, static_cast<std::size_t>(got));
  }
  request += buffered_.substr(0, length);
  buffered_.erase(0, length);
  return request;
}

void Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void Connection::close() { ::shutdown(fd_, SHUT_RDWR); }

ScriptedServer::ScriptedServer(Script script) : script_(std::move(script)) {
  listener_ = loopback_listener(64, port_);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedServer::~ScriptedServer() {
  ::shutdown(listener_, SHUT_RDWR);  // wakes accept()
  acceptor_.join();
  {
    std::lock_guard lock(lock_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& thread : threads_) thread.join();
  for (int fd : open_fds_) ::close(fd);
  ::close(listener_);
}

void ScriptedServer::accept_loop() {
  for (;;) {
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    ++connections_;
    std::lock_guard lock(lock_);
    open_fds_.push_back(fd);
    threads_.emplace_back([this, fd] {
      Connection connection(fd);
      script_(connection);
      connection.close();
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
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers_.push_back(fd);
  }
}

UnansweredPort::~UnansweredPort() {
  for (int fd : fillers_) ::close(fd);
  ::close(listener_);
}

std::string closed_port_url() {
  int port = 0;
  int fd = loopback_listener(1, port);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace vantor::testing
