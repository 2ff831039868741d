#include "crypto.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace devserver {

namespace {

std::string to_hex(const unsigned char* p, std::size_t n) {
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.pop_back();
  return out;
}

bool from_hex(const std::string& hex, std::array<std::uint8_t, 32>& out) {
  std::size_t len = 0;
  const char* end = nullptr;
  if (hex.size() != 64) return false;
  return sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &len, &end) == 0 &&
         len == out.size() && end == hex.data() + hex.size();
}

// Version-4 form: the version and variant bits are set over whatever the bytes hold.
std::string uuid_text(unsigned char (&b)[16]) {
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  std::string h = to_hex(b, sizeof b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// The key file's text without surrounding white space; throws with the reason when it cannot be read.
std::string read_key_file(const std::filesystem::path& file) {
  char text[256];
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t got = fd < 0 ? -1 : ::read(fd, text, sizeof text);
  const int cause = errno;
  if (fd >= 0) ::close(fd);
  if (got < 0)
    throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(cause) +
                             " (a new key is made only when the file does not exist)");
  std::string hex(text, static_cast<std::size_t>(got));
  hex.erase(hex.find_last_not_of(" \t\r\n") + 1);
  hex.erase(0, hex.find_first_not_of(" \t\r\n"));
  return hex;
}

}  // namespace

void crypto_init() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  randombytes_buf(buf.data(), buf.size());
  return to_hex(buf.data(), buf.size());
}

std::string random_uuid() {
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  return uuid_text(b);
}

std::string uuid_from(std::uint64_t high, std::uint64_t low) {
  unsigned char b[16];
  for (int i = 0; i < 8; ++i) {
    b[i] = static_cast<unsigned char>(high >> (56 - 8 * i));
    b[8 + i] = static_cast<unsigned char>(low >> (56 - 8 * i));
  }
  return uuid_text(b);
}

std::string random_password() {
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::string out;
  for (int i = 0; i < 20; ++i) out += alphabet[randombytes_uniform(sizeof alphabet - 1)];
  return out;
}

std::string hash_password(const std::string& password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("password hashing ran out of memory");
  return out;
}

bool verify_password(const std::string& hash, const std::string& password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string blake2b_hex(const std::string& data, std::size_t bytes) {
  std::vector<unsigned char> out(bytes);
  crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                     0);
  return to_hex(out.data(), out.size());
}

SecretBox SecretBox::load(const std::optional<std::string>& hex_key, const std::filesystem::path& data_dir) {
  SecretBox box;
  if (hex_key) {
    if (!from_hex(*hex_key, box.key_))
      throw std::invalid_argument("VANTOR_DEV_SECRET_KEY must be 64 hex characters (32 bytes)");
    return box;
  }
  const auto file = data_dir / "secret.key";
  // Only a key file that is not there at all is made afresh. One that is there but cannot be
  // read (a link to a volume not mounted, a folder) may hold the key the stored API keys were
  // sealed with: a new key over it would leave every one of them unreadable.
  std::error_code looked;
  if (std::filesystem::symlink_status(file, looked).type() != std::filesystem::file_type::not_found) {
    if (looked) throw std::runtime_error("cannot look at " + file.string() + ": " + looked.message());
    if (!from_hex(read_key_file(file), box.key_))
      throw std::runtime_error(file.string() + " does not hold 64 hex characters");
    return box;
  }
  crypto_secretbox_keygen(box.key_.data());
  // A fresh file that is private from its creation: restricting it after the write would leave
  // a moment when the key is readable, and whatever lies at the temporary name (a leftover of a
  // cut-off start, a link) is removed rather than written into.
  const auto tmp = data_dir / "secret.key.tmp";
  std::filesystem::remove(tmp);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + tmp.string() + ": " + std::strerror(errno));
  const std::string text = to_hex(box.key_.data(), box.key_.size()) + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written) throw std::runtime_error("cannot write " + tmp.string());
  std::filesystem::rename(tmp, file);
  return box;
}

std::string SecretBox::seal(const std::string& plain) const {
  std::vector<unsigned char> buf(crypto_secretbox_NONCEBYTES + plain.size() + crypto_secretbox_MACBYTES);
  randombytes_buf(buf.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(buf.data() + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                        plain.size(), buf.data(), key_.data());
  return to_hex(buf.data(), buf.size());
}

std::optional<std::string> SecretBox::open(const std::string& sealed) const {
  std::vector<unsigned char> buf(sealed.size() / 2);
  std::size_t len = 0;
  if (sodium_hex2bin(buf.data(), buf.size(), sealed.data(), sealed.size(), nullptr, &len, nullptr) != 0)
    return std::nullopt;
  if (len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  const std::size_t cipher_len = len - crypto_secretbox_NONCEBYTES;
  std::string plain(cipher_len - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 buf.data() + crypto_secretbox_NONCEBYTES, cipher_len, buf.data(), key_.data()) != 0)
    return std::nullopt;
  return plain;
}

}  // namespace devserver
