#include "updater/release_marker.hpp"

#include "updater/semver.hpp"

namespace vantor::updater {

std::vector<std::string> marked_versions(std::string_view file) {
  // Longer than any version a release is given; keeps a stray prefix from reading far.
  constexpr std::size_t kLongestVersion = 128;
  std::vector<std::string> versions;
  for (auto at = file.find(kReleaseMarkerPrefix); at != std::string_view::npos;
       at = file.find(kReleaseMarkerPrefix, at + 1)) {
    std::string_view rest = file.substr(at + kReleaseMarkerPrefix.size(), kLongestVersion + 1);
    auto end = rest.find('\0');
    if (end == std::string_view::npos) continue;
    std::string_view version = rest.substr(0, end);
    if (Version::parse(version)) versions.emplace_back(version);
  }
  return versions;
}

}  // namespace vantor::updater
