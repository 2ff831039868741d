#include "updater/release_marker.hpp"
#include "updater/updater.hpp"

namespace vantor::updater {
namespace {

// Read from this file by the updater of an older copy; nothing here refers to it.
[[gnu::used]] constexpr char kVersionMarker[] = VANTOR_RELEASE_MARKER(VANTOR_VERSION);

}  // namespace

Config product_config() {
  Config config;
  config.endpoint = std::string(VANTOR_UPDATE_ORIGIN) + "/releases/latest-vantor.json";
  config.public_key = VANTOR_UPDATE_PUBKEY;
  config.current_version = VANTOR_VERSION;
#ifndef NDEBUG
  // Development builds may point the endpoint at a local plain-http server.
  config.allow_http = true;
#endif
#ifdef VANTOR_TEST_UPDATE_CA_FILE
  // Only the end-to-end test variants are built with this: their local endpoint's throw-away CA.
  config.download.ca_file = VANTOR_TEST_UPDATE_CA_FILE;
#endif
  return config;
}

}  // namespace vantor::updater
