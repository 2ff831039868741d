/*
 * Finds an embedded file by exact path with a binary search and decompresses it in one call into a
 * buffer of its recorded size.
 */
#include "platform/assets.hpp"

#include <algorithm>

#include <brotli/decode.h>

namespace vantor::platform {

const EmbeddedAsset* find_asset(std::string_view path) {
  auto table = embedded_assets();
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  // lower_bound can land on the next greater path, so equality decides.
  return it != table.end() && it->path == path ? &*it : nullptr;
}

std::optional<std::string> unpack_asset(const EmbeddedAsset& asset) {
  std::string out(asset.original_size, '\0');
  // Passed in as capacity, returned as bytes written.
  size_t size = out.size();
  auto result = BrotliDecoderDecompress(asset.size, asset.data, &size, reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.original_size) return std::nullopt;
  return out;
}

}  // namespace vantor::platform
