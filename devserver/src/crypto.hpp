#pragma once
// libsodium-backed pieces: random identifiers and tokens, argon2id password hashes, BLAKE2b
// digests and the at-rest encryption of stored API keys.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

void crypto_init();  // throws when libsodium cannot start

std::string random_hex(std::size_t bytes);
std::string random_uuid();  // version-4 form, URL-safe
// The same form from two given numbers: identifiers of demo data drawn from a seeded generator.
std::string uuid_from(std::uint64_t high, std::uint64_t low);
std::string random_password();

std::string hash_password(const std::string& password);  // crypto_pwhash_str (argon2id)
bool verify_password(const std::string& hash, const std::string& password);

std::string blake2b_hex(const std::string& data, std::size_t bytes = 32);

// Authenticated secret-key encryption (XSalsa20-Poly1305) with the server's at-rest key.
class SecretBox {
 public:
  // From VANTOR_DEV_SECRET_KEY (64 hex characters) or, when absent, from DIR/secret.key,
  // which is generated (mode 0600) when there is nothing at that name. A file there that cannot
  // be read throws with the reason.
  static SecretBox load(const std::optional<std::string>& hex_key, const std::filesystem::path& data_dir);

  // Hex text of nonce followed by ciphertext, fit for a TEXT column.
  std::string seal(const std::string& plain) const;
  std::optional<std::string> open(const std::string& sealed) const;  // nullopt when the key does not fit

 private:
  std::array<std::uint8_t, 32> key_{};
};

}  // namespace devserver
