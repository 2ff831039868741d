#pragma once
// A file's name on Windows: the UTF-16 text the system's calls take, with the few operations on it
// the host needs, spelled as std::filesystem::path spells them. Not std::filesystem::path itself:
// on Windows its code converts narrow text through the C++ locale, so linking it takes the
// library's whole locale and stream machinery into the program, two thirds of a megabyte.

#include <compare>
#include <filesystem>
#include <string>
#include <string_view>

namespace vantor::platform {

class FilePath {
 public:
  FilePath() = default;
  FilePath(std::wstring native) : native_(std::move(native)) {}
  FilePath(const wchar_t* native) : native_(native) {}
  // Tests and tools name their files with std::filesystem.
  FilePath(const std::filesystem::path& path) : native_(path.native()) {}

  const std::wstring& native() const { return native_; }
  const wchar_t* c_str() const { return native_.c_str(); }
  bool empty() const { return native_.empty(); }

  // Without the last name and the separators before it; a root ("C:\", "\\server\share\") is its
  // own parent, and a bare name has none (empty).
  FilePath parent_path() const;
  // The last name; empty for a root or a name ending in a separator.
  FilePath filename() const;

  // `name` after a separator, unless the path is empty, a bare drive ("C:") or ends in one.
  FilePath& operator/=(std::wstring_view name);
  FilePath& operator/=(std::string_view utf8_name);
  friend FilePath operator/(FilePath path, std::wstring_view name) { return path /= name; }
  friend FilePath operator/(FilePath path, std::string_view utf8_name) { return path /= utf8_name; }

  friend bool operator==(const FilePath&, const FilePath&) = default;
  friend std::strong_ordering operator<=>(const FilePath&, const FilePath&) = default;

 private:
  std::wstring native_;
};

}  // namespace vantor::platform
