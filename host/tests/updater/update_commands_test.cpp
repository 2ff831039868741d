/*
 * Drives check_update and install_update against a loopback HTTPS server and a throw-away program
 * file, and compares what happened with one ordered log. Each call builds its own Updater,
 * Dispatcher and worker; events, the restart callback and the reply write to the same Log, so an
 * expected list also shows that nothing else was reported. A test sets what the server offers
 * before it calls, and clears the log between calls. The last tests need no server: they look at
 * the command table, the product's configuration and the version marker in the test program
 * itself.
 */
#include "updater/update_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>

#include "platform/dispatcher.hpp"
#include "platform/files.hpp"
#include "platform/self_update.hpp"
#include "support/wine.hpp"
#include "test_support.hpp"
#include "updater/program_installer.hpp"
#include "updater/release_marker.hpp"

namespace vantor::updater {
namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::Each;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using testing::Truly;

// Events and command answers in the order they happened.
class Log : public platform::EventSink {
 public:
  // The payload is written with dump(), so tests compare a whole record as text, key order
  // included.
  void emit(std::string_view event, const OrderedJson& payload) override {
    add("event " + std::string(event) + " " + payload.dump());
  }
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  void clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
  }
  // Returns a copy taken under the lock, so a matcher can walk the entries without holding it.
  std::vector<std::string> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  // Guards entries_. The background check test hands this log to a pool of two workers, so entries
  // may be added from more than one thread.
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// The texts are pasted in without JSON escaping, so callers have to pass ones that need none, as
// loopback addresses and Base64 do. The only platform named is the one the tests run on.
std::string manifest(const std::string& version, const std::string& url, const std::string& signature,
                     const std::string& extra = "") {
  return R"({"version":")" + version + "\"" + extra + R"(,"platforms":{")" + test::kTarget + R"(":{"url":")" + url +
         R"(","signature":")" + signature + "\"}}}";
}

class UpdateCommands : public testing::Test {
 protected:
  // The installed program is a short text, which is enough because these tests compare its bytes
  // and do not run it.
  void SetUp() override {
    test::write_file(program, "installed program");
    fs::permissions(program, fs::perms(0755));
  }

  // Gives a fresh, working configuration that a test may change before it calls. The running
  // version is 0.2.4, so an offer of 0.3.0 is newer. The installer's callback captures the
  // fixture, so the configuration must not be used after the fixture is gone.
  Config config() {
    Config c;
    c.endpoint = server.manifest_url();
    c.public_key = test::our_key().public_key();
    c.current_version = "0.2.4";
    c.download.ca_file = test::tls_files().ca_cert.string();
    // Takes the place of the restart: it logs the file name alone, since the temporary folder
    // differs from run to run, and reports success.
    c.installer = std::make_shared<ProgramInstaller>(program, [this](const platform::FilePath& p) {
      log.add("restart " + platform::path_text(p.filename()));
      return Result<>();
    });
    return c;
  }

  // Dispatches the call as a page call is dispatched and waits for its work to end; its answer
  // lands in the log as "ok …"/"error …".
  void call(const std::string& name, const Config& c) {
    // Locals are destroyed in reverse order: update_work goes first and ends its job while the
    // dispatcher and the updater still exist. The log is therefore complete when this method
    // returns, and tests read it without waiting.
    Updater updater(c);
    platform::Dispatcher dispatcher;
    platform::WorkerPool update_work(1);  // finishes its work before it is gone
    dispatcher.add(update_commands(updater, log, update_work));
    dispatcher.dispatch(name, Json::object(), platform::Reply([this](platform::Reply::Answer answer) {
                          // On success the text is JSON, as in "ok null"; on failure it is the
                          // plain message.
                          log.add((answer.ok ? "ok " : "error ") + answer.text);
                        }));
  }
  void call(const std::string& name) { call(name, config()); }

