#pragma once
// A loopback HTTP peer written with raw sockets, for exact control of what goes on the wire:
// header bytes, body blocks, interim answers and broken connections. Each accepted connection
// runs the test's script on its own thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantor::testing {

// A socket as the system names it (Winsock's SOCKET is a pointer-sized unsigned number).
#ifdef _WIN32
using Socket = std::uintptr_t;
#else
using Socket = int;
#endif

class Connection {
 public:
  explicit Connection(Socket fd) : fd_(fd) {}
  // The next request head (request line and header lines, blank line included); empty at EOF.
  std::string read_head();
  // read_head plus as many body bytes as its Content-Length says.
  std::string read_request();
  void send(std::string_view bytes);
  // Ends the connection at once, as a server dying mid-answer would.
  void close();

 private:
  Socket fd_;
  std::string buffered_;
};

class ScriptedServer {
 public:
  using Script = std::function<void(Connection&)>;
  explicit ScriptedServer(Script script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_.load(); }

 private:
  void accept_loop();

  Script script_;
  Socket listener_;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::mutex lock_;
  bool stopping_ = false;
  std::vector<Socket> open_fds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// A loopback port whose accept queue is full: connection attempts get no answer at all.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  UnansweredPort(const UnansweredPort&) = delete;
  UnansweredPort& operator=(const UnansweredPort&) = delete;
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  Socket listener_;
  int port_ = 0;
  std::vector<Socket> fillers_;
};

// A loopback address where nothing listens.
std::string closed_port_url();

}  // namespace vantor::testing
