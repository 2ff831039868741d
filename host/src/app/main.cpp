/*
 * Hands control to run_console, which normally ends the process through std::_Exit.
 */
#include "app/startup.hpp"

int main() { return vantor::app::run_console(); }
