/*
 * Exercises the settings store together with load_server_url and save_server_url on real files. A
 * test lays out a file, makes a fresh StoreService, loads or saves through it, and then looks at
 * the file again. The store reads its file once and works from memory after that, so the order of
 * writing, loading and saving decides each result. The cases cover unusable content, files that
 * must not be read, failing saves, and what a save has to preserve: other keys, permissions and
 * links.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "state/server_url.hpp"
#include "state/server_url_settings.hpp"
#include "state/store_service.hpp"
#include "support/failure_text.hpp"
#include "support/odd_targets.hpp"
#include "support/settings_folder.hpp"

namespace vantor::state {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;
using testing_support::failure_text;

class SettingsFile : public testing_support::SettingsFolder {
 protected:
  // Each call gives a store with nothing loaded yet, as after a program start. The folder is
  // copied into the resolver, which therefore does not depend on the fixture.
  StoreService service() const {
    return StoreService([d = folder()] { return Result<platform::FilePath>(d); });
  }
};

TEST_F(SettingsFile, UnusableContentLoadsTheDefaultAndLeavesTheFile) {
  const std::string kDefault(DEFAULT_SERVER_URL);
  struct Case {
    const char* content;
    std::string expected;
  } cases[] = {
      {nullptr, kDefault},
      {"not json {", kDefault},
      {"[1, 2]", kDefault},
      {"{\"server_url\": 42}", kDefault},
      {"{\"other\": true}", kDefault},
      {"{\"server_url\": \"ftp://x\"}", kDefault},
      {"{\"server_url\": \"  http://10.0.0.5:9000/ \"}", "http://10.0.0.5:9000"},
  };
  for (const auto& c : cases) {
    // Clears the file of the case before; otherwise the first kind of case, with no file, could
    // find one.
    fs::remove_all(dir_);
    if (c.content) write(c.content);
    auto stores = service();
    EXPECT_EQ(load_server_url(stores), c.expected) << (c.content ? c.content : "(no file)");
    EXPECT_EQ(fs::exists(file()), c.content != nullptr) << "loading never writes";
  }
}

TEST_F(SettingsFile, OddFilesAreNotReadAndStayAsTheyWere) {
  // The store reads at most 1 MiB; a file of exactly that size is still an ordinary one.
  constexpr std::size_t kLimit = 1 << 20;
  const std::string kDefault(DEFAULT_SERVER_URL);
  const std::string head = "{\"server_url\": \"https://a.example\", \"pad\": \"";
  // Pads the JSON to an exact size; the 2 is for the closing quote and brace. The head has 44
  // characters, so for 1 MiB the padding is 1048576 - 44 - 2 = 1048530 letters.
  auto padded = [&](std::size_t size) { return head + std::string(size - head.size() - 2, 'x') + "\"}"; };
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string expected;
    const char* reason;                    // what stderr says, or nullptr when the file is read
    const char* not_on_windows = nullptr;  // why Windows cannot lay it out
  } cases[] = {
      {"a FIFO", [&] { ASSERT_TRUE(testing_support::make_fifo(file())); }, kDefault, "not a regular file",
       testing_support::kNoFifosOnWindows},
      {"a link to an endless device", [&] { fs::create_symlink("/dev/zero", file()); }, kDefault, "not a regular file",
       testing_support::kNoLinksOnWindows},
      {"a folder", [&] { fs::create_directory(file()); }, kDefault, "not a regular file"},
      {"a file one byte over the limit", [&] { write(padded(kLimit + 1)); }, kDefault, "larger than"},
      {"a file of exactly the limit", [&] { write(padded(kLimit)); }, "https://a.example", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    // Passes over this one case and goes on with the table, where GTEST_SKIP would end the whole
    // test.
    if (c.not_on_windows) {
      std::cout << "(skipped: " << c.name << ": " << c.not_on_windows << ")\n";
      continue;
    }
#endif
    fs::remove_all(dir_);
    fs::create_directories(folder());
    c.prepare();
    // symlink_status does not follow a link, so a link that was replaced by an ordinary file would
    // be noticed.
    auto before = fs::symlink_status(file()).type();
    // Only a regular file has a size to compare. For the others it stays 0, which turns off the
    // size check below.
    auto size = fs::is_regular_file(file()) ? fs::file_size(file()) : 0;
    ::testing::internal::CaptureStderr();
    {
      // The block ends the store before the captured text is fetched, so messages from its
      // destruction are included as well.
      auto stores = service();
      EXPECT_EQ(load_server_url(stores), c.expected);
      stores.save_all();
    }
    std::string said = ::testing::internal::GetCapturedStderr();
    if (c.reason) {
      EXPECT_THAT(said, ::testing::HasSubstr(file().string()));
      EXPECT_THAT(said, ::testing::HasSubstr(c.reason));
      EXPECT_EQ(fs::symlink_status(file()).type(), before) << "the exit save leaves an unread file alone";
      if (size) {
        EXPECT_EQ(fs::file_size(file()), size);
      }
    } else {
      // A file of exactly the limit must be read without any complaint.
      EXPECT_EQ(said, "");
    }
  }
}

TEST_F(SettingsFile, FirstRunLeavesAnEmptyObjectAtExit) {
  auto stores = service();
  load_server_url(stores);
  // The default address is served but not written: the file holds an empty object, so a later
  // change of the default still reaches this user.
  stores.save_all();
  EXPECT_EQ(read(), "{}");
}

TEST_F(SettingsFile, CorruptFileIsReplacedByAValidObjectAtExit) {
  write("{{{");
  auto stores = service();
  load_server_url(stores);
  // Broken JSON in an ordinary file was read, so the exit save may replace it. That differs from
  // the odd files above, which were never read and stay untouched.
  stores.save_all();
  EXPECT_EQ(read(), "{}");
}

TEST_F(SettingsFile, SaveKeepsOtherKeysInPrettyFormWithoutFinalNewline) {
  write("{\"theme\": {\"a\": 1}, \"server_url\": 7}");
  auto stores = service();
  EXPECT_EQ(load_server_url(stores), DEFAULT_SERVER_URL);
  EXPECT_EQ(failure_text(save_server_url(stores, "https://b.example")), "");
  // theme stays ahead of server_url although it sorts after it, so the file's own key order is
  // kept. The mistyped 7 is replaced in its place.
  EXPECT_EQ(read(), "{\n  \"theme\": {\n    \"a\": 1\n  },\n  \"server_url\": \"https://b.example\"\n}");
}

TEST_F(SettingsFile, LoadedOnceSoHandEditsAreOverwritten) {
  write("{\"server_url\": \"https://a.example\"}");
  auto stores = service();
  EXPECT_EQ(load_server_url(stores), "https://a.example");
  // This edit comes after the first load, so the store does not see it. The save writes back what
  // is in memory, and the added x is lost with the edit.
  write("{\"server_url\": \"https://edited.example\", \"x\": 1}");
  EXPECT_EQ(load_server_url(stores), "https://a.example");
  stores.save_all();
  EXPECT_EQ(read(), "{\n  \"server_url\": \"https://a.example\"\n}");
}

TEST_F(SettingsFile, ReadOnlyFileRefusesTheSaveButKeepsTheValueInMemory) {
  write("{}");
  fs::permissions(file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto stores = service();
  EXPECT_THAT(failure_text(save_server_url(stores, "https://b.example")), StartsWith("保存 store 失败: "));
  EXPECT_EQ(read(), "{}");
  // The save failed on disk, yet the same store goes on serving the new address. Only a new store
  // would read the old file again.
  EXPECT_EQ(load_server_url(stores), "https://b.example");
}

TEST_F(SettingsFile, FolderThatCannotBeCreatedFailsTheSave) {
  fs::create_directories(dir_);
  // An ordinary file takes the folder's name, so the folder cannot be made. Its parent has to
  // exist first, or this file could not be written.
  std::ofstream(folder()) << "a file where the folder should be";
  auto stores = service();
  EXPECT_THAT(failure_text(save_server_url(stores, "https://b.example")), StartsWith("保存 store 失败: "));
}

TEST_F(SettingsFile, UnknownFolderFailsToOpen) {
  StoreService stores([]() -> Result<platform::FilePath> { return Error{"no home"}; });
  // Loading hides the missing folder behind the default address, while saving reports it with the
  // resolver's own text at the end.
  EXPECT_EQ(load_server_url(stores), DEFAULT_SERVER_URL);
  EXPECT_EQ(failure_text(save_server_url(stores, "https://b.example")), "打开 store 失败: no home");
}

TEST_F(SettingsFile, WriteLeavesNoTemporaryFilesBehind) {
  auto stores = service();
  // The first save creates the file and the next two replace it, so both ways of writing are
  // checked for leftovers.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(failure_text(save_server_url(stores, "https://b.example")), "");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file().parent_path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsFile, SaveKeepsThePermissionBitsOfTheFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows files have no permission bits; the attributes a save keeps are tested with the "
                  "system's own pieces";
#endif
  // The second mode adds reading for the group. A save that put a new owner-only file in place
  // would pass the first mode and fail this one.
  for (auto mode : {fs::perms::owner_read | fs::perms::owner_write,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
    write("{}");
    fs::permissions(file(), mode);
    auto stores = service();
    ASSERT_EQ(failure_text(save_server_url(stores, "https://b.example")), "");
    EXPECT_EQ(fs::status(file()).permissions(), mode);
    EXPECT_EQ(read(), "{\n  \"server_url\": \"https://b.example\"\n}");
  }
}

TEST_F(SettingsFile, OddTargetsAreWrittenThroughOrRefused) {
  testing_support::expect_odd_targets_handled(file(), dir_ / "aside", [&](const std::string& address) {
    // A new store for each target keeps content loaded from one target from reaching the next.
    auto stores = service();
    return failure_text(save_server_url(stores, address));
  });
}

TEST_F(SettingsFile, SaveWritesThroughASymlinkedFile) {
#ifdef _WIN32
  GTEST_SKIP() << "making a symbolic link on Windows takes a privilege an operator's account does not have";
#endif
  // The operator keeps the real file elsewhere (for example in a synced folder) and links it in.
  fs::path real = dir_ / "elsewhere" / "vantor-settings.json";
  fs::create_directories(real.parent_path());
  std::ofstream(real) << "{\"theme\": 1}";
  fs::create_directories(folder());
  // The link's target is relative and counts from the folder that holds the link, not from the
  // current folder. A save has to resolve it that way to find the real file.
  fs::create_symlink(fs::path("..") / "elsewhere" / "vantor-settings.json", file());

  auto stores = service();
  ASSERT_EQ(failure_text(save_server_url(stores, "https://b.example")), "");
  // Moving a new file onto the link's own name would turn the link into an ordinary file and leave
  // the real one out of date.
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(read(), "{\n  \"theme\": 1,\n  \"server_url\": \"https://b.example\"\n}");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(real.parent_path())) left.push_back(entry.path().filename().string());
  // Any temporary file made next to the real file must be gone as well.
  EXPECT_EQ(left, std::vector<std::string>{"vantor-settings.json"});
}

}  // namespace
}  // namespace vantor::state
