#include "updater/updater.hpp"

namespace vantor::updater {
namespace {

bool is_success(long status) { return status >= 200 && status < 300; }

}  // namespace

Updater::Updater(Config config) : config_(std::move(config)) {}

Result<UpdateSession> Updater::open() const {
  bool https = config_.endpoint.starts_with("https://");
  bool http = config_.endpoint.starts_with("http://");
  if (!https && !(http && config_.allow_http))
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
  auto response = downloader_.get(config_.endpoint, "application/json");
  if (!response) return std::move(response).error();
  if (response->status == 204) return std::nullopt;
  if (!is_success(response->status))
    return Error{"the update endpoint answered with status " + std::to_string(response->status)};
  Json manifest = Json::parse(response->body, nullptr, false);
  if (manifest.is_discarded()) return Error{"the release manifest is not valid JSON"};
  return newer_release(manifest, current_, config_.target, config_.installer->kind());
}

Result<> UpdateSession::download_and_install(const Release& release) const {
  if (auto replaceable = config_.installer->check_replaceable(); !replaceable) return replaceable;
  auto response = downloader_.get(release.url, "application/octet-stream");
  if (!response) return std::move(response).error();
  if (!is_success(response->status))
    return Error{"the release download answered with status " + std::to_string(response->status)};
  if (auto verified = verify_minisign(response->body, release.signature, key_); !verified)
    return with_prefix("the release file failed verification: ", std::move(verified));
  return config_.installer->install(response->body);
}

}  // namespace vantor::updater
