#include "platform/files.hpp"

#include <sodium.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/windows/system_error.hpp"

namespace vantor::platform {
namespace {

Error failed(const std::filesystem::path& path, unsigned long code) {
  return Error{path_text(path) + ": " + system_message(code)};
}

Error failure(const std::filesystem::path& path, std::string_view reason) {
  return Error{path_text(path) + ": " + std::string(reason)};
}

// Closes the handle however the step ends.
struct OpenHandle {
  HANDLE handle;
  ~OpenHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

// A name nobody else picks: a temporary file left behind by a crash never blocks a later write.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  std::filesystem::path temp = path;
  temp += L".tmp-";
  temp += hex;
  return temp;
}

}  // namespace

Result<> write_file_atomically(const std::filesystem::path& requested, std::string_view text) {
  std::error_code ec;
  // ReplaceFileW refuses some relative names (seen under Wine), so work with the absolute one.
  std::filesystem::path path = std::filesystem::absolute(requested, ec);
  if (ec) return Error{path_text(requested) + ": " + ec.message()};
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return Error{path_text(path.parent_path()) + ": " + ec.message()};
  DWORD attributes = GetFileAttributesW(path.c_str());
  bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // A file the operator marked read-only stays as it is; a folder is never replaced by a file
  // (Wine's ReplaceFileW would do it).
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) return failed(path, ERROR_ACCESS_DENIED);
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return failed(path, ERROR_ACCESS_DENIED);

  std::filesystem::path temp = temporary_beside(path);
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failed(temp, GetLastError());
  auto fail = [&](const std::filesystem::path& name, DWORD code) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileW(temp.c_str());
    return failed(name, code);
  };
  while (!text.empty()) {
    DWORD chunk = text.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size());
    DWORD written = 0;
    if (!WriteFile(file, text.data(), chunk, &written, nullptr)) return fail(temp, GetLastError());
    text.remove_prefix(written);
  }
  if (!FlushFileBuffers(file)) return fail(temp, GetLastError());
  if (!CloseHandle(file)) {
    file = INVALID_HANDLE_VALUE;
    return fail(temp, GetLastError());
  }
  file = INVALID_HANDLE_VALUE;
  // The new content keeps the file's attributes (hidden, say): Wine's ReplaceFileW drops them.
  if (exists && !SetFileAttributesW(temp.c_str(), attributes)) return fail(temp, GetLastError());
  // Replacing keeps the existing file's attributes and access rules; a new file is moved into
  // place, its data on the disk before the move returns.
  BOOL placed =
      exists ? ReplaceFileW(path.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
             : MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!placed) return fail(path, GetLastError());
  return {};
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
  constexpr std::string_view kNotRegular = "not a regular file";
  // A folder cannot be opened as a file; say what it is rather than "access denied".
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return failure(path, kNotRegular);
  // Others may go on reading, writing or replacing the file meanwhile; this only reads.
  OpenHandle file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.handle == INVALID_HANDLE_VALUE) return failed(path, GetLastError());
  // A device (NUL, CON, a serial port) or a pipe has no end to read to.
  if (GetFileType(file.handle) != FILE_TYPE_DISK) return failure(path, kNotRegular);
  auto too_large = [&] { return failure(path, "larger than " + std::to_string(limit) + " bytes"); };
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.handle, &size)) return failed(path, GetLastError());
  if (static_cast<std::uint64_t>(size.QuadPart) > limit) return too_large();
  // Read to the end, which may lie further than the size said if the file grows meanwhile.
  std::string content;
  content.reserve(static_cast<std::size_t>(size.QuadPart));
  char block[16 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file.handle, block, sizeof block, &n, nullptr)) return failed(path, GetLastError());
    if (n == 0) return content;
    if (content.size() + n > limit) return too_large();
    content.append(block, n);
  }
}

std::string path_text(const std::filesystem::path& path) {
  const std::wstring& name = path.native();
  // Without WC_ERR_INVALID_CHARS a lone surrogate becomes U+FFFD instead of failing.
  int size = WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace vantor::platform