  // Signs exactly the bytes it serves and offers them as 0.3.0, whatever version marker they
  // carry.
  void offer(const std::string& release, test::Algorithm algorithm = test::Algorithm::PreHashed) {
    server.set_file(release);
    server.set_manifest(200,
                        manifest("0.3.0", server.file_url(), test::base64(test::our_key().sign(release, algorithm))));
  }

  // A directory listing has no fixed order; that does not matter here because the tests expect the
  // single name "vantor".
  std::vector<std::string> files_beside_program() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    return names;
  }

  // The release took the program's place and was started: on Linux the program is the release
  // now; on Windows the release is the installer, which ran from the temporary folder and replaces
  // the program once it has ended.
  void expect_installed(const std::string& release, const char* name) {
    // A temporary or backup file left beside the program would show up as a second name.
    EXPECT_THAT(files_beside_program(), ElementsAre("vantor")) << name;
#ifdef _WIN32
    EXPECT_TRUE(installers.wait_started()) << name;
    auto names = installers.installers();
    EXPECT_THAT(names, ElementsAre(Truly(test::is_installer_name))) << name;
    // EXPECT_THAT does not end the method, so the size is tested again before names[0] is read.
    if (names.size() == 1) {
      // Comparing inside EXPECT_TRUE keeps the bytes of a whole executable out of the failure
      // message.
      EXPECT_TRUE(test::read_file(installers.path() / names[0]) == release) << name;
    }
    EXPECT_EQ(test::read_file(program), "installed program") << name;
    // The next case of a loop again expects exactly one installer, so this one and its start
    // record have to go first.
    installers.clear();
#else
    EXPECT_EQ(test::read_file(program), release) << name;
    // The right bytes are not enough: without the execute permission the new program could not be
    // started.
    EXPECT_EQ(::access(program.c_str(), X_OK), 0) << name;
#endif
  }
  // Nothing was put in place or started.
  void expect_nothing_installed(const char* name) {
    EXPECT_TRUE(test::read_file(program) == "installed program") << name << ": the program was replaced";
    EXPECT_THAT(files_beside_program(), ElementsAre("vantor")) << name;
#ifdef _WIN32
    EXPECT_THAT(installers.installers(), IsEmpty()) << name;
    EXPECT_FALSE(installers.started()) << name;
#endif
  }

  test::UpdateServer server;
  test::TempDir dir;
  // Initialised from dir, so dir has to stay declared above it.
  fs::path program = dir / "vantor";
  Log log;
#ifdef _WIN32
  test::InstallersFolder installers;  // the last: the folders above are made in the usual one
#endif
};

TEST_F(UpdateCommands, CheckTurnsEachManifestIntoItsRecord) {
  // Starts with a comma because it follows another field. The address "u" and the signature "s"
  // are enough here: a check reports the release as available without using either.
  const std::string entry = R"(,"platforms":{")" + test::kTarget + R"(":{"url":"u","signature":"s"}})";
  // A check that fails still answers "ok"; the record tells of the failure through the status
  // check_failed and a message in body.
  struct Case {
    const char* name;
    int status;
    // body is what the server sends, record the exact text expected back. The notes return as the
    // record's body, and the date is rewritten: 2025-01-15T08:30:00Z becomes 2025-01-15 8:30:00.0
    // +00:00:00, with no leading zero in the hour.
    std::string body, record;
  } cases[] = {
      {"same version", 200, R"({"version":"0.2.4")" + entry + "}",
       R"({"available":false,"status":"up_to_date","current_version":"0.2.4"})"},
      {"no content", 204, "", R"({"available":false,"status":"up_to_date","current_version":"0.2.4"})"},
      {"newer with notes and date", 200,
       R"({"version":"0.3.0","notes":"[\"修复\",\"提速\"]","pub_date":"2025-01-15T08:30:00Z")" + entry + "}",
       R"({"available":true,"status":"update_available","current_version":"0.2.4","version":"0.3.0",)"
       R"("date":"2025-01-15 8:30:00.0 +00:00:00","body":"[\"修复\",\"提速\"]"})"},
      {"newer without notes and date", 200, R"({"version":"0.3.0")" + entry + "}",
       R"({"available":true,"status":"update_available","current_version":"0.2.4","version":"0.3.0"})"},
      {"newer without our platform", 200,
       R"({"version":"0.3.0","platforms":{")" + test::kOtherTarget + R"(":{"url":"u","signature":"s"}}})",
       R"({"available":false,"status":"check_failed","current_version":"0.2.4",)"
       R"("body":"检查更新失败: the release manifest has no entry for the platform )" +
           test::kTarget + "\"}"},
      {"server error", 500, "oops",
       R"({"available":false,"status":"check_failed","current_version":"0.2.4",)"
       R"("body":"检查更新失败: the update endpoint answered with status 500"})"},
      {"not JSON", 200, "<html>",
       R"({"available":false,"status":"check_failed","current_version":"0.2.4",)"
       R"("body":"检查更新失败: the release manifest is not valid JSON"})"},
  };
  for (const auto& c : cases) {
    log.clear();
    server.set_manifest(c.status, c.body);
    call("check_update");
    // A record with an available update is sent as an event first and then, with the same text, as
    // the answer. The other cases expect the answer alone, so a stray event fails them.
    bool announced = c.record.find("\"available\":true") != std::string::npos;
    if (announced)
      EXPECT_THAT(log.entries(), ElementsAre("event update_available " + c.record, "ok " + c.record)) << c.name;
    else
      EXPECT_THAT(log.entries(), ElementsAre("ok " + c.record)) << c.name;
  }
}

