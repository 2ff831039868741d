#include "updater/updater.hpp"

#include <algorithm>

#include "updater/release_marker.hpp"

namespace vantor::updater {
namespace {

bool is_success(long status) { return status >= 200 && status < 300; }

bool is_allowed_address(const std::string& url, const Config& config) {
  return url.starts_with("https://") || (config.allow_http && url.starts_with("http://"));
}

// The manifest is not signed, so what it says of the file proves nothing: a file signed with the
// release key must also be a build of the version the manifest offers, or it could put an older
// build (or any other signed file of the maker's) in the program's place.
Result<> check_marked_version(std::string_view file, const Version& offered) {
  auto marked = marked_versions(file);
  if (marked.empty()) return Error{"the release file carries no version of this program"};
  // A build with debug information holds the marker's text a second time, in the description of
  // the constant; copies of one version are one version.
  std::vector<std::string> versions_seen;
  for (auto& v : marked)
    if (std::ranges::find(versions_seen, v) == versions_seen.end()) versions_seen.push_back(std::move(v));
  marked = std::move(versions_seen);
  auto is_offered = [&](const std::string& v) { return compare(*Version::parse(v), offered) == 0; };
  if (marked.size() == 1 && is_offered(marked[0])) return {};
  std::string versions = marked[0];
  for (std::size_t i = 1; i < marked.size(); ++i) versions += " and " + marked[i];
  return Error{"the release file is version " + versions + ", not " + offered.to_string()};
}

}  // namespace

Updater::Updater(Config config) : config_(std::move(config)) {}

Result<UpdateSession> Updater::open() const {
  if (!is_allowed_address(config_.endpoint, config_))
    return Error{"the update endpoint must be an https URL: " + config_.endpoint};
  auto current = Version::parse(config_.current_version);
  if (!current) return Error{"the program version is not a semantic version: " + config_.current_version};
  if (!config_.installer) return Error{"no installer for this system"};
  auto key = parse_minisign_key(config_.public_key);
  if (!key) return std::move(key).error();
  return UpdateSession(config_, *current, *key);
}

UpdateSession::UpdateSession(const Config& config, Version current, MinisignKey key)
    : config_(config), current_(std::move(current)), key_(key), downloader_(config.download) {}

Result<std::optional<Release>> UpdateSession::check() const {
  auto response = downloader_.get(config_.endpoint, "application/json", config_.download.max_manifest_bytes);
  if (!response) return std::move(response).error();
  if (response->status == 204) return std::nullopt;
  if (!is_success(response->status))
    return Error{"the update endpoint answered with status " + std::to_string(response->status)};
  Json manifest = Json::parse(response->body, nullptr, false);
  if (manifest.is_discarded()) return Error{"the release manifest is not valid JSON"};
  return newer_release(manifest, current_, config_.target, config_.installer->kind());
}

Result<> UpdateSession::download_and_install(const Release& release) const {
  if (!is_allowed_address(release.url, config_))
    return Error{"the release address must be an https URL: " + release.url};
  if (auto replaceable = config_.installer->check_replaceable(); !replaceable) return replaceable;
  auto response = downloader_.get(release.url, "application/octet-stream", config_.download.max_release_bytes);
  if (!response) return std::move(response).error();
  if (!is_success(response->status))
    return Error{"the release download answered with status " + std::to_string(response->status)};
  if (auto verified = verify_minisign(response->body, release.signature, key_); !verified)
    return with_prefix("the release file failed verification: ", std::move(verified));
  if (auto runnable = platform::check_release_file(response->body); !runnable) return runnable;
  if (auto versioned = check_marked_version(response->body, release.version); !versioned) return versioned;
  return config_.installer->install(response->body);
}

}  // namespace vantor::updater
