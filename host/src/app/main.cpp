#include "app/startup.hpp"

int main() { return vantor::run_console(); }