TEST_F(UpdateCommands, CheckResolvesWhenTheEndpointCannotBeReachedOrTrusted) {
  Config unreachable = config();
  unreachable.endpoint = "https://127.0.0.1:" + std::to_string(test::closed_port()) + "/releases/latest-vantor.json";
  Config untrusted = config();
  untrusted.download.ca_file.clear();  // the system store does not know the test CA
  // This is a newer offer, so a check that accepted the untrusted server would report an update
  // instead of a failure.
  server.set_manifest(200, manifest("0.3.0", "u", "s"));
  // Each configuration is paired with a word its error message has to contain, which tells the two
  // failures apart.
  for (auto [c, cause] : {std::pair{unreachable, "connect"}, std::pair{untrusted, "certificate"}}) {
    if (c.download.ca_file.empty() && testing_support::under_wine()) {
      // Windows' Schannel checks the server's chain against the system store by itself; Wine's
      // takes any certificate.
      std::cout << "(skipped under Wine: a server the system store does not trust)\n";
      continue;
    }
    log.clear();
    call("check_update", c);
    auto entries = log.entries();
    // Ends the test when the log is empty, before entries[0] is read.
    ASSERT_EQ(entries.size(), 1u) << cause << ": " << testing::PrintToString(entries);
    EXPECT_THAT(
        entries[0],
        StartsWith(
            R"(ok {"available":false,"status":"check_failed","current_version":"0.2.4","body":"检查更新失败: )"));
    EXPECT_THAT(entries[0], HasSubstr(cause));
  }
}

// Unlike a failed check, a configuration that cannot be used makes even check_update answer with
// an error. One field is broken at a time, so each refusal has a single cause; the version 0.2,
// for instance, lacks its third number.
TEST_F(UpdateCommands, UnusableConfigurationRejectsBothCommands) {
  std::vector<std::function<void(Config&)>> breakages = {
      [&](Config& c) { c.endpoint = "http://127.0.0.1:1/releases/latest-vantor.json"; },
      [](Config& c) { c.public_key = "RWTK2t3tXOW2BZtSPsCjIjzAAfj0EbLNnyBJ0NreYQToDUMlL2IiNqGt"; },
      [](Config& c) { c.current_version = "0.2"; },
  };
  // With an offer in place, the count of zero downloads below is due to the refused configuration
  // and not to an empty server.
  offer("new program");
  for (const auto& breakage : breakages) {
    Config c = config();
    breakage(c);
    for (const char* command : {"check_update", "install_update"}) {
      log.clear();
      call(command, c);
      auto entries = log.entries();
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_THAT(entries[0], StartsWith("error 初始化 updater 失败: ")) << command;
    }
  }
  EXPECT_EQ(server.downloads(), 0);
  expect_nothing_installed("unusable configuration");
}

TEST_F(UpdateCommands, InstallWithNothingNewerDownloadsNothing) {
  // With 200 the manifest names the running version, 0.2.4; with 204 there is no manifest at all.
  // Both have to end in the same error.
  for (int status : {200, 204}) {
    log.clear();
    server.set_manifest(status, status == 204 ? "" : manifest("0.2.4", server.file_url(), "s"));
    call("install_update");
    EXPECT_THAT(log.entries(), ElementsAre("error 没有可用更新"));
  }
  // A check that fails is reported as such and must not be mistaken for having no update.
  server.set_manifest(503, "");
  log.clear();
  call("install_update");
  EXPECT_THAT(log.entries(), ElementsAre("error 检查更新失败: the update endpoint answered with status 503"));
  // The server counts from its construction, so this covers all three calls.
  EXPECT_EQ(server.downloads(), 0);
}

TEST_F(UpdateCommands, InstallPutsTheVerifiedReleaseInPlaceAndRestarts) {
  const std::string release = test::release_build("0.3.0");
  struct Case {
    const char* name;
    std::string release;
    test::Algorithm algorithm;
  } cases[] = {
      {"signed", release, test::Algorithm::Ed},
      {"signed pre-hashed", release, test::Algorithm::PreHashed},
      // Debug information describes the marker's constant with its text once more.
      {"a build with debug information", release + test::version_marker("0.3.0"), test::Algorithm::Ed},
  };
  for (const auto& c : cases) {
    // On Linux the case before left its release in the program's place. Writing the old text back
    // gives each case something to replace.
    test::write_file(program, "installed program");
    log.clear();
    offer(c.release, c.algorithm);
    call("install_update");
    // No event while installing; the call resolves only because the test's restart returns.
    EXPECT_THAT(log.entries(), ElementsAre("restart vantor", "ok null")) << c.name;
    expect_installed(c.release, c.name);
  }
}

TEST_F(UpdateCommands, InstallRefusesAReleaseThatDoesNotVerify) {
  // This text is no executable either, yet the error expected below is about verification: the
  // signature is checked before the kind of file.
  const std::string release = "new program";
  std::string flipped = release;
  // Flips one bit: 'n' (0x6e) becomes 'o' (0x6f), and the length stays the same.
  flipped[0] ^= 0x01;
  struct Case {
    const char* name;
    // signature_file is the text minisign writes, put into Base64 for the manifest. with_line
    // counts from 0, so index 2 is the third line, the trusted comment. Both signatures stay as
    // they were, and the one that covers the comment no longer matches.
    std::string served, signature_file;
  } cases[] = {
      {"signed with another key", release, test::their_key().sign(release)},
      {"byte flipped after signing", flipped, test::our_key().sign(release)},
      {"trusted comment edited", release,
       test::with_line(test::our_key().sign(release), 2, "trusted comment: timestamp:0\tfile:vantor")},
  };
  for (const auto& c : cases) {
    log.clear();
    server.set_file(c.served);
    server.set_manifest(200, manifest("0.3.0", server.file_url(), test::base64(c.signature_file)));
    call("install_update");
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u) << c.name;
    EXPECT_THAT(entries[0], StartsWith("error 下载安装失败: the release file failed verification: ")) << c.name;
    expect_nothing_installed(c.name);
  }

  log.clear();
  // The server has no handler for /missing and answers 404. The signature is a good one, so the
  // download is the step that fails.
  server.set_manifest(200,
                      manifest("0.3.0", server.origin() + "/missing", test::base64(test::our_key().sign(release))));
  call("install_update");
  EXPECT_THAT(log.entries(), ElementsAre("error 下载安装失败: the release download answered with status 404"));
  expect_nothing_installed("a missing release");
}

