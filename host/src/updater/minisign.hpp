#pragma once
// Verification of minisign signatures: Ed25519 over the file ("Ed") or over its BLAKE2b-512 hash
// ("ED"), plus the global signature that binds the trusted comment to it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "result.hpp"

namespace vantor::updater {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 32> key;
};

// `base64_file`: Base64 of a whole public-key file (untrusted comment line, key line). Fails when
// it is not one.
Result<MinisignKey> parse_minisign_key(std::string_view base64_file);

// `base64_signature_file`: Base64 of a whole signature file. Succeeds only when every part
// verified against `key`; otherwise fails naming what does not hold.
Result<> verify_minisign(std::string_view data, std::string_view base64_signature_file, const MinisignKey& key);

}  // namespace vantor::updater
