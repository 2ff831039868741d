/*
 * Callers queue steps under the mutex and wake the worker thread, which sleeps until the earliest
 * step is due, removes it and runs it.
 */
#include "scheduler.hpp"

#include <iostream>

namespace devserver {

void Scheduler::start() {
  std::lock_guard lock(mutex_);
  stopping_ = false;
  thread_ = std::thread([this] { loop(); });
}

void Scheduler::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined without holding the mutex, which the loop needs in order to see the flag and leave. The
  // joinable test lets the destructor call stop() again.
  if (thread_.joinable()) thread_.join();
}

void Scheduler::after(double sim_ms, std::function<void()> step) {
  {
    std::lock_guard lock(mutex_);
    queue_.push({std::chrono::steady_clock::now() + clock_.real(sim_ms), next_order_++, std::move(step)});
  }
  wake_.notify_all();
}

void Scheduler::loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (queue_.empty()) {
      wake_.wait(lock);
      continue;
    }
    // A copy: wait_until reads its deadline again after waking, and a step scheduled meanwhile
    // may have moved the queue's storage.
    const auto due = queue_.top().due;
    if (due > std::chrono::steady_clock::now()) {
      wake_.wait_until(lock, due);
      continue;
    }
    auto step = queue_.top().step;
    queue_.pop();
    // A step may call after(), which takes the same mutex and would block forever if it were still
    // held.
    lock.unlock();
    try {
      step();
    } catch (const std::exception& e) {
      std::cerr << "simulated work step failed: " << e.what() << std::endl;
    }
    lock.lock();
  }
}

}  // namespace devserver