TEST_F(UpdateCommands, InstallRefusesASignedFileThatIsNotTheOfferedRelease) {
  // The manifest is not signed: whatever it claims, only a build of its version replaces the
  // program, never an older build (a rollback) or another of the maker's signed files.
  const std::string not_an_executable = "the release file is not an x86-64 executable for " + test::kSystem;
#ifdef _WIN32
  // The build with one field of its PE headers changed, `at` bytes after its PE signature.
  auto pe_with = [](std::size_t at, const std::string& bytes) {
    std::string build = test::release_build("0.3.0");
    // A PE file keeps the offset of its PE signature in the four bytes at 0x3c. memcpy reads them
    // without asking for alignment.
    std::uint32_t pe = 0;
    std::memcpy(&pe, build.data() + 0x3c, sizeof pe);
    // The signature takes 4 bytes, so at = 4 is the Machine field; the 20-byte file header ends at
    // 24, where the optional header starts with its magic number. As many bytes are replaced as
    // are put in, so nothing after them moves.
    return build.replace(pe + at, bytes.size(), bytes);
  };
#else
  std::string other_machine = test::release_build("0.3.0");
  // ELF stores e_machine at bytes 18 and 19, low byte first here. x86-64 is 0x003e and AArch64
  // 0x00b7, so changing the low byte is enough.
  other_machine[18] = '\xb7';  // e_machine: AArch64
#endif
  // The build marked twice is refused although one of its markers matches the offer, while the
  // same version marked twice passes in the install test above. The header cut short keeps 64
  // bytes, the length of a 64-bit ELF header or of a DOS header, so the headers it points to are
  // missing.
  struct Case {
    const char* name;
    std::string served, error;
  } cases[] = {
      {"an older build", test::release_build("0.2.3"), "the release file is version 0.2.3, not 0.3.0"},
      {"a build of the running version", test::release_build("0.2.4"), "the release file is version 0.2.4, not 0.3.0"},
      {"a build without a version", test::unmarked_build(), "the release file carries no version of this program"},
      {"a build marked twice", test::release_build("0.3.0") + test::release_build("0.2.3"),
       "the release file is version 0.3.0 and 0.2.3, not 0.3.0"},
      {"the package", "!<arch>\ndebian-binary   " + test::version_marker("0.3.0"), not_an_executable},
      {"a script", "#!/bin/sh\nexit 0\n" + test::version_marker("0.3.0"), not_an_executable},
      {"a text file", "release notes\n" + test::version_marker("0.3.0"), not_an_executable},
#ifdef _WIN32
      {"a build for 32-bit x86", pe_with(4, std::string("\x4c\x01", 2)), not_an_executable},     // Machine: i386
      {"a 32-bit image of x86-64", pe_with(24, std::string("\x0b\x01", 2)), not_an_executable},  // PE32, not PE32+
      {"the build for Linux", test::linux_build() + test::version_marker("0.3.0"), not_an_executable},
#else
      {"a build for another machine", other_machine, not_an_executable},
#endif
      {"a shared library", test::stub_library() + test::version_marker("0.3.0"), not_an_executable},
      {"a header cut short", test::unmarked_build().substr(0, 64) + test::version_marker("0.3.0"), not_an_executable},
  };
  for (const auto& c : cases) {
    log.clear();
    server.set_file(c.served);
    // Each file is signed as it is served, so verification passes and the refusal rests on the
    // contents alone.
    server.set_manifest(200, manifest("0.3.0", server.file_url(), test::base64(test::our_key().sign(c.served))));
    call("install_update");
    EXPECT_THAT(log.entries(), ElementsAre("error 下载安装失败: " + c.error)) << c.name;
    expect_nothing_installed(c.name);
  }
}

