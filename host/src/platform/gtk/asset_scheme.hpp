#pragma once
#include <webkit2/webkit2.h>

namespace vantor::platform::gtk {

// The console's own origin: the embedded files are served under this scheme and host.
inline constexpr const char* kScheme = "vantor";
inline constexpr const char* kOrigin = "vantor://app";

// Serves the embedded files under vantor://app/ as a secure, CORS-enabled scheme (the page needs
// a secure context, e.g. for crypto.randomUUID).
void register_asset_scheme(WebKitWebContext* context);

}  // namespace vantor::platform::gtk
