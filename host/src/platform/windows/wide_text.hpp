#pragma once
// Text is UTF-8 everywhere but towards Win32 and WebView2, which speak UTF-16.

#include <string>
#include <string_view>

namespace vantor::platform::win32 {

std::wstring wide(std::string_view utf8);
// Never fails: a lone surrogate becomes U+FFFD.
std::string utf8(std::wstring_view wide);

}  // namespace vantor::platform::win32
