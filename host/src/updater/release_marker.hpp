#pragma once
// Every build carries its own version in a marker, so that the updater of another copy can read
// the version of a downloaded release from the file itself, without running it: a signed file of
// another version (an older build, say) is never installed as the version a manifest claims.

#include <string>
#include <string_view>
#include <vector>

// The marker's text: this prefix, the semantic version, and the NUL that ends a C string.
#define VANTOR_RELEASE_MARKER(version) "vantor-release-version=" version

namespace vantor::updater {

inline constexpr std::string_view kReleaseMarkerPrefix = VANTOR_RELEASE_MARKER("");

// The versions marked in `file`, in the order they appear: each a semantic version between the
// prefix and a NUL. The prefix alone (as the updater's own code holds it) marks nothing.
std::vector<std::string> marked_versions(std::string_view file);

}  // namespace vantor::updater
