#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.hpp"

namespace vantor::updater {
namespace {

namespace fs = std::filesystem;

// The probe (a stand-in for the product) updates itself from `server`, which offers `release`.
class SelfUpdate : public testing::Test {
 protected:
  void offer(const std::string& release) {
    server.set_file(release);
    server.set_manifest(200, R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":")" + server.file_url() +
                                 R"(","signature":")" + test::base64(test::our_key().sign(release)) + "\"}}}");
  }

  // Runs the probe installed at `program` with `arguments`; `prefix` goes before the program. The
  // release stub it may become writes its arguments to `restarted`.
  int run_probe(const fs::path& program, const std::string& arguments, const std::string& prefix = "") {
    std::string command = "VANTOR_STUB_ARGS='" + restarted.string() + "' VANTOR_PROBE_ENDPOINT='" +
                          server.manifest_url() + "' VANTOR_PROBE_PUBKEY='" + test::our_key().public_key() +
                          "' VANTOR_PROBE_CA='" + test::tls_files().ca_cert.string() + "' " + prefix + "'" +
                          program.string() + "' " + arguments;
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status);
  }

  test::TempDir dir;
  fs::path restarted = dir / "restarted.txt";
  test::UpdateServer server;
};

// The whole path a running program takes: check, download, verify, replace its own file, exec.
TEST_F(SelfUpdate, RunningProgramReplacesItselfAndStartsAgainWithItsArguments) {
  fs::path program = dir / "vantor";
  fs::copy_file(VANTOR_SELF_UPDATE_PROBE, program);
  std::string release = test::release_build("0.3.0");
  offer(release);

  EXPECT_EQ(run_probe(program, "--flag 'two words'"), 42);
  EXPECT_EQ(test::read_file(restarted), "--flag\ntwo words\n");
  EXPECT_EQ(test::read_file(program), release);
}

// A copy in a folder its user may not write (as a packaged one in /usr/bin) says where its update
// has to come from, before downloading anything, and stays as it was.
TEST_F(SelfUpdate, ProgramThatCannotReplaceItsFileRefusesBeforeDownloading) {
  fs::path folder = dir / "bin", program = folder / "vantor", errors = dir / "errors.txt";
  fs::create_directory(folder);
  fs::copy_file(VANTOR_SELF_UPDATE_PROBE, program);
  ::chmod(folder.c_str(), 0555);
  offer("new program");

  // Root passes every permission check; without its capabilities it is held to the folder's mode.
  std::string as_user = ::geteuid() == 0 ? "setpriv --bounding-set -all --inh-caps -all " : "";
  EXPECT_EQ(run_probe(program, "2>'" + errors.string() + "'", as_user), 3);
  EXPECT_EQ(
      test::read_file(errors),
      "下载安装失败: cannot replace " + program.string() +
          " (Permission denied): this copy has to be updated from its package, with the system's package manager\n");
  EXPECT_EQ(server.downloads(), 0);
  EXPECT_EQ(test::read_file(program), test::read_file(VANTOR_SELF_UPDATE_PROBE));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_THAT(names, testing::ElementsAre("vantor"));
  ::chmod(folder.c_str(), 0755);
}

}  // namespace
}  // namespace vantor::updater
