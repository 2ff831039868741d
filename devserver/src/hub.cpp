/*
 * Counts changes per topic under one mutex, so a writer that reads the generation before its data
 * and then waits on that number misses no change made in between.
 */
#include "hub.hpp"

namespace devserver {

void Hub::notify(const std::string& topic) {
  {
    std::lock_guard lock(mutex_);
    ++generations_[topic];
  }
  changed_.notify_all();
}

std::uint64_t Hub::generation(const std::string& topic) {
  std::lock_guard lock(mutex_);
  auto it = generations_.find(topic);
  return it == generations_.end() ? 0 : it->second;
}

void Hub::wait(const std::string& topic, std::uint64_t seen, std::chrono::steady_clock::duration timeout) {
  std::unique_lock lock(mutex_);
  // All topics share one condition variable; a wakeup meant for another topic fails this test and
  // the wait goes on.
  changed_.wait_for(lock, timeout, [&] {
    auto it = generations_.find(topic);
    return stopping_ || (it != generations_.end() && it->second != seen);
  });
}

void Hub::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

bool Hub::stopping() {
  std::lock_guard lock(mutex_);
  return stopping_;
}

}  // namespace devserver
