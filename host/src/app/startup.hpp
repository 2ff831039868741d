#pragma once

namespace vantor::app {
// The whole life of the program: start-up, the window's event loop, exit. Returns the exit code.
int run_console();
}  // namespace vantor::app
