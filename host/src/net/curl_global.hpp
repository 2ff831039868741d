#pragma once

#include "result.hpp"

namespace vantor::net {

// Sets up libcurl for the process once; safe to call from any thread, any number of times.
// Fails when libcurl cannot be set up.
Result<> ensure_curl_initialised();

}  // namespace vantor::net
