#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace vantor::platform {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

Error failure(const std::filesystem::path& path, std::string_view reason) {
  return Error{path.string() + ": " + std::string(reason)};
}

constexpr std::string_view kNotRegular = "not a regular file";

// Closes the descriptor when reading ends, however it ends.
struct OpenFile {
  int fd;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// A file whose write permission bits are all off is read-only on purpose; honour that even for a
// user (root) whom the file system would let through.
bool is_read_only(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// The file a write really changes: a file that is a symbolic link (say, into a synced
// folder) is written through, so the link stays and its target gets the new content.
Result<std::filesystem::path> through_links(std::filesystem::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(path, ec)) return path;
    std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (ec) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return Error{path.string() + ": " + errno_text(ELOOP)};
}

}  // namespace

Result<> write_file_atomically(const std::filesystem::path& link, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(link.parent_path(), ec);
  if (ec) return Error{link.parent_path().string() + ": " + ec.message()};
  auto resolved = through_links(link);
  if (!resolved) return resolved.error();
  const std::filesystem::path& path = *resolved;
  struct stat existing {};
  bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && is_read_only(existing)) return Error{path.string() + ": " + errno_text(EACCES)};

  // The temporary file sits beside the real one, so the rename stays on one file system.
  // Named by process and write, so that two writes under way never share one.
  static std::atomic<unsigned> writes{0};
  std::string temp = path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(writes++);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error{temp + ": " + errno_text(errno)};
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return Error{temp + ": " + errno_text(err)};
  };
  // A file the operator restricted (0600, say) keeps its permission bits.
  if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0) return fail(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Error{temp + ": " + errno_text(err)};
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return Error{path.string() + ": " + errno_text(err)};
  }
  return {};
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  // Looked at before opening: opening a device can already do something.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return failure(path, errno_text(errno));
  if (!S_ISREG(st.st_mode)) return failure(path, kNotRegular);
  // Non-blocking, in case a FIFO took the file's place meanwhile: its open would wait for a writer.
  OpenFile file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) return failure(path, errno_text(errno));
  if (::fstat(file.fd, &st) != 0) return failure(path, errno_text(errno));
  if (!S_ISREG(st.st_mode)) return failure(path, kNotRegular);
  auto too_large = [&] { return failure(path, "larger than " + std::to_string(limit) + " bytes"); };
  if (static_cast<std::uintmax_t>(st.st_size) > limit) return too_large();
  // Read to the end, which may lie further than the size said if the file grows meanwhile.
  std::string content;
  content.reserve(static_cast<std::size_t>(st.st_size));
  char block[16 * 1024];
  for (;;) {
    ssize_t n = ::read(file.fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure(path, errno_text(errno));
    if (n == 0) return content;
    if (content.size() + static_cast<std::size_t>(n) > limit) return too_large();
    content.append(block, static_cast<std::size_t>(n));
  }
}

}  // namespace vantor::platform
