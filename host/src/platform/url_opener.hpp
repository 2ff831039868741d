#pragma once
#include <string_view>

namespace vantor::platform {
// Web, mail and phone addresses are the only ones handed to the system's default handler.
bool is_external_link(std::string_view url);
}  // namespace vantor::platform
