#include "platform/self_update.hpp"

#include <elf.h>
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

Error not_replaceable(const std::filesystem::path& target, const std::string& reason) {
  return Error{"cannot replace " + target.string() + " (" + reason +
               "): this copy has to be updated from its package, with the system's package manager"};
}

Error not_replaceable(const std::filesystem::path& target, int error) {
  return not_replaceable(target, std::strerror(error));
}

// Everything under /usr except /usr/local belongs to the distribution's packages (the file system
// hierarchy standard), whichever package manager installed it; the place alone tells, with no
// package database to read. A copy built or unpacked by hand lives elsewhere, /usr/local included.
bool is_packaged(const std::filesystem::path& program) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(program, ec);
  if (ec) resolved = program.lexically_normal();
  auto part = resolved.begin();
  if (part == resolved.end() || *part != "/" || ++part == resolved.end() || *part != "usr") return false;
  return ++part == resolved.end() || *part != "local";
}

template <typename T>
T read_at(std::string_view bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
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
  if (is_packaged(program)) return not_replaceable(program, "it belongs to the system's packages");
  // The new file is written beside the program and renamed over it: both need the folder.
  if (::access(program.parent_path().c_str(), W_OK | X_OK) != 0 && is_refusal(errno))
    return not_replaceable(program, errno);
  return {};
}

Result<> check_release_file(std::string_view release) {
  // An executable is a 64-bit little-endian ELF file for x86-64 whose program headers are all
  // there: one linked at a fixed address, or position-independent with a dynamic loader named (a
  // shared library, which names none, does not run on its own).
  const Error refused{"the release file is not an x86-64 executable for Linux"};
  if (release.size() < sizeof(Elf64_Ehdr)) return refused;
  auto header = read_at<Elf64_Ehdr>(release, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_machine != EM_X86_64 ||
      header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phoff > release.size() ||
      header.e_phnum > (release.size() - header.e_phoff) / sizeof(Elf64_Phdr))
    return refused;
  if (header.e_type == ET_EXEC) return {};
  if (header.e_type != ET_DYN) return refused;
  for (std::size_t i = 0; i < header.e_phnum; ++i)
    if (read_at<Elf64_Phdr>(release, header.e_phoff + i * sizeof(Elf64_Phdr)).p_type == PT_INTERP) return {};
  return refused;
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
