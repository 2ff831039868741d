#pragma once
#include <string_view>

namespace vantor::platform {
// Ends the process with a message on stderr: for start-up failures that leave nothing to run.
[[noreturn]] void fatal(std::string_view what);
}  // namespace vantor::platform
