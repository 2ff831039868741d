#pragma once
// Wakes stream writers when the work they follow changes. A topic is a text such as
// "trace:<id>"; writers remember the topic's generation and sleep until it moves, a heartbeat
// is due, or the server stops.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace devserver {

class Hub {
 public:
  void notify(const std::string& topic);
  std::uint64_t generation(const std::string& topic);
  // Returns when the topic's generation differs from `seen`, after `timeout`, or at shutdown.
  void wait(const std::string& topic, std::uint64_t seen, std::chrono::steady_clock::duration timeout);
  void shutdown();
  bool stopping();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unordered_map<std::string, std::uint64_t> generations_;
  bool stopping_ = false;
};

}  // namespace devserver
