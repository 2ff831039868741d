#include "platform/worker_pool.hpp"

#include <cstdio>
#include <exception>

namespace vantor::platform {

WorkerPool::WorkerPool(std::size_t threads) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // A task that throws ends alone. Whatever it held goes with it: a call it was to answer is
    // answered by its dropped reply, with an error.
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vantor: a background task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "vantor: a background task failed\n");
    }
  }
}

}  // namespace vantor::platform
