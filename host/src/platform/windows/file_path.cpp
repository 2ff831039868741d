#include "platform/windows/file_path.hpp"

#include <utility>

#include "platform/windows/wide_text.hpp"

namespace vantor::platform {
namespace {

bool separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool drive(std::wstring_view name) {
  return name.size() >= 2 && name[1] == L':' &&
         ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'a' && name[0] <= L'z'));
}

// How much of `name` is its root, which no operation takes apart: a drive ("C:"), a long or device
// name's prefix with its drive ("\\?\C:"), a server ("\\server"); then the separators after it.
std::size_t root_length(std::wstring_view name) {
  std::size_t end = 0;
  if (drive(name)) {
    end = 2;
  } else if (name.size() >= 6 && separator(name[0]) && separator(name[1]) && (name[2] == L'?' || name[2] == L'.') &&
             separator(name[3]) && drive(name.substr(4))) {
    end = 6;
  } else if (name.size() >= 3 && separator(name[0]) && separator(name[1]) && !separator(name[2])) {
    end = 2;
    while (end < name.size() && !separator(name[end])) ++end;
  }
  while (end < name.size() && separator(name[end])) ++end;
  return end;
}

}  // namespace

FilePath FilePath::parent_path() const {
  std::size_t root = root_length(native_);
  std::size_t end = native_.size();
  if (end <= root) return *this;
  while (end > root && !separator(native_[end - 1])) --end;
  while (end > root && separator(native_[end - 1])) --end;
  return native_.substr(0, end);
}

FilePath FilePath::filename() const {
  std::size_t root = root_length(native_);
  std::size_t start = native_.size();
  while (start > root && !separator(native_[start - 1])) --start;
  return native_.substr(start);
}

FilePath& FilePath::operator/=(std::wstring_view name) {
  if (!native_.empty() && !separator(native_.back()) && !(native_.size() == 2 && drive(native_))) native_ += L'\\';
  native_ += name;
  return *this;
}

FilePath& FilePath::operator/=(std::string_view utf8_name) { return *this /= win32::wide(utf8_name); }

}  // namespace vantor::platform