TEST_F(UpdateCommands, AnswersLargerThanTheirLimitAreRefused) {
  const std::string release = test::release_build("0.3.0");
  Config capped = config();
  capped.download.max_manifest_bytes = 512;
  // One byte less than the release needs; the last call raises the limit to the exact size, which
  // has to pass.
  capped.download.max_release_bytes = release.size() - 1;
  // This manifest has to fit in 512 bytes itself, or the install calls below would already fail at
  // the check.
  const std::string entry = manifest("0.3.0", server.file_url(), test::base64(test::our_key().sign(release)));
  server.set_file(release);

  // Drops the closing brace, adds notes of 512 characters and closes the object again. The JSON
  // stays valid, and the notes alone already push it over the limit.
  server.set_manifest(200, entry.substr(0, entry.size() - 1) + ",\"notes\":\"" + std::string(512, 'x') + "\"}");
  call("check_update", capped);
  EXPECT_THAT(log.entries(), ElementsAre(HasSubstr(R"("body":"检查更新失败: the answer of )" + server.manifest_url() +
                                                   " is larger than 512 bytes\"}")));

  // Without a length announced, the bytes as they arrive count.
  log.clear();
  Config trickling = capped;
  trickling.endpoint = server.trickle_url();
  // The trickling endpoint sends one space every tenth of a second, so the fourth byte crosses
  // this limit after about 0.4 seconds.
  trickling.download.max_manifest_bytes = 3;
  call("check_update", trickling);
  EXPECT_THAT(log.entries(), ElementsAre(HasSubstr("is larger than 3 bytes")));

  log.clear();
  server.set_manifest(200, entry);
  call("install_update", capped);
  EXPECT_THAT(log.entries(), ElementsAre("error 下载安装失败: the answer of " + server.file_url() + " is larger than " +
                                         std::to_string(release.size() - 1) + " bytes"));
  expect_nothing_installed("a release above the limit");

  log.clear();
  capped.download.max_release_bytes = release.size();
  call("install_update", capped);
  EXPECT_THAT(log.entries(), ElementsAre("restart vantor", "ok null"));
  expect_installed(release, "a release at the limit");
}

