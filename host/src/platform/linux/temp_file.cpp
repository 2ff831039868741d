/*
 * Makes a randomly named file next to a target, fills it and moves it over the target. The object
 * owns both the descriptor and the name on disk, and its destructor gives up whatever is still
 * held. Failures come back as false or empty, with the reason in errno.
 */
#include "platform/linux/temp_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vantor::platform {
namespace {

// Twelve letters or digits: 71 bits, beyond guessing.
std::optional<std::string> random_suffix() {
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[12];
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted, so `got` tracks how much is
  // filled.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  std::string suffix;
  // The remainder picks the character: byte 200 gives 200 % 62 = 14, the letter 'o'.
  for (unsigned char b : bytes) suffix += kAlphabet[b % kAlphabet.size()];
  return suffix;
}

}  // namespace

std::optional<TempFile> TempFile::beside(const std::filesystem::path& target, std::string_view purpose, unsigned mode) {
  std::string stem =
      (target.parent_path() / ("." + target.filename().string() + "." + std::string(purpose) + "-")).string();
  // A name already taken is tried again with another; the chance of that is negligible.
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto suffix = random_suffix();
    if (!suffix) return std::nullopt;
    std::string path = stem + *suffix;
    // Exclusive creation never follows a link at the name; close-on-exec keeps it from programs
    // that other threads start meanwhile.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return TempFile(std::move(path), fd);
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// The source is left with fd -1 and marked kept, so its destructor neither closes nor unlinks.
TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), kept_(std::exchange(other.kept_, true)) {}

TempFile::~TempFile() {
  // close and unlink may overwrite errno, which callers read after a failure.
  int err = errno;
  if (fd_ >= 0) ::close(fd_);
  if (!kept_) ::unlink(path_.c_str());
  errno = err;
}

bool TempFile::write_all(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The descriptor is forgotten even if closing fails, so the destructor won't close it twice.
bool TempFile::close() { return ::close(std::exchange(fd_, -1)) == 0; }

bool TempFile::rename_over(const std::filesystem::path& target) {
  if (::rename(path_.c_str(), target.c_str()) != 0) return false;
  kept_ = true;
  return true;
}

}  // namespace vantor::platform
