#pragma once
// The web console's files, compiled into the executable Brotli-compressed and unpacked one at a
// time when the page asks for them.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantor::platform {

struct EmbeddedAsset {
  std::string_view path;  // absolute, e.g. "/index.html"
  std::string_view content_type;
  const unsigned char* data;
  std::size_t size;
  std::size_t original_size;
};

// The generated table, sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

const EmbeddedAsset* find_asset(std::string_view path);

// The decompressed bytes; nullopt if the entry is damaged.
std::optional<std::string> unpack_asset(const EmbeddedAsset& asset);

}  // namespace vantor::platform
