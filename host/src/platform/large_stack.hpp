#pragma once
// Work that needs a bigger stack than threads get by default.

#include <cstddef>
#include <functional>

#include "result.hpp"

namespace vantor::platform {

// Runs `work` on a new thread with a stack of `bytes` and waits for it to end. Fails when the
// thread cannot be started.
Result<> run_with_stack(std::size_t bytes, const std::function<void()>& work);

}  // namespace vantor::platform
