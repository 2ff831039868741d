#pragma once
// A file's name as the system spells it: bytes on Linux, UTF-16 on Windows. Text built into a
// name (`folder / name`) and read out of one (platform::path_text) is UTF-8 on both.

#ifdef _WIN32
#include "platform/windows/file_path.hpp"
#else
#include <filesystem>

namespace vantor::platform {

using FilePath = std::filesystem::path;

}  // namespace vantor::platform
#endif
