#pragma once
// Runs the simulated work: one thread that executes timed steps in order of their due time.
// A step that wants to go on schedules its successor with after().

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "clock.hpp"

namespace devserver {

class Scheduler {
 public:
  explicit Scheduler(const SimClock& clock) : clock_(clock) {}
  ~Scheduler() { stop(); }

  void start();
  void stop();  // drops the steps not yet due; their records stay as they are in the database
  void after(double sim_ms, std::function<void()> step);

 private:
  struct Item {
    std::chrono::steady_clock::time_point due;
    std::uint64_t order;
    std::function<void()> step;
    bool operator>(const Item& o) const { return due != o.due ? due > o.due : order > o.order; }
  };
  void loop();

  const SimClock& clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue_;
  std::uint64_t next_order_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace devserver
