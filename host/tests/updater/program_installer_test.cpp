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

TEST(ProgramInstaller, ReplacesTheProgramInOneStepThenRestartsIt) {
  test::TempDir dir;
  fs::path target = dir / "vantor";
  test::write_file(target, "old program");
  ::chmod(target.c_str(), 0750);

  std::vector<fs::path> restarted;
  ProgramInstaller installer(target, [&](const fs::path& p) {
    // By the time the program restarts, the new one is fully in place.
    EXPECT_EQ(test::read_file(p), "new program");
    restarted.push_back(p);
    return Result<>();
  });
  ASSERT_TRUE(installer.install("new program").ok());

  EXPECT_EQ(restarted, std::vector<fs::path>{target});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"vantor"});
}

TEST(ProgramInstaller, AFailedStepLeavesTheProgramAndNoTemporaryFile) {
  test::TempDir dir;
  // A directory in the program's place makes the final rename fail after the file was written.
  fs::create_directory(dir / "vantor");
  test::write_file(dir / "vantor" / "inside", "old");
  bool restarted = false;
  auto restart = [&](const fs::path&) {
    restarted = true;
    return Result<>();
  };
  ProgramInstaller blocked(dir / "vantor", restart);
  auto replaced = blocked.install("new program");
  ASSERT_FALSE(replaced.ok());
  EXPECT_THAT(replaced.error().text, StartsWith("could not replace "));
  EXPECT_EQ(test::read_file(dir / "vantor" / "inside"), "old");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"vantor"});

  ProgramInstaller missing(dir / "gone", restart);
  auto inspected = missing.install("new program");
  ASSERT_FALSE(inspected.ok());
  EXPECT_THAT(inspected.error().text, StartsWith("could not inspect "));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"vantor"});
  EXPECT_FALSE(restarted);
}

TEST(ProgramInstaller, ACopyFromTheSystemsPackagesIsNeverReplacedFromHere) {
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
    ProgramInstaller installer(c.program, [](const fs::path&) { return Result<>(); });
    auto replaceable = installer.check_replaceable();
    if (c.packaged) {
      ASSERT_FALSE(replaceable.ok()) << c.program;
      EXPECT_EQ(replaceable.error().text, "cannot replace " + c.program +
                                              " (it belongs to the system's packages): this copy has to be updated "
                                              "from its package, with the system's package manager");
    } else {
      EXPECT_THAT(replaceable.ok() ? "" : replaceable.error().text, Not(HasSubstr("system's packages"))) << c.program;
    }
  }
}

}  // namespace
}  // namespace vantor::updater
