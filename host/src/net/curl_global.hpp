#pragma once

namespace vantor::net {

// Sets up libcurl for the process once; safe to call from any thread, any number of times.
// Throws std::runtime_error when libcurl cannot be set up.
void ensure_curl_initialised();

}  // namespace vantor::net
