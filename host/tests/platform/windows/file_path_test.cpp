// File names on Windows, taken apart and put together as std::filesystem does it.
#include "platform/windows/file_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.hpp"

namespace vantor::platform {
namespace {

// Both overloads go through path_text and give a std::string, so the two path types can be
// compared and printed as the same kind of text.
std::string text(const FilePath& path) { return path_text(path); }
std::string text(const std::filesystem::path& path) { return path_text(path.native()); }

TEST(FilePath, ParentAndNameAreThoseOfStdFilesystem) {
  const wchar_t* names[] = {
      L"C:\\Users\\op\\settings.json",
      L"C:/Users/op/settings.json",
      L"C:\\Users\\op\\",
      L"C:\\Users\\\\op",
      L"C:\\Users",
      L"C:\\",
      L"C:",
      L"C:settings.json",
      L"\\\\server\\share\\folder\\file",
      L"\\folder\\file",
      L"\\",
      L"folder\\file",
      L"settings.json",
      L"",
      L"C:\\设置\\ü.json",
  };
  // The expected parts are worked out by std::filesystem at run time, so a new name needs only its
  // line in the list.
  for (const wchar_t* name : names) {
    std::filesystem::path expected(name);
    FilePath path(name);
    SCOPED_TRACE(text(path));
    EXPECT_EQ(text(path.parent_path()), text(expected.parent_path()));
    EXPECT_EQ(text(path.filename()), text(expected.filename()));
  }
}

// Unlike std::filesystem, the drive of a long name ("\\?\C:") is part of its root, so that
// walking up a long name stops at the drive.
TEST(FilePath, TheDriveOfALongNameIsItsRoot) {
  struct Case {
    const wchar_t* name;
    const wchar_t* parent;
    const wchar_t* filename;
  } cases[] = {
      {L"\\\\?\\C:\\Users\\op", L"\\\\?\\C:\\Users", L"op"},
      {L"\\\\?\\C:\\Users", L"\\\\?\\C:\\", L"Users"},
      {L"\\\\?\\C:\\", L"\\\\?\\C:\\", L""},
      {L"\\\\.\\C:\\Users", L"\\\\.\\C:\\", L"Users"},
  };
  for (const auto& c : cases) {
    FilePath path(c.name);
    SCOPED_TRACE(text(path));
    EXPECT_EQ(path.parent_path(), FilePath(c.parent));
    EXPECT_EQ(path.filename(), FilePath(c.filename));
  }
}

TEST(FilePath, AppendingPutsOneSeparatorAndTakesUtf8) {
  struct Case {
    const wchar_t* folder;
    const char* name;  // UTF-8
    const wchar_t* joined;
  } cases[] = {
      {L"C:\\Users\\op", "settings.json", L"C:\\Users\\op\\settings.json"},
      {L"C:\\Users\\op\\", "settings.json", L"C:\\Users\\op\\settings.json"},
      {L"C:\\Users\\op/", "settings.json", L"C:\\Users\\op/settings.json"},
      {L"C:", "settings.json", L"C:settings.json"},
      {L"", "settings.json", L"settings.json"},
      {L"C:\\", "设置 ü.json", L"C:\\设置 ü.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FilePath(c.folder) / std::string(c.name), FilePath(c.joined));
    // Only the wide file name is borrowed from the joined text, because std::filesystem would read
    // the narrow UTF-8 name in the code page. For the folder C: this appends settings.json and
    // gives C:settings.json, without a separator, since that name is relative to the drive's
    // current folder.
    std::filesystem::path expected = std::filesystem::path(c.folder) / std::filesystem::path(c.joined).filename();
    EXPECT_EQ(text(FilePath(c.folder) / std::string(c.name)), text(expected));
  }
}

}  // namespace
}  // namespace vantor::platform
