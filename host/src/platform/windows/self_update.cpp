#include "platform/self_update.hpp"

#include <sodium.h>
#include <windows.h>

#include <string>

#include "platform/windows/system_error.hpp"

namespace vantor::platform {

std::string_view release_target() { return "windows-x86_64"; }

// The release file is an installer, which replaces the program itself.
std::string_view release_kind() { return "nsis"; }

Result<std::filesystem::path> running_program() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return Error{"could not find the running program: " + system_message(GetLastError())};
    if (length < name.size()) {
      name.resize(length);
      return std::filesystem::path(name);
    }
    name.resize(name.size() * 2);
  }
}

// The installer asks for what rights it needs itself.
Result<> check_release_installable(const std::filesystem::path&) { return {}; }

// The installer is written to the user's temporary folder under a name nobody else picks, and
// started; it takes the program's place after this process has ended.
Result<> install_release(const std::filesystem::path&, std::string_view release) {
  std::wstring folder(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length == 0 || length > folder.size())
    return Error{"could not find the temporary folder: " + system_message(GetLastError())};
  folder.resize(length);
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  std::filesystem::path installer = std::filesystem::path(folder) / ("vantor-setup-" + std::string(hex) + ".exe");

  HANDLE file = CreateFileW(installer.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return Error{"could not write the installer " + installer.string() + ": " + system_message(GetLastError())};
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
    return Error{"could not write the installer " + installer.string() + ": " + system_message(error)};
  }

  std::wstring command = L"\"" + installer.native() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(installer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    error = GetLastError();
    DeleteFileW(installer.c_str());
    return Error{"could not start the installer " + installer.string() + ": " + system_message(error)};
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

// The installer, already running, starts the new program when it is done: this one only ends.
Result<> restart_as(const std::filesystem::path&) { ExitProcess(0); }

}  // namespace vantor::platform