TEST_F(UpdateCommands, NothingComesOverPlainHttp) {
  // The manifest carries no signature of its own: a redirect to plain http would let anyone on the
  // path serve a forged one.
  const std::string release = test::release_build("0.3.0");
  const std::string signature = test::base64(test::our_key().sign(release));
  // Answers any path with a manifest that offers a newer release. A check that followed the
  // redirect would report an update, so a failure shows that it did not.
  test::PlainServer plain(manifest("0.3.0", server.file_url(), signature));

  Config via_http = config();
  via_http.endpoint = server.redirect_to(plain.url("/releases/latest-vantor.json"));
  call("check_update", via_http);
  auto entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_THAT(
      entries[0],
      StartsWith(R"(ok {"available":false,"status":"check_failed","current_version":"0.2.4","body":"检查更新失败: )"));

  log.clear();
  server.set_file(release);
  // The release address itself is https and only its redirect leads to plain http, so looking at
  // the address in the manifest would not be enough to refuse it.
  server.set_manifest(200, manifest("0.3.0", server.redirect_to(plain.url("/vantor")), signature));
  call("install_update");
  entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_THAT(entries[0], StartsWith("error 下载安装失败: "));
  // Zero requests show that both redirects were refused before anything was asked of the plain
  // server, not after reading its answer.
  EXPECT_EQ(plain.requests(), 0);
  expect_nothing_installed("redirected to plain http");

  // Nor is the release itself fetched from a plain-http address.
  log.clear();
  // Here the address in the manifest is plain http from the start, which has its own message.
  server.set_manifest(200, manifest("0.3.0", plain.url("/vantor"), signature));
  call("install_update");
  EXPECT_THAT(log.entries(),
              ElementsAre("error 下载安装失败: the release address must be an https URL: " + plain.url("/vantor")));
  EXPECT_EQ(plain.requests(), 0);
  expect_nothing_installed("a plain http address");

  // Redirects that stay on https are followed as before.
  log.clear();
  Config via_https = config();
  // Both the manifest and the release now pass through a redirect, so an install that works shows
  // that each of the two downloads follows one.
  via_https.endpoint = server.redirect_to(server.manifest_url());
  server.set_manifest(200, manifest("0.3.0", server.redirect_to(server.file_url()), signature));
  call("install_update", via_https);
  EXPECT_THAT(log.entries(), ElementsAre("restart vantor", "ok null"));
  expect_installed(release, "redirected within https");
}

TEST_F(UpdateCommands, AServerThatTricklesEndsTheCheckAtTheOverallLimit) {
  Config trickling = config();
  trickling.endpoint = server.trickle_url();
  // The server keeps sending a byte every tenth of a second, so a limit on silence alone would not
  // end the request; the limit on the whole transfer has to.
  trickling.download.total_timeout_s = 1;
  auto started = std::chrono::steady_clock::now();
  call("check_update", trickling);
  // The margin over the one-second limit is wide, so a slow machine does not fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  auto entries = log.entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_THAT(
      entries[0],
      StartsWith(R"(ok {"available":false,"status":"check_failed","current_version":"0.2.4","body":"检查更新失败: )"));
  EXPECT_THAT(entries[0], HasSubstr("timed out"));
}

TEST_F(UpdateCommands, BackgroundCheckOnlyAnnouncesANewerRelease) {
  Config unreachable = config();
  unreachable.endpoint = "https://127.0.0.1:" + std::to_string(test::closed_port()) + "/releases/latest-vantor.json";
  // Both updaters are declared outside the block below, so they outlive the pool whose workers use
  // them.
  Updater newer(config()), failing(unreachable);
  server.set_manifest(200, manifest("0.3.0", "u", "s"));
  {
    platform::WorkerPool pool(2);
    start_background_check(failing, log, pool);
    start_background_check(newer, log, pool);
  }  // the pool finishes its work before it is gone
  // The single entry shows two things: the failed check stays silent, and the successful one sends
  // its event without an answer.
  EXPECT_THAT(
      log.entries(),
      ElementsAre(
          R"(event update_available {"available":true,"status":"update_available","current_version":"0.2.4","version":"0.3.0"})"));
}

TEST(UpdateCommandTable, BothCommandsTakeAnEmptyArgumentObject) {
  // A default configuration will do, because the test looks at names and argument checks and runs
  // no command.
  Updater updater(Config{});
  Log log;
  platform::WorkerPool update_work(1);
  auto commands = update_commands(updater, log, update_work);
  ASSERT_EQ(commands.size(), 2u);
  for (const platform::Command& command : commands) {
    EXPECT_TRUE(command.check(Json::object()).ok()) << command.name;
    // An unknown field is accepted, while an array in place of the object is refused.
    EXPECT_TRUE(command.check(Json{{"unused", 1}}).ok()) << command.name;
    EXPECT_FALSE(command.check(Json::array()).ok()) << command.name;
  }
  EXPECT_EQ(commands[0].name, "check_update");
  EXPECT_EQ(commands[1].name, "install_update");
}

TEST(ProductConfig, BuildSettingsGiveAUsableUpdater) {
  // The settings are used as built, with no field replaced, so a setting that open() refuses fails
  // this test.
  Config product = product_config();
  EXPECT_TRUE(product.endpoint.ends_with("/releases/latest-vantor.json")) << product.endpoint;
  EXPECT_EQ(product.target, test::kTarget);
  EXPECT_TRUE(Updater(product).open().ok());
}

TEST(ProductConfig, TheBuildCarriesItsVersionForTheNextUpdater) {
  // This test program is built with the product's settings, as the console is; a build with debug
  // information holds the marker twice.
#ifdef _WIN32
  const fs::path self = platform::running_program()->native();
#else
  // On Linux this link leads to the file of the running process, whatever its name or working
  // directory.
  const fs::path self = "/proc/self/exe";
#endif
  // Each also holds for an empty list, so without Not(IsEmpty()) a build that carries no marker
  // would pass.
  EXPECT_THAT(marked_versions(test::read_file(self)), AllOf(Not(IsEmpty()), Each(VANTOR_VERSION)));
}

}  // namespace
}  // namespace vantor::updater
