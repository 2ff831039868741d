#pragma once
// Per-user folders of the application.

#include <filesystem>

namespace vantor::platform {

// The application's per-user data folder: $XDG_DATA_HOME (or ~/.local/share) + "/com.tarnix.vantor".
// Throws std::runtime_error when neither variable gives an absolute folder.
std::filesystem::path app_data_dir();

}  // namespace vantor::platform
