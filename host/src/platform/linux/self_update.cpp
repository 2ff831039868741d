#include "platform/self_update.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/temp_file.hpp"

extern char** environ;

namespace vantor::platform {
namespace {

// What failed, with the system's reason (errno).
Error system_error(const std::string& what) { return Error{what + ": " + std::strerror(errno)}; }

bool is_refusal(int error) { return error == EACCES || error == EPERM || error == EROFS; }

Error not_replaceable(const std::filesystem::path& target, int error) {
  return Error{"cannot replace " + target.string() + " (" + std::strerror(error) +
               "): this copy has to be updated from its package, with the system's package manager"};
}

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace

std::string_view release_target() { return "linux-x86_64"; }

std::string_view release_kind() { return "bin"; }

Result<std::filesystem::path> running_program() {
  std::error_code ec;
  std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return Error{"could not find the running program: " + ec.message()};
  return program;
}

Result<> check_release_installable(const std::filesystem::path& program) {
  // The new file is written beside the program and renamed over it: both need the folder.
  if (::access(program.parent_path().c_str(), W_OK | X_OK) != 0 && is_refusal(errno))
    return not_replaceable(program, errno);
  return {};
}

Result<> install_release(const std::filesystem::path& program, std::string_view release) {
  struct stat current {};
  if (::stat(program.c_str(), &current) != 0) return system_error("could not inspect " + program.string());

  auto temp = TempFile::beside(program, "update", 0600);
  if (!temp && is_refusal(errno)) return not_replaceable(program, errno);
  if (!temp) return system_error("could not create a file beside " + program.string());
  if (!temp->write_all(release)) return system_error("could not write the new program");
  // The new program keeps the old one's permissions and is executable for whoever could run it.
  mode_t mode = (current.st_mode & 07777) | S_IXUSR;
  if (::fchmod(temp->fd(), mode) != 0) return system_error("could not make the new program executable");
  if (::fsync(temp->fd()) != 0) return system_error("could not write the new program");
  if (!temp->close()) return system_error("could not write the new program");
  if (!temp->rename_over(program)) {
    if (is_refusal(errno)) return not_replaceable(program, errno);
    return system_error("could not replace " + program.string());
  }
  return {};
}

Result<> restart_as(const std::filesystem::path& program) {
  std::vector<std::string> args = own_arguments();
  if (args.empty()) args.push_back(program.string());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execve(program.c_str(), argv.data(), environ);
  return system_error("could not start " + program.string());
}

}  // namespace vantor::platform
