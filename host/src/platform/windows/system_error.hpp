#pragma once
// The system's own words for a Win32 error code.

#include <string>

namespace vantor::platform {

// The system's message for `code` (GetLastError()), without its trailing line break.
std::string system_message(unsigned long code);

}  // namespace vantor::platform
