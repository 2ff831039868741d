/*
 * Turns a Win32 error code into UTF-8 text: the system supplies the message, its tail is trimmed,
 * and an empty result falls back to the bare number.
 */
#include "platform/windows/system_error.hpp"

#include <windows.h>

#include "platform/windows/wide_text.hpp"

namespace vantor::platform {

std::string system_message(unsigned long code) {
  wchar_t* buffer = nullptr;
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // A failed lookup leaves the buffer null and the length 0, so the message is empty.
  std::wstring message(buffer ? buffer : L"", length);
  LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  if (message.empty()) return "error " + std::to_string(code);
  return win32::utf8(message);
}

}  // namespace vantor::platform
