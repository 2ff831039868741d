/*
 * Runs a callable to completion on a new thread with a stack size the caller picks, while the
 * calling thread waits.
 */
#include "platform/large_stack.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

namespace vantor::platform {

Result<> run_with_stack(std::size_t bytes, const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  int started = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        (*static_cast<const std::function<void()>*>(data))();
        return nullptr;
      },
      const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attr);
  if (started != 0) return Error{std::string("cannot start a thread: ") + std::strerror(started)};
  // The thread borrows `work` by pointer, so the caller's object must stay alive until this join
  // returns.
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace vantor::platform
