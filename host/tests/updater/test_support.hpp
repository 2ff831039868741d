#pragma once
// Real peers for the updater tests: minisign key pairs and signatures made by the minisign tool,
// and an HTTPS update server on 127.0.0.1 whose throw-away CA only the test's updater trusts.

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/tls_files.hpp"

namespace httplib {
class Server;
class SSLServer;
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
  TempDir dir_;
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
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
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

// A port on 127.0.0.1 that nothing listens on.
int closed_port();

}  // namespace vantor::updater::test
