#pragma once
// Real peers for the updater tests: minisign key pairs and signatures made by the minisign tool,
// and an HTTPS update server on 127.0.0.1 whose throw-away CA only the test's updater trusts. Under
// Wine the build machine's side runs the tool and the TLS (support/linux_side.hpp).

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/tls_files.hpp"

namespace httplib {
class Server;
}  // namespace httplib

namespace vantor::updater::test {

// A fresh directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);
// Runs a shell command; the test fails on a non-zero exit.
void run(const std::string& command);
std::string base64(const std::string& bytes);
std::string base64_decode(const std::string& text);

enum class Algorithm { Ed, PreHashed };

// A passwordless key pair made by `minisign -G -W`.
class SigningKey {
 public:
  SigningKey();
  // Base64 of the public-key file: the form the updater is configured with.
  std::string public_key() const;
  // Text of the signature file for `data`.
  std::string sign(const std::string& data, Algorithm algorithm = Algorithm::PreHashed,
                   const std::string& trusted_comment = "release") const;

 private:
#ifdef _WIN32
  std::string number_, public_file_;  // the key pair the build machine's side keeps
#else
  TempDir dir_;
#endif
};

// Two key pairs made once per test program: the release key and a stranger's.
const SigningKey& our_key();
const SigningKey& their_key();

// Line `index` (0-based) of a key or signature file, and the file with that line replaced.
std::string line_of(const std::string& file, int index);
std::string with_line(const std::string& file, int index, const std::string& line);

using testing_support::tls_files;

// Serves the release manifest at /releases/latest-vantor.json and the release file at /vantor;
// /to?url=U answers with a redirect to U.
class UpdateServer {
 public:
  UpdateServer();
  ~UpdateServer();

  std::string origin() const;
  std::string manifest_url() const { return origin() + "/releases/latest-vantor.json"; }
  std::string file_url() const { return origin() + "/vantor"; }
  std::string redirect_to(const std::string& url) const;
  // A manifest whose bytes trickle in, one every tenth of a second, for as long as the client waits.
  std::string trickle_url() const { return origin() + "/trickle"; }

  void set_manifest(int status, std::string body);
  void set_file(std::string bytes);
  int downloads() const { return downloads_; }

 private:
  std::unique_ptr<httplib::Server> server_;  // serves TLS itself where httplib has OpenSSL
  std::thread thread_;
  int port_ = 0;  // where the TLS is
  mutable std::mutex mutex_;
  int manifest_status_ = 404;
  std::string manifest_, file_;
  std::atomic<int> downloads_{0};
};

// A plain-http server on 127.0.0.1 that answers every GET with one fixed body and counts requests.
class PlainServer {
 public:
  explicit PlainServer(std::string body);
  ~PlainServer();
  std::string url(const std::string& path) const;
  int requests() const { return requests_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::string body_;
  std::atomic<int> requests_{0};
};

// A release build of `version`: an executable of this system (the stub, see release_stub.cpp)
// followed by the version's marker. Unmarked: the stub as built.
std::string release_build(const std::string& version);
std::string unmarked_build();
std::string version_marker(const std::string& version);
// The stub built as a shared library of this system instead.
std::string stub_library();
#ifdef _WIN32
// The stub built for Linux, by the build machine's compiler.
std::string linux_build();
#endif

// A port on 127.0.0.1 that nothing listens on.
int closed_port();

// The manifest's key of the system the tests run on, another system's, and the name error texts
// give it.
#ifdef _WIN32
inline const std::string kTarget = "windows-x86_64", kOtherTarget = "linux-x86_64", kSystem = "Windows";
#else
inline const std::string kTarget = "linux-x86_64", kOtherTarget = "windows-x86_64", kSystem = "Linux";
#endif

#ifdef _WIN32
// The folder that install_release writes the installers it starts to (the TMP of this process and
// of the programs it starts), for as long as it lives. A started stub records its start.
class InstallersFolder {
 public:
  InstallersFolder();
  ~InstallersFolder();
  const std::filesystem::path& path() const { return folder_; }
  std::vector<std::string> installers() const;  // their file names
  // Whether a started installer recorded its start within a generous limit.
  bool wait_started() const;
  bool started() const { return std::filesystem::exists(record_); }
  // Waits for the started installers to end, then removes them and the record.
  void clear();

 private:
  TempDir dir_;
  std::filesystem::path folder_ = dir_ / "installers", record_ = dir_ / "started.txt";
  std::wstring old_tmp_;
};

// Whether `name` is that of an installer written by install_release: "vantor-setup-", 16 random
// hexadecimal digits, ".exe".
bool is_installer_name(const std::string& name);
#endif

}  // namespace vantor::updater::test
