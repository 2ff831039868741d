#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/linux/temp_file.hpp"

namespace vantor::platform {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

Error failure(const std::filesystem::path& path, std::string_view reason) {
  return Error{path.string() + ": " + std::string(reason)};
}

constexpr std::string_view kNotRegular = "not a regular file";

// Closes the descriptor however the step ends.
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
  bool exists = ::lstat(path.c_str(), &existing) == 0;
  // A FIFO, a device or a folder is not a file to replace with a copy of the text.
  if (exists && !S_ISREG(existing.st_mode)) return failure(path, kNotRegular);
  if (exists && is_read_only(existing)) return failure(path, errno_text(EACCES));

  auto temp = TempFile::beside(path, "tmp", 0644);
  if (!temp) return failure(path, errno_text(errno));
  auto fail = [&] { return failure(temp->path(), errno_text(errno)); };
  // A file the operator restricted (0600, say) keeps its permission bits.
  if (exists && ::fchmod(temp->fd(), existing.st_mode & 07777) != 0) return fail();
  if (!temp->write_all(text)) return fail();
  if (::fsync(temp->fd()) != 0) return fail();
  if (!temp->close()) return fail();
  if (!temp->rename_over(path)) return failure(path, errno_text(errno));
  // The rename itself lasts only once the folder is on the disk; a file system that cannot sync a
  // folder (EINVAL) has nothing more to write.
  std::filesystem::path folder_path = path.has_parent_path() ? path.parent_path() : ".";
  OpenFile folder{::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0 || (::fsync(folder.fd) != 0 && errno != EINVAL)) return failure(folder_path, errno_text(errno));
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

bool is_missing(const std::filesystem::path& path) {
  std::error_code ec;
  return !std::filesystem::exists(path, ec) && !ec;
}

std::string path_text(const std::filesystem::path& path) { return path.string(); }

}  // namespace vantor::platform
