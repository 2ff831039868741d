#pragma once
// The release manifest served by the update endpoint, reduced to the release it offers us.

#include <optional>
#include <string>
#include <string_view>

#include "json.hpp"
#include "result.hpp"
#include "updater/semver.hpp"

namespace vantor::updater {

struct Release {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> date;  // publication time in display form (format_pub_date)
  std::string url;                  // where the release file is downloaded from
  std::string signature;            // Base64 of its minisign signature file
};

// The release the manifest offers when it is newer than `current`, else nullopt. The download
// entry is looked up in `platforms` under "<target>-<installer_kind>", then "<target>"; without
// `platforms` it is read from the top level. Fails when the manifest cannot be read or a newer
// release has no entry for `target`.
Result<std::optional<Release>> newer_release(const Json& manifest, const Version& current, std::string_view target,
                                             std::string_view installer_kind);

}  // namespace vantor::updater
