#pragma once
// The console server address: its cleaned-up form and the build's default.

#include <string>
#include <string_view>

namespace vantor::state {

// The build setting VANTOR_DEFAULT_SERVER_URL.
extern const std::string_view DEFAULT_SERVER_URL;

// Trims Unicode white space and trailing slashes; keeps an address that begins with "http://" or
// "https://" (lower case) and parses as a URL, exactly as written; anything else becomes
// DEFAULT_SERVER_URL.
std::string normalize_server_url(std::string_view text);

}  // namespace vantor::state
