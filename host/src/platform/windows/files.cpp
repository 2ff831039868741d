#include "platform/files.hpp"

#include <sodium.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/windows/system_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace vantor::platform {
namespace {

Error failed(const FilePath& path, unsigned long code) { return Error{path_text(path) + ": " + system_message(code)}; }

Error failure(const FilePath& path, std::string_view reason) {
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
FilePath temporary_beside(const FilePath& path) {
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return path.native() + L".tmp-" + win32::wide(hex);
}

bool is_folder(const FilePath& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Creates `folder` and whatever folders above it are missing; the system's error code, or 0.
DWORD create_folders(const FilePath& folder) {
  if (folder.empty() || is_folder(folder)) return ERROR_SUCCESS;
  if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) return ERROR_ALREADY_EXISTS;
  FilePath parent = folder.parent_path();
  if (parent != folder) {
    if (DWORD code = create_folders(parent)) return code;
  }
  if (CreateDirectoryW(folder.c_str(), nullptr)) return ERROR_SUCCESS;
  DWORD code = GetLastError();
  // Made by someone else meanwhile.
  return code == ERROR_ALREADY_EXISTS && is_folder(folder) ? ERROR_SUCCESS : code;
}

Result<FilePath> absolute(const FilePath& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return failed(path, GetLastError());
    // Too short, the length asked for counts the terminating null.
    if (length >= full.size()) {
      full.resize(length);
      continue;
    }
    full.resize(length);
    return FilePath(std::move(full));
  }
}

}  // namespace

Result<> write_file_atomically(const FilePath& requested, std::string_view text) {
  // ReplaceFileW refuses some relative names (seen under Wine), so work with the absolute one.
  auto absolute_path = absolute(requested);
  if (!absolute_path) return absolute_path.error();
  const FilePath& path = *absolute_path;
  if (DWORD code = create_folders(path.parent_path())) return failed(path.parent_path(), code);
  DWORD attributes = GetFileAttributesW(path.c_str());
  bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // A file the operator marked read-only stays as it is; a folder is never replaced by a file
  // (Wine's ReplaceFileW would do it).
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) return failed(path, ERROR_ACCESS_DENIED);
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return failed(path, ERROR_ACCESS_DENIED);

  FilePath temp = temporary_beside(path);
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failed(temp, GetLastError());
  auto fail = [&](const FilePath& name, DWORD code) {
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

Result<std::string> read_regular_file(const FilePath& path, std::size_t limit) {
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

bool is_missing(const FilePath& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  DWORD code = GetLastError();
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// A lone surrogate becomes U+FFFD rather than failing the conversion.
std::string path_text(const FilePath& path) { return win32::utf8(path.native()); }

}  // namespace vantor::platform
