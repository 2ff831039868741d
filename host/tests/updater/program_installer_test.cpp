/*
 * Checks how an update is put in place, which differs by system. Elsewhere than on Windows,
 * install() swaps the program file and then calls the restart callback; on Windows it starts the
 * release as an installer and calls the same callback so that this program can end. Failures come
 * back as results whose text names the failed step, and the tests then look for leftovers and for
 * a restart that should not have happened. check_replaceable() is tested by itself, on paths
 * alone.
 */
#include "updater/program_installer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.hpp"

namespace vantor::updater {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// Why the tests of a release that replaces the program itself mean nothing on Windows.
[[maybe_unused]] constexpr const char* kInstallerReplaces =
    "on Windows the release is an installer, which replaces the program after it has ended";

TEST(ProgramInstaller, ReplacesTheProgramInOneStepThenRestartsIt) {
#ifdef _WIN32
  GTEST_SKIP() << kInstallerReplaces;
#else
  test::TempDir dir;
  fs::path target = dir / "vantor";
  test::write_file(target, "old program");
  ::chmod(target.c_str(), 0750);

  std::vector<platform::FilePath> restarted;
  // The callback returns a result because a restart can fail as well; this one reports success.
  ProgramInstaller installer(target, [&](const platform::FilePath& p) {
    // By the time the program restarts, the new one is fully in place.
    EXPECT_EQ(test::read_file(p), "new program");
    restarted.push_back(p);
    return Result<>();
  });
  ASSERT_TRUE(installer.install("new program").ok());

  EXPECT_EQ(restarted, std::vector<platform::FilePath>{target});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask leaves the permission bits without the file type: the replacement must keep the old
  // program's 0750.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"vantor"});
#endif
}

TEST(ProgramInstaller, AFailedStepLeavesTheProgramAndNoTemporaryFile) {
#ifdef _WIN32
  GTEST_SKIP() << kInstallerReplaces;
#else
  test::TempDir dir;
  // A directory in the program's place makes the final rename fail after the file was written.
  fs::create_directory(dir / "vantor");
  test::write_file(dir / "vantor" / "inside", "old");
  bool restarted = false;
  // Shared by both installers below, so the single check at the end covers both failures.
  auto restart = [&](const platform::FilePath&) {
    restarted = true;
    return Result<>();
  };
  ProgramInstaller blocked(dir / "vantor", restart);
  auto replaced = blocked.install("new program");
  ASSERT_FALSE(replaced.ok());
  // The prefix shows how far install() got: here it failed at the replacement, while the missing
  // program below already fails when it is inspected.
  EXPECT_THAT(replaced.error().text, StartsWith("could not replace "));
  EXPECT_EQ(test::read_file(dir / "vantor" / "inside"), "old");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"vantor"});

  ProgramInstaller missing(dir / "gone", restart);
  auto inspected = missing.install("new program");
  ASSERT_FALSE(inspected.ok());
  EXPECT_THAT(inspected.error().text, StartsWith("could not inspect "));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"vantor"});
  EXPECT_FALSE(restarted);
#endif
}

// The path is judged after resolving "..", so /usr/local/../bin counts as /usr/bin. /usr/local is
// exempt although it lies under /usr, and /usrlocal shows that whole folder names are compared,
// not a bare text prefix.
TEST(ProgramInstaller, ACopyFromTheSystemsPackagesIsNeverReplacedFromHere) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no package manager that installs programs under fixed folders";
#else
  // Even where its folder is writable (as it is for root), a copy the package manager installed is
  // updated by it alone; nothing is touched here, the paths need not exist.
  struct Case {
    std::string program;
    bool packaged;
  } cases[] = {
      {"/usr/bin/vantor", true},        {"/usr/lib/vantor/vantor", true}, {"/usr/local/../bin/vantor", true},
      {"/usr/local/bin/vantor", false}, {"/usrlocal/bin/vantor", false},
  };
  for (const auto& c : cases) {
    ProgramInstaller installer(c.program, [](const platform::FilePath&) { return Result<>(); });
    auto replaceable = installer.check_replaceable();
    if (c.packaged) {
      ASSERT_FALSE(replaceable.ok()) << c.program;
      EXPECT_EQ(replaceable.error().text, "cannot replace " + c.program +
                                              " (it belongs to the system's packages): this copy has to be updated "
                                              "from its package, with the system's package manager");
    } else {
      // These paths may still be refused for another reason, such as not existing on this machine,
      // so the test only rules out the packages message.
      EXPECT_THAT(replaceable.ok() ? "" : replaceable.error().text, Not(HasSubstr("system's packages"))) << c.program;
    }
  }
#endif
}

#ifdef _WIN32
TEST(ProgramInstaller, StartsTheInstallerFromTheTemporaryFolderThenEnds) {
  test::TempDir dir;
  fs::path target = dir / "vantor.exe";
  test::write_file(target, "old program");
  test::InstallersFolder installers;
  // Has to be a program that Windows can really start, since install() launches it.
  const std::string release = test::release_build("0.3.0");

  std::vector<platform::FilePath> restarted;
  ProgramInstaller installer(target, [&](const platform::FilePath& p) {
    // By the time this program ends, the installer runs.
    EXPECT_THAT(installers.installers(), testing::SizeIs(1));
    restarted.push_back(p);
    return Result<>();
  });
  ASSERT_TRUE(installer.install(release).ok());

  // The callback gets the program's own path, not the installer's, although the program is still
  // the old one at this point.
  EXPECT_EQ(restarted, std::vector<platform::FilePath>{target});
  EXPECT_TRUE(installers.wait_started());
  auto names = installers.installers();
  ASSERT_THAT(names, testing::ElementsAre(testing::Truly(test::is_installer_name)));
  // Compared inside EXPECT_TRUE so that a mismatch does not print the contents of both programs.
  EXPECT_TRUE(test::read_file(installers.path() / names[0]) == release);
  // install() itself leaves the program alone on Windows; replacing it is the installer's work
  // after this process has ended.
  EXPECT_EQ(test::read_file(target), "old program");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"vantor.exe"});
}

TEST(ProgramInstaller, AnInstallerThatDoesNotStartLeavesNothingBehind) {
  test::TempDir dir;
  test::InstallersFolder installers;
  bool restarted = false;
  ProgramInstaller installer(dir / "vantor.exe", [&](const platform::FilePath&) {
    restarted = true;
    return Result<>();
  });
  // This text can be written to a file but not started, so the failure comes after the installer
  // file exists. That file must be removed again, and the restart must not be called, or the
  // program would end with no installer running.
  auto installed = installer.install("not a program");
  ASSERT_FALSE(installed.ok());
  EXPECT_THAT(installed.error().text, StartsWith("could not start the installer "));
  EXPECT_FALSE(restarted);
  EXPECT_THAT(installers.installers(), testing::IsEmpty());
  EXPECT_FALSE(installers.started());
}
#endif

}  // namespace
}  // namespace vantor::updater
