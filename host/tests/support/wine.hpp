#pragma once
// Whether this Windows program runs under Wine, whose emulation differs from Windows in a few
// places a test has to allow for.

#ifdef _WIN32
#include <winsock2.h>  // before windows.h, for the tests' loopback servers that need sockets

#include <windows.h>
#endif

namespace vantor::testing_support {

inline bool under_wine() {
#ifdef _WIN32
  // Wine's ntdll exports its version; Windows' does not.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

}  // namespace vantor::testing_support
