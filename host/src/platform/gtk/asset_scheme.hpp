#pragma once
#include <webkit2/webkit2.h>

#include <string>

#include "platform/page_bridge.hpp"

namespace vantor::platform::gtk {

// The console's own origin: the embedded files are served under this scheme and host.
inline constexpr const char* kScheme = "vantor";
inline constexpr const char* kOrigin = "vantor://app";

// Where the console page fetches the reply bodies that `bridge` keeps for it: this path, then the
// body's token.
inline constexpr const char* kBodyPath = "/__reply/";

// Serves the embedded files under vantor://app/ as a secure, CORS-enabled scheme (the page needs
// a secure context, e.g. for crypto.randomUUID), and the reply bodies that `bridge` (if any)
// keeps for the console page, each once. The bridge must outlive the context. Embedded files whose
// path starts with `refused_prefix` (if not empty) answer as missing: automated tests use it to see
// the console when one of its scripts cannot load.
void register_asset_scheme(WebKitWebContext* context, PageBridge* bridge, std::string refused_prefix = {});

}  // namespace vantor::platform::gtk
