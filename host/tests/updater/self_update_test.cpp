#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <winsock2.h>  // before windows.h, which the loopback servers' header needs

#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "test_support.hpp"

namespace vantor::updater {
namespace {

namespace fs = std::filesystem;

// The probe (a stand-in for the product) updates itself from `server`, which offers `release`.
class SelfUpdate : public testing::Test {
 protected:
  void offer(const std::string& release) {
    server.set_file(release);
    server.set_manifest(200, R"({"version":"0.3.0","platforms":{")" + test::kTarget + R"(":{"url":")" +
                                 server.file_url() + R"(","signature":")" +
                                 test::base64(test::our_key().sign(release)) + "\"}}}");
  }

#ifdef _WIN32
  // Runs the probe installed at `program`, its errors going to `errors`; its exit code.
  int run_probe(const fs::path& program, const fs::path& errors) {
    SetEnvironmentVariableA("VANTOR_PROBE_ENDPOINT", server.manifest_url().c_str());
    SetEnvironmentVariableA("VANTOR_PROBE_PUBKEY", test::our_key().public_key().c_str());
    SetEnvironmentVariableW(L"VANTOR_PROBE_CA", test::tls_files().ca_cert.c_str());
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE error_file =
        CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = error_file;
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + program.native() + L"\"";
    bool started = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &process);
    CloseHandle(error_file);
    EXPECT_TRUE(started) << GetLastError();
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
  }
#else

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
#endif

  test::TempDir dir;
  fs::path restarted = dir / "restarted.txt";
  test::UpdateServer server;
};

// The whole path a running program takes: check, download, verify, replace its own file, exec.
TEST_F(SelfUpdate, RunningProgramReplacesItselfAndStartsAgainWithItsArguments) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows the release is an installer, which replaces the program after it has ended";
#else
  fs::path program = dir / "vantor";
  fs::copy_file(VANTOR_SELF_UPDATE_PROBE, program);
  std::string release = test::release_build("0.3.0");
  offer(release);

  EXPECT_EQ(run_probe(program, "--flag 'two words'"), 42);
  EXPECT_EQ(test::read_file(restarted), "--flag\ntwo words\n");
  EXPECT_EQ(test::read_file(program), release);
#endif
}

// A copy in a folder its user may not write (as a packaged one in /usr/bin) says where its update
// has to come from, before downloading anything, and stays as it was.
TEST_F(SelfUpdate, ProgramThatCannotReplaceItsFileRefusesBeforeDownloading) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows the installer asks for the rights it needs itself";
#else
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
#endif
}

#ifdef _WIN32
// The whole path on Windows: check, download, verify, start the installer, end with success.
TEST_F(SelfUpdate, RunningProgramStartsTheInstallerAndEnds) {
  fs::path program = dir / "vantor.exe", errors = dir / "errors.txt";
  fs::copy_file(VANTOR_SELF_UPDATE_PROBE, program);
  test::InstallersFolder installers;
  std::string release = test::release_build("0.3.0");
  offer(release);

  EXPECT_EQ(run_probe(program, errors), 0);
  EXPECT_EQ(test::read_file(errors), "");
  EXPECT_TRUE(installers.wait_started());
  auto names = installers.installers();
  ASSERT_THAT(names, testing::ElementsAre(testing::Truly(test::is_installer_name)));
  EXPECT_TRUE(test::read_file(installers.path() / names[0]) == release);
  EXPECT_TRUE(test::read_file(program) == test::read_file(VANTOR_SELF_UPDATE_PROBE));
}

// A signed release that is no installer for this system starts nothing, and the program goes on.
TEST_F(SelfUpdate, ARefusedReleaseStartsNothing) {
  fs::path program = dir / "vantor.exe", errors = dir / "errors.txt";
  fs::copy_file(VANTOR_SELF_UPDATE_PROBE, program);
  test::InstallersFolder installers;
  offer(test::stub_library() + test::version_marker("0.3.0"));

  EXPECT_EQ(run_probe(program, errors), 3);
  // The error stream is a text stream, whose line break on Windows is CR LF.
  EXPECT_EQ(test::read_file(errors), "下载安装失败: the release file is not an x86-64 executable for Windows\r\n");
  EXPECT_THAT(installers.installers(), testing::IsEmpty());
  EXPECT_FALSE(installers.started());
}
#endif

}  // namespace
}  // namespace vantor::updater
