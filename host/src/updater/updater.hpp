#pragma once
// The self-updater: where releases are announced, which key signs them, and the steps the update
// commands are built from.

#include <memory>
#include <optional>
#include <string>

#include "platform/self_update.hpp"
#include "updater/downloader.hpp"
#include "updater/installer.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/semver.hpp"

namespace vantor::updater {

struct Config {
  std::string endpoint;         // URL of the release manifest
  std::string public_key;       // Base64 of the minisign public-key file releases are signed with
  std::string current_version;  // the running program's semantic version
  bool allow_http = false;      // accept an http:// endpoint (never in release builds)
  DownloadLimits download;      // tests put their own CA here
  std::string target = std::string(platform::release_target());  // the manifest key of this system
  std::shared_ptr<Installer> installer = native_installer();
};

// The product's configuration, from the build settings.
Config product_config();

class UpdateSession;

// Cheap to hold for the life of the program; every operation starts from the configuration again.
class Updater {
 public:
  explicit Updater(Config config);

  // Obtains a ready updater from the configuration; fails when the endpoint, key or version cannot
  // be used.
  Result<UpdateSession> open() const;

 private:
  Config config_;
};

class UpdateSession {
 public:
  const Version& current_version() const { return current_; }

  // The newer release the endpoint offers, or nullopt (nothing newer, or 204 No Content). Fails
  // when the endpoint cannot be reached, answers with another unsuccessful status, or serves a
  // manifest that cannot be used.
  Result<std::optional<Release>> check() const;

  // Downloads the release file into memory, verifies its signature, checks that it is a program
  // of this system carrying the release's version, and hands it to the installer. A file that
  // fails any of these never reaches the disk.
  Result<> download_and_install(const Release& release) const;

 private:
  friend class Updater;
  UpdateSession(const Config& config, Version current, MinisignKey key);

  const Config& config_;
  Version current_;
  MinisignKey key_;
  Downloader downloader_;
};

}  // namespace vantor::updater
