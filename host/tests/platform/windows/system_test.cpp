// Windows' own pieces of the platform layer, on the system itself (under Wine here).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// The bytes are copied into a u8string because a path built from plain char text is read in the
// code page on Windows, which would garble names such as 设置.
fs::path from_utf8(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

// Reads in binary mode so that line ends arrive unchanged. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A directory iterator promises no order, so the names are sorted before they are compared with a
// list.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test an empty folder of its own under the temporary directory. The process id and the
// test's name are part of the folder's name, so test programs running at the same time do not meet
// in it.
class AtomicWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vantor-files-" + std::to_string(GetCurrentProcessId()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // A read-only file can refuse to be deleted, and some tests leave such attributes behind, so
    // they are reset before the folder is removed.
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
    // The cases reuse the name settings.json. Without a fresh folder the file of one case would be
    // there for the next, and a case meant to start with no file would replace one instead.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::path file = dir_ / from_utf8(c.file);
    if (c.before) std::ofstream(file, std::ios::binary) << c.before;
    auto written = write_file_atomically(file, c.content);
    ASSERT_TRUE(written) << written.error().text;
    EXPECT_EQ(read(file), c.content);
    // The written file must be alone in its folder, so a temporary file left beside it fails the
    // case. For the nested name the folder looked at is the newly created sub/folder.
    EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{file.filename().string()});
  }
}

// Each folder is created on its own, the long name's prefix and drive left as they are.
TEST_F(AtomicWrite, CreatesTheMissingFoldersOfANameBeyondTheOldLengthLimit) {
  const fs::path top = L"\\\\?\\" + dir_.native();
  fs::path file = top;
  // Six folders of 60 letters, each with its separator, add 6 * 61 = 366 characters, so the name
  // passes MAX_PATH (260) wherever the temporary directory is.
  for (wchar_t letter : std::wstring(L"abcdef")) file /= std::wstring(60, letter);
  file /= L"settings.json";
  ASSERT_GT(file.native().size(), std::size_t{MAX_PATH});
  auto written = write_file_atomically(file, "{}");
  ASSERT_TRUE(written) << written.error().text;
  EXPECT_EQ(read(file), "{}");
  // The folders go here: past the limit, only a long name reaches them.
  EXPECT_TRUE(DeleteFileW(file.c_str()));
  // Goes from the innermost folder outwards because RemoveDirectoryW takes only an empty folder.
  // It stops before top, which TearDown removes by its short name.
  for (fs::path folder = file.parent_path(); folder != top; folder = folder.parent_path())
    EXPECT_TRUE(RemoveDirectoryW(folder.c_str())) << folder.string();
}

// A probe under Wine saw ReplaceFileW refuse relative names.
TEST_F(AtomicWrite, ReplacesAFileNamedRelatively) {
  std::ofstream(dir_ / "settings.json") << "old";
  fs::path before = fs::current_path();
  fs::current_path(dir_);
  auto written = write_file_atomically(L"settings.json", "new");
  // The current folder belongs to the whole process. It is put back before the assertion, which
  // may leave the test early, since TearDown could not remove a folder that is still the current
  // one.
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
  // Only the hidden bit is tested, since the system may set others, such as the archive bit, on
  // its own.
  EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(AtomicWrite, AReadOnlyFileRefusesTheWriteAndKeepsItsContent) {
  fs::path file = dir_ / "settings.json";
  std::ofstream(file) << "old";
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  auto written = write_file_atomically(file, "new");
  ASSERT_FALSE(written);
  // A search with rfind from position 0 matches only at the start, so the error must begin with
  // the file's name and a colon.
  EXPECT_EQ(written.error().text.rfind(file.string() + ": ", 0), 0u) << written.error().text;
  EXPECT_EQ(read(file), "old");
  // The refused write must also clear away whatever it had put beside the file.
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"settings.json"});
}

TEST_F(AtomicWrite, AFolderWhereTheFileShouldBeFailsWithItsName) {
  // A folder takes the file's name, so there is nothing the write could replace. It has to fail
  // and leave the folder in place.
  fs::create_directories(dir_ / "settings.json");
  auto written = write_file_atomically(dir_ / "settings.json", "new");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().text.find("settings.json"), std::string::npos) << written.error().text;
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"settings.json"});
}

// Borrows the temporary folder and its clean-up, and runs under a suite name of its own.
class ReadRegularFile : public AtomicWrite {};

