#pragma once
// Where the application keeps its per-user data (the settings store's files).

#include "platform/file_path.hpp"
#include "result.hpp"

namespace vantor::platform {

// The application's per-user data folder, named by the application identifier
// "com.tarnix.vantor" inside the system's folder for such data. Fails when the system does not
// say where that is.
Result<FilePath> app_data_dir();

}  // namespace vantor::platform
