#include "platform/app_data.hpp"

#include <cstdlib>

namespace vantor::platform {

// $XDG_DATA_HOME, or ~/.local/share without it.
Result<std::filesystem::path> app_data_dir() {
  constexpr const char* kIdentifier = "com.tarnix.vantor";
  // A relative XDG_DATA_HOME is invalid and must be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
    return std::filesystem::path(xdg) / kIdentifier;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return std::filesystem::path(home) / ".local" / "share" / kIdentifier;
  return Error{"无法确定应用数据目录 (HOME 与 XDG_DATA_HOME 均未设置)"};
}

}  // namespace vantor::platform