TEST_F(ReadRegularFile, ReadsOrdinaryFilesWithinTheLimitAndRefusesTheRest) {
  constexpr std::size_t kLimit = 1000;
  std::ofstream(dir_ / "empty.json", std::ios::binary) << "";
  // The limit is inclusive: 1000 bytes are read and 1001 are refused.
  std::ofstream(dir_ / "limit.json", std::ios::binary) << std::string(kLimit, 'x');
  std::ofstream(dir_ / "over.json", std::ios::binary) << std::string(kLimit + 1, 'x');
  std::ofstream(dir_ / from_utf8("设置.json"), std::ios::binary) << "{}";
  fs::create_directories(dir_ / "folder.json");
  // A pipe answers an open but has no end to read to.
  std::wstring pipe = L"\\\\.\\pipe\\vantor-read-" + std::to_wstring(GetCurrentProcessId());
  // The server end has to stay open through the whole table, or the pipe's name would be missing
  // instead of being an odd file. Nothing is written to it, so a reader that did not check the
  // file's type could wait forever.
  HANDLE server = CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  struct Case {
    fs::path path;
    const char* content;  // nullptr: refused
    const char* reason;   // what the refusal says after the file's name
  } cases[] = {
      {dir_ / "empty.json", "", nullptr},
      {dir_ / "limit.json", nullptr, nullptr},
      {dir_ / from_utf8("设置.json"), "{}", nullptr},
      {dir_ / "over.json", nullptr, "larger than 1000 bytes"},
      {dir_ / "folder.json", nullptr, "not a regular file"},
      {dir_ / "missing.json", nullptr, ""},
      {L"NUL", nullptr, "not a regular file"},
      {pipe, nullptr, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto content = read_regular_file(c.path, kLimit);
    // The reason decides what is expected. Without one the file must be read, and a null content
    // then stands for the kLimit letters of limit.json. An empty reason, as for missing.json, asks
    // only for the file's name and a colon, because the rest is the system's wording.
    if (!c.reason) {
      ASSERT_TRUE(content) << content.error().text;
      EXPECT_EQ(*content, c.content ? std::string(c.content) : std::string(kLimit, 'x'));
      continue;
    }
    ASSERT_FALSE(content);
    EXPECT_EQ(content.error().text.rfind(c.path.string() + ": " + c.reason, 0), 0u) << content.error().text;
  }
  CloseHandle(server);
}

TEST(AppData, IsTheApplicationsFolderInTheRoamingApplicationData) {
  auto found = app_data_dir();
  ASSERT_TRUE(found) << found.error().text;
  fs::path folder = found->native();
  EXPECT_TRUE(folder.is_absolute());
  EXPECT_EQ(folder.filename().string(), "com.tarnix.vantor");
  EXPECT_EQ(folder.parent_path().filename().string(), "Roaming");
}

TEST(LargeStack, TheWorkGetsTheStackItAskedFor) {
  // Far beyond the 1 MiB a thread gets by default: without the requested reservation this
  // overflows the stack and ends the program.
  std::size_t used = 0;
  // 64 MiB are asked for and the buffer takes 48, which leaves 16 MiB for the frames around it.
  // The result is read as soon as the call returns, so run_with_stack must wait until the work is
  // done.
  auto ran = run_with_stack(64 << 20, [&] {
    // The writes to a volatile buffer cannot be optimised away, so both ends of the 48 MiB are
    // really touched.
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
  EXPECT_TRUE(fs::path(program->native()).is_absolute());
  // This is the file name of the test program itself, so renaming the program means changing this
  // line too.
  EXPECT_EQ(path_text(program->filename()), "windows_system_tests.exe");
}

// Takes the running test program as a valid release and spoils one header field at a time, so each
// refusal comes from that one change.
TEST(Release, OnlyAnX86_64ExecutableIsInstalled) {
  auto program = running_program();
  ASSERT_TRUE(program) << program.error().text;
  const std::string exe = read(program->native());
  ASSERT_GT(exe.size(), 0x400u);
  std::uint32_t nt = 0;
  // The four bytes at 0x3c of the DOS header hold the offset of the PE header.
  std::memcpy(&nt, exe.data() + 0x3c, sizeof nt);
  // A four-byte signature comes first, then the 20-byte file header: machine at its start (4), the
  // optional header's size at 20 and the characteristics at 22. The optional header begins at 24
  // with its magic number.
  const std::size_t machine = nt + 4, characteristics = nt + 22, magic = nt + 24;
  // Returns a copy of the program with two bytes overwritten, so the cases do not affect each
  // other.
  auto with = [&](std::size_t offset, std::uint16_t value) {
    std::string changed = exe;
    std::memcpy(changed.data() + offset, &value, sizeof value);
    return changed;
  };
  std::uint16_t flags = 0;
  std::memcpy(&flags, exe.data() + characteristics, sizeof flags);
  std::string far_header = exe;
  // Eight bytes before the end the offset itself is still inside the file, but the headers it
  // leads to run past it. A check of the offset alone would let this through.
  std::uint32_t beyond = static_cast<std::uint32_t>(exe.size()) - 8;
  std::memcpy(far_header.data() + 0x3c, &beyond, sizeof beyond);
  std::string huge_offset = exe;
  // As a signed number this is -16. In 32-bit arithmetic adding 24 wraps round to 8, which looks
  // like a valid position, so the bounds check has to survive both readings.
  std::uint32_t negative = 0xfffffff0u;
  std::memcpy(huge_offset.data() + 0x3c, &negative, sizeof negative);
  struct Case {
    const char* name;
    std::string release;
    bool installed;
  } cases[] = {
      {"this test program, a PE32+ executable for x86-64", exe, true},
      {"a DLL", with(characteristics, flags | IMAGE_FILE_DLL), false},
      {"an object file, not an executable image", with(characteristics, flags & ~IMAGE_FILE_EXECUTABLE_IMAGE), false},
      {"a 32-bit PE", with(magic, IMAGE_NT_OPTIONAL_HDR32_MAGIC), false},
      {"a PE for ARM64", with(machine, IMAGE_FILE_MACHINE_ARM64), false},
      {"an optional header cut short", with(nt + 20, 8), false},
      {"an ELF executable",
       std::string("\x7f"
                   "ELF\x02\x01\x01") +
           std::string(120, '\0'),
       false},
      {"the headers cut off", exe.substr(0, nt + 30), false},
      {"the PE header's offset past the end", far_header, false},
      {"the PE header's offset negative as a signed number", huge_offset, false},
      {"only the DOS header's start", exe.substr(0, 2), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto checked = check_release_file(c.release);
    EXPECT_EQ(bool(checked), c.installed);
    if (!checked) {
      // Each refusal gives the same text, whichever header field is wrong.
      EXPECT_EQ(checked.error().text, "the release file is not an x86-64 executable for Windows");
    }
  }
}

}  // namespace
}  // namespace vantor::platform
