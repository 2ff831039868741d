#pragma once
// The new content of a file is written to a temporary file beside it and renamed over it, so the
// rename stays on one file system and the file holds either the old or the new content. The
// temporary file is created under a random name and only if nothing is there yet: anyone who can
// write the folder could otherwise leave a link at a name known in advance and have the write land
// in a file of theirs choosing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::platform {

class TempFile {
 public:
  // A new empty file ".<target's name>.<purpose>-<random>" beside `target`, open for writing and
  // created with `mode` (less the umask). Empty, with errno set, when none could be made.
  static std::optional<TempFile> beside(const std::filesystem::path& target, std::string_view purpose, unsigned mode);
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile();  // removes the file unless it was renamed into place

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Each false leaves errno set.
  bool write_all(std::string_view data);
  bool close();
  bool rename_over(const std::filesystem::path& target);

 private:
  TempFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
};

}  // namespace vantor::platform
