/*
 * Reads minisign public keys and checks signature files against them. Both come in two layers of
 * Base64: the whole file is decoded first, then the single lines inside it. verify_minisign()
 * checks the format and the key id, then the signature over the data, and last the global
 * signature over that signature and the trusted comment; the first check that fails ends it with
 * an error.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace vantor::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

Result<> init_sodium() {
  // sodium_init returns 1 when the library is already initialised, so only a negative value is a
  // failure and repeated calls do no harm.
  if (sodium_init() < 0) return Error{"libsodium could not be initialised"};
  return {};
}

std::optional<std::string> base64_decode(std::string_view text) {
  // Decoded data is never longer than its Base64 text, so this size suffices; the resize below
  // cuts it to the real length.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first character it cannot decode instead of
  // failing. Comparing it with the end of the text rejects trailing characters, a newline
  // included.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// Lines of a key or signature file; a final newline and CR line ends are tolerated.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

Result<MinisignKey> parse_minisign_key(std::string_view base64_file) {
  if (auto ready = init_sodium(); !ready) return ready.error();
  auto file = base64_decode(base64_file);
  if (!file) return Error{"the public key is not valid Base64"};
  auto lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix))
    return Error{"the public key is not a minisign public-key file"};
  auto raw = base64_decode(lines[1]);
  // Layout: 2 bytes algorithm, 8 bytes key id, 32 bytes key, 42 in all; the key therefore starts
  // at offset 10.
  if (!raw || raw->size() != 2 + 8 + 32 || raw->compare(0, 2, "Ed") != 0)
    return Error{"the public key line is not an Ed25519 minisign key"};
  MinisignKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<> verify_minisign(std::string_view data, std::string_view base64_signature_file, const MinisignKey& key) {
  if (auto ready = init_sodium(); !ready) return ready;
  auto file = base64_decode(base64_signature_file);
  if (!file) return Error{"the signature is not valid Base64"};
  auto lines = lines_of(*file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
    return Error{"the signature is not a minisign signature file"};

  auto sig = base64_decode(lines[1]);
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES) return Error{"the signature line is malformed"};
  std::string_view algorithm = std::string_view(*sig).substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return Error{"the signature uses an unsupported algorithm"};
  // Gives a clearer error for a wrong key; the proof itself is the signature check below.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0)
    return Error{"the signature was made with a different key (key id mismatch)"};
  std::string_view signature = std::string_view(*sig).substr(10);

  int ok;
  if (algorithm == "ED") {
    unsigned char hash[crypto_generichash_BYTES_MAX];  // BLAKE2b-512
    crypto_generichash(hash, sizeof hash, bytes(data), data.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(bytes(signature), hash, sizeof hash, key.key.data());
  } else {
    ok = crypto_sign_verify_detached(bytes(signature), bytes(data), data.size(), key.key.data());
  }
  if (ok != 0) return Error{"the signature does not match the file"};

  auto global = base64_decode(lines[3]);
  if (!global || global->size() != crypto_sign_BYTES) return Error{"the global signature line is malformed"};
  // The signed bytes are the 64 of the signature followed by the comment without its prefix:
  // "trusted comment: v2" gives 64 + 2 = 66.
  std::string signed_part = std::string(signature) + std::string(lines[2].substr(kTrustedPrefix.size()));
  if (crypto_sign_verify_detached(bytes(*global), bytes(signed_part), signed_part.size(), key.key.data()) != 0)
    return Error{"the trusted comment does not match its signature"};
  return {};
}

}  // namespace vantor::updater
