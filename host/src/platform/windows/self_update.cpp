#include "platform/self_update.hpp"

#include <sodium.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/files.hpp"
#include "platform/windows/system_error.hpp"

namespace vantor::platform {
namespace {

template <typename T>
T read_at(std::string_view bytes, std::uint64_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

}  // namespace

std::string_view release_target() { return "windows-x86_64"; }

// The release file is an installer, which replaces the program itself.
std::string_view release_kind() { return "nsis"; }

Result<FilePath> running_program() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return Error{"could not find the running program: " + system_message(GetLastError())};
    if (length < name.size()) {
      name.resize(length);
      return FilePath(name);
    }
    name.resize(name.size() * 2);
  }
}

// The installer asks for what rights it needs itself.
Result<> check_release_installable(const FilePath&) { return {}; }

Result<> check_release_file(std::string_view release) {
  // An executable is a PE32+ image for x86-64 whose headers are all there: the DOS header points at
  // the PE signature, the file header marks an executable image and not a library (a DLL does not
  // run on its own), and the optional header's fixed part follows it.
  const Error refused{"the release file is not an x86-64 executable for Windows"};
  if (release.size() < sizeof(IMAGE_DOS_HEADER)) return refused;
  auto dos = read_at<IMAGE_DOS_HEADER>(release, 0);
  if (dos.e_magic != IMAGE_DOS_SIGNATURE) return refused;
  // The offset is unsigned on the disk, whatever the structure's type says.
  std::uint64_t nt = static_cast<std::uint32_t>(dos.e_lfanew);
  std::uint64_t optional = nt + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
  if (optional > release.size()) return refused;
  auto file = read_at<IMAGE_FILE_HEADER>(release, nt + sizeof(DWORD));
  if (read_at<DWORD>(release, nt) != IMAGE_NT_SIGNATURE || file.Machine != IMAGE_FILE_MACHINE_AMD64 ||
      !(file.Characteristics & IMAGE_FILE_EXECUTABLE_IMAGE) || (file.Characteristics & IMAGE_FILE_DLL) ||
      file.SizeOfOptionalHeader < offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) ||
      optional + file.SizeOfOptionalHeader > release.size())
    return refused;
  if (read_at<WORD>(release, optional) != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return refused;
  return {};
}

// The installer is written to the user's temporary folder under a name nobody else picks, and
// started silently for the program's folder; it takes the program's place after this process has
// ended, and starts the new one.
Result<> install_release(const FilePath& program, std::string_view release) {
  std::wstring folder(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length > folder.size())
    return Error{"could not find the temporary folder: " + system_message(GetLastError())};
  folder.resize(length);
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  FilePath installer = FilePath(folder) / ("vantor-setup-" + std::string(hex) + ".exe");

  HANDLE file = CreateFileW(installer.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return Error{"could not write the installer " + path_text(installer) + ": " + system_message(GetLastError())};
  DWORD error = 0;
  while (!release.empty() && error == 0) {
    DWORD chunk = release.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(release.size());
    DWORD written = 0;
    if (!WriteFile(file, release.data(), chunk, &written, nullptr)) error = GetLastError();
    release.remove_prefix(written);
  }
  if (!CloseHandle(file) && error == 0) error = GetLastError();
  if (error != 0) {
    DeleteFileW(installer.c_str());
    return Error{"could not write the installer " + path_text(installer) + ": " + system_message(error)};
  }

  // The installer reads the folder from the rest of its command line, as it stands, unquoted.
  std::wstring command = L"\"" + installer.native() + L"\" /S /UPDATE /D=" + program.parent_path().native();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(installer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    error = GetLastError();
    DeleteFileW(installer.c_str());
    return Error{"could not start the installer " + path_text(installer) + ": " + system_message(error)};
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

// The installer, already running, starts the new program when it is done: this one only ends.
Result<> restart_as(const FilePath&) { ExitProcess(0); }

}  // namespace vantor::platform
