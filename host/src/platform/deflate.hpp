#pragma once
// Packing of long reply bodies for their way to the page.

#include <optional>
#include <string>
#include <string_view>

namespace vantor::platform {

// `bytes` as a zlib stream at the fastest level, which the page unpacks with the web platform's
// DecompressionStream("deflate"): text shrinks several times over at a few milliseconds a
// megabyte, far less than carrying the difference into the page costs. None when zlib cannot
// work (no memory for its state).
std::optional<std::string> deflated(std::string_view bytes);

}  // namespace vantor::platform
