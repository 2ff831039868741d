/*
 * Runs the Linux installer against files in a temporary folder and checks what is left on disk.
 * The restart callback is handed over at construction and called from install(), so a recording
 * lambda shows whether and when a restart was asked for. Failures arrive as exceptions, and after
 * each one the folder must hold the same single entry as before.
 */
#include "updater/installer_linux.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.hpp"

namespace vantor::updater {
namespace {

namespace fs = std::filesystem;

// Directory order is unspecified, so comparing the result with a list is reliable here because one
// name is expected.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST(ExecutableInstaller, ReplacesTheProgramInOneStepThenRestartsIt) {
  test::TempDir dir;
  fs::path target = dir / "vantor";
  test::write_file(target, "old program");
  ::chmod(target.c_str(), 0750);

  std::vector<fs::path> restarted;
  ExecutableInstaller installer(target, [&](const fs::path& p) {
    // By the time the program restarts, the new one is fully in place.
    EXPECT_EQ(test::read_file(p), "new program");
    restarted.push_back(p);
  });
  installer.install("new program");

  EXPECT_EQ(restarted, std::vector<fs::path>{target});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions: the new file must take over the
  // 0750 set on the old one.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"vantor"});
}

TEST(ExecutableInstaller, AFailedStepLeavesTheProgramAndNoTemporaryFile) {
  test::TempDir dir;
  // A directory in the program's place makes the final rename fail after the file was written.
  fs::create_directory(dir / "vantor");
  test::write_file(dir / "vantor" / "inside", "old");
  bool restarted = false;
  ExecutableInstaller blocked(dir / "vantor", [&](const fs::path&) { restarted = true; });
  EXPECT_THROW(blocked.install("new program"), std::runtime_error);
  EXPECT_EQ(test::read_file(dir / "vantor" / "inside"), "old");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"vantor"});

  // Nothing exists at this path, so install() must throw rather than create a program there. Both
  // installers share the flag, so the last check covers both.
  ExecutableInstaller missing(dir / "gone", [&](const fs::path&) { restarted = true; });
  EXPECT_THROW(missing.install("new program"), std::runtime_error);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"vantor"});
  EXPECT_FALSE(restarted);
}

}  // namespace
}  // namespace vantor::updater
