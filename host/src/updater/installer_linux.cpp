/*
 * Swaps the program file for a new release and starts it. install() resolves the target, writes
 * the release to a temporary file beside it, sets the mode, flushes and closes the file, renames
 * it over the target and then calls the restart function. If a step before the rename fails, the
 * TempFile destructor removes the partial file and the target stays as it was.
 */
#include "updater/installer_linux.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace vantor::updater {
namespace {

// Reads errno at the time of the call, so it has to come straight after the failed system call.
std::runtime_error system_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// Errors that mean a missing permission or a read-only file system. Trying again cannot help, so
// callers answer them with the package manager advice.
bool is_refusal(int error) { return error == EACCES || error == EPERM || error == EROFS; }

std::runtime_error not_replaceable(const std::filesystem::path& target, int error) {
  return std::runtime_error("cannot replace " + target.string() + " (" + std::strerror(error) +
                            "): this copy has to be updated from its package, with the system's package manager");
}

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // One write may take only part of the data: of 10 bytes with 4 written, 6 stay for the next
    // round. A call interrupted by a signal is repeated.
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw system_error("could not write the new program");
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Removes the temporary file unless it was renamed into place.
class TempFile {
 public:
  // mkostemp replaces the X characters inside path_ itself, so path() names the real file
  // afterwards. If this constructor throws, no file exists and the destructor does not run.
  explicit TempFile(const std::filesystem::path& beside)
      : path_(beside.parent_path() / ("." + beside.filename().string() + ".update-XXXXXX")) {
    // Close-on-exec: programs that other threads start meanwhile must not inherit it.
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0 && is_refusal(errno)) throw not_replaceable(beside, errno);
    if (fd_ < 0) throw system_error("could not create a file beside " + beside.string());
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  void close() {
    int fd = fd_;
    // Cleared before closing, so that the destructor cannot close the same number again after
    // another thread has reused it.
    fd_ = -1;
    if (::close(fd) != 0) throw system_error("could not write the new program");
  }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool kept_ = false;
};

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  // Arguments end in a NUL byte: "app\0-x\0" gives "app" (start 0, end 3) and "-x" (start 4, end
  // 6). Empty arguments are kept.
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace

ExecutableInstaller::ExecutableInstaller(std::filesystem::path target, Restart restart)
    : target_(std::move(target)), restart_(std::move(restart)) {}

std::filesystem::path ExecutableInstaller::resolved_target() const {
  return target_.empty() ? running_executable() : target_;
}

void ExecutableInstaller::check_replaceable() const {
  std::filesystem::path target = resolved_target();
  // The new file is written beside the program and renamed over it: both need the folder.
  if (::access(target.parent_path().c_str(), W_OK | X_OK) != 0 && is_refusal(errno))
    throw not_replaceable(target, errno);
}

void ExecutableInstaller::install(std::string_view release_file) {
  std::filesystem::path target = resolved_target();
  struct stat current {};
  if (::stat(target.c_str(), &current) != 0) throw system_error("could not inspect " + target.string());

  TempFile temp(target);
  write_all(temp.fd(), release_file);
  // The new program keeps the old one's permissions and is executable for whoever could run it.
  mode_t mode = (current.st_mode & 07777) | S_IXUSR;
  // mkostemp creates the file with mode 0600, so the mode must be set explicitly: a target with
  // 0644 gives 0744.
  if (::fchmod(temp.fd(), mode) != 0) throw system_error("could not make the new program executable");
  // The data must reach the disk before the rename, or a crash could leave the program's name on
  // an incomplete file.
  if (::fsync(temp.fd()) != 0) throw system_error("could not write the new program");
  temp.close();
  if (::rename(temp.path().c_str(), target.c_str()) != 0) {
    if (is_refusal(errno)) throw not_replaceable(target, errno);
    throw system_error("could not replace " + target.string());
  }
  temp.keep();
  restart_(target);
}

std::filesystem::path running_executable() { return std::filesystem::canonical("/proc/self/exe"); }

void exec_again(const std::filesystem::path& program) {
  std::vector<std::string> args = own_arguments();
  if (args.empty()) args.push_back(program.string());
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay unchanged until execve.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execve(program.c_str(), argv.data(), environ);
  throw system_error("could not start " + program.string());
}

std::string_view platform_target() { return "linux-x86_64"; }

std::shared_ptr<Installer> native_installer() {
  return std::make_shared<ExecutableInstaller>(std::filesystem::path(), exec_again);
}

}  // namespace vantor::updater
