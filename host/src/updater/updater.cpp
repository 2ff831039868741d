#include "updater/updater.hpp"

#include <stdexcept>

namespace vantor::updater {
namespace {

bool is_success(long status) { return status >= 200 && status < 300; }

}  // namespace

Updater::Updater(Config config) : config_(std::move(config)) {}

UpdateSession Updater::open() const {
  bool https = config_.endpoint.starts_with("https://");
  bool http = config_.endpoint.starts_with("http://");
  if (!https && !(http && config_.allow_http))
    throw std::runtime_error("the update endpoint must be an https URL: " + config_.endpoint);
  auto current = Version::parse(config_.current_version);
  if (!current)
    throw std::runtime_error("the program version is not a semantic version: " + config_.current_version);
  if (!config_.installer) throw std::runtime_error("no installer for this system");
  return UpdateSession(config_, *current, parse_minisign_key(config_.public_key));
}

UpdateSession::UpdateSession(const Config& config, Version current, MinisignKey key)
    : config_(config), current_(std::move(current)), key_(key), downloader_(config.download) {}

std::optional<Release> UpdateSession::check() const {
  Download response = downloader_.get(config_.endpoint, "application/json");
  if (response.status == 204) return std::nullopt;
  if (!is_success(response.status))
    throw std::runtime_error("the update endpoint answered with status " + std::to_string(response.status));
  Json manifest = Json::parse(response.body, nullptr, false);
  if (manifest.is_discarded()) throw std::runtime_error("the release manifest is not valid JSON");
  return newer_release(manifest, current_, config_.target, config_.installer->kind());
}

void UpdateSession::download_and_install(const Release& release) const {
  config_.installer->check_replaceable();
  Download response = downloader_.get(release.url, "application/octet-stream");
  if (!is_success(response.status))
    throw std::runtime_error("the release download answered with status " + std::to_string(response.status));
  try {
    verify_minisign(response.body, release.signature, key_);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("the release file failed verification: ") + e.what());
  }
  config_.installer->install(response.body);
}

}  // namespace vantor::updater
