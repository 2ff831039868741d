#pragma once
// Semantic versions (semver 2.0): parsing, text form and precedence.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after '-'
  std::string build;                     // after '+', kept for the text form only

  // Strict semver 2.0 text; nullopt for anything else (no leading zeros, no empty identifiers).
  static std::optional<Version> parse(std::string_view text);
  std::string to_string() const;
};

// Precedence: <0, 0, >0. Build metadata does not take part.
int compare(const Version& a, const Version& b);
inline bool is_newer(const Version& candidate, const Version& current) { return compare(candidate, current) > 0; }

}  // namespace vantor::updater
