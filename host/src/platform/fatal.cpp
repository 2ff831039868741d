/*
 * Prints one line to stderr, then ends the process without running destructors or exit handlers.
 */
#include "platform/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace vantor::platform {
void fatal(std::string_view what) {
  std::fprintf(stderr, "vantor: fatal: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::_Exit(1);
}
}  // namespace vantor::platform
