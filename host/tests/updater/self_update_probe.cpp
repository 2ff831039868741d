// A stand-in for the product executable: installs the release the endpoint offers over itself,
// exactly as the app's install command does, and restarts as the new program.
// Settings come from the environment: VANTOR_PROBE_ENDPOINT, VANTOR_PROBE_PUBKEY, VANTOR_PROBE_CA.

#include <cstdio>
#include <cstdlib>

#include "updater/update_commands.hpp"

namespace {
const char* env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
}  // namespace

int main() {
  using namespace vantor::updater;
  Config config;
  config.endpoint = env("VANTOR_PROBE_ENDPOINT");
  config.public_key = env("VANTOR_PROBE_PUBKEY");
  config.download.ca_file = env("VANTOR_PROBE_CA");
  config.current_version = "0.2.4";
  auto installed = run_install_update(Updater(config));
  if (!installed) {
    std::fprintf(stderr, "%s\n", installed.error().text.c_str());
    return 3;
  }
  return 4;  // the restart never returns when it works
}
