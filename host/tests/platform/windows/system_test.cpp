// Windows' own pieces of the platform layer, on the system itself (under Wine here).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/app_data.hpp"
#include "platform/files.hpp"
#include "platform/large_stack.hpp"
#include "platform/self_update.hpp"

namespace vantor::platform {
namespace {

namespace fs = std::filesystem;

fs::path from_utf8(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vantor-files-" + std::to_string(GetCurrentProcessId()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(AtomicWrite, WritesNewAndExistingFilesWholeAndLeavesNothingElse) {
  struct Case {
    const char* name;
    const char* file;    // UTF-8, inside the test's folder
    const char* before;  // nullptr: no file yet
    std::string content;
  } cases[] = {
      {"a new file", "settings.json", nullptr, "{}"},
      {"a longer file replaced by a shorter one", "settings.json", "0123456789", "ab"},
      {"an empty content", "settings.json", "x", ""},
      {"a name outside the code page", "设置 ü.json", "old", "新"},
      {"a missing folder is created", "sub/folder/settings.json", nullptr, "{}"},
      {"four megabytes", "big.json", "old", std::string(4 << 20, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::path file = dir_ / from_utf8(c.file);
    if (c.before) std::ofstream(file, std::ios::binary) << c.before;
    auto written = write_file_atomically(file, c.content);
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_EQ(read(file), c.content);
    EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{file.filename().string()});
  }
}

// A probe under Wine saw ReplaceFileW refuse relative names.
TEST_F(AtomicWrite, ReplacesAFileNamedRelatively) {
  std::ofstream(dir_ / "settings.json") << "old";
  fs::path before = fs::current_path();
  fs::current_path(dir_);
  auto written = write_file_atomically("settings.json", "new");
  fs::current_path(before);
  ASSERT_TRUE(written) << written.error().text;
  EXPECT_EQ(read(dir_ / "settings.json"), "new");
}

TEST_F(AtomicWrite, KeepsTheAttributesOfTheReplacedFile) {
  fs::path file = dir_ / "settings.json";
  std::ofstream(file) << "old";
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(write_file_atomically(file, "new"));
  EXPECT_EQ(read(file), "new");
  EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(AtomicWrite, AReadOnlyFileRefusesTheWriteAndKeepsItsContent) {
  fs::path file = dir_ / "settings.json";
  std::ofstream(file) << "old";
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  auto written = write_file_atomically(file, "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text.rfind(file.string() + ": ", 0), 0u) << written.error().text;
  EXPECT_EQ(read(file), "old");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"settings.json"});
}

TEST_F(AtomicWrite, AFolderWhereTheFileShouldBeFailsWithItsName) {
  fs::create_directories(dir_ / "settings.json");
  auto written = write_file_atomically(dir_ / "settings.json", "new");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().text.find("settings.json"), std::string::npos) << written.error().text;
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"settings.json"});
}

TEST(AppData, IsTheApplicationsFolderInTheRoamingApplicationData) {
  auto folder = app_data_dir();
  ASSERT_TRUE(folder) << folder.error().text;
  EXPECT_TRUE(folder->is_absolute());
  EXPECT_EQ(folder->filename().string(), "com.tarnix.vantor");
  EXPECT_EQ(folder->parent_path().filename().string(), "Roaming");
}

TEST(LargeStack, TheWorkGetsTheStackItAskedFor) {
  // Far beyond the 1 MiB a thread gets by default: without the requested reservation this
  // overflows the stack and ends the program.
  std::size_t used = 0;
  auto ran = run_with_stack(64 << 20, [&] {
    volatile char buffer[48 << 20];
    buffer[0] = 1;
    buffer[sizeof buffer - 1] = 2;
    used = sizeof buffer;
  });
  ASSERT_TRUE(ran) << ran.error().text;
  EXPECT_EQ(used, std::size_t{48} << 20);
}

TEST(Release, TheManifestKeyAndTheRunningProgramAreWindowsOnes) {
  EXPECT_EQ(release_target(), "windows-x86_64");
  auto program = running_program();
  ASSERT_TRUE(program) << program.error().text;
  EXPECT_TRUE(program->is_absolute());
  EXPECT_EQ(program->filename().string(), "windows_system_tests.exe");
}

}  // namespace
}  // namespace vantor::platform
