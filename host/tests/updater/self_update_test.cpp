#include <gtest/gtest.h>
#include <sys/wait.h>

#include "test_support.hpp"

namespace vantor::updater {
namespace {

namespace fs = std::filesystem;

// The whole path a running program takes: check, download, verify, replace its own file, exec.
TEST(SelfUpdate, RunningProgramReplacesItselfAndStartsAgainWithItsArguments) {
  test::TempDir dir;
  fs::path program = dir / "vantor", marker = dir / "restarted.txt";
  fs::copy_file(VANTOR_SELF_UPDATE_PROBE, program);
  std::string release = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker.string() + "'\nexit 42\n";

  test::UpdateServer server;
  server.set_file(release);
  server.set_manifest(200, R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":")" + server.file_url() +
                               R"(","signature":")" + test::base64(test::our_key().sign(release)) + "\"}}}");

  std::string command = "VANTOR_PROBE_ENDPOINT='" + server.manifest_url() + "' VANTOR_PROBE_PUBKEY='" +
                        test::our_key().public_key() + "' VANTOR_PROBE_CA='" +
                        test::tls_files().ca_cert.string() + "' '" + program.string() +
                        "' --flag 'two words'";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_EQ(test::read_file(marker), "--flag\ntwo words\n");
  EXPECT_EQ(test::read_file(program), release);
}

}  // namespace
}  // namespace vantor::updater
