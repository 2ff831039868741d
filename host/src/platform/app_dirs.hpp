#pragma once
// Per-user folders of the application.

#include <filesystem>

#include "result.hpp"

namespace vantor::platform {

// The application's per-user data folder: $XDG_DATA_HOME (or ~/.local/share) + "/com.tarnix.vantor".
// Fails when neither variable gives an absolute folder.
Result<std::filesystem::path> app_data_dir();

}  // namespace vantor::platform
