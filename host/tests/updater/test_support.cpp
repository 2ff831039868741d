#include "test_support.hpp"

#include <httplib.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "updater/release_marker.hpp"

namespace vantor::updater::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "vantor-updater-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("could not write " + path.string());
}

void run(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  if (status != 0) throw std::runtime_error("command failed: " + command);
}

std::string base64(const std::string& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // terminating NUL
  return out;
}

std::string base64_decode(const std::string& text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    throw std::runtime_error("not Base64: " + text);
  out.resize(len);
  return out;
}

SigningKey::SigningKey() {
  run("minisign -G -W -p " + (dir_ / "key.pub").string() + " -s " + (dir_ / "key.sec").string());
}

std::string SigningKey::public_key() const { return base64(read_file(dir_ / "key.pub")); }

std::string SigningKey::sign(const std::string& data, Algorithm algorithm, const std::string& trusted_comment) const {
  TempDir work;
  write_file(work / "file", data);
  run(std::string("minisign -S") + (algorithm == Algorithm::Ed ? " -l" : "") + " -s " + (dir_ / "key.sec").string() +
      " -m " + (work / "file").string() + " -x " + (work / "file.sig").string() + " -t '" + trusted_comment + "'");
  return read_file(work / "file.sig");
}

const SigningKey& our_key() {
  static SigningKey key;
  return key;
}

const SigningKey& their_key() {
  static SigningKey key;
  return key;
}

std::string line_of(const std::string& file, int index) {
  std::istringstream in(file);
  std::string line;
  for (int i = 0; i <= index; ++i) std::getline(in, line);
  return line;
}

std::string with_line(const std::string& signature_file, int index, const std::string& line) {
  std::istringstream in(signature_file);
  std::string out, current;
  for (int i = 0; std::getline(in, current); ++i) out += (i == index ? line : current) + "\n";
  return out;
}

UpdateServer::UpdateServer()
    : server_(std::make_unique<httplib::SSLServer>(tls_files().server_cert.c_str(), tls_files().server_key.c_str())) {
  server_->Get("/releases/latest-vantor.json", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    res.status = manifest_status_;
    if (manifest_status_ != 204) res.set_content(manifest_, "application/json");
  });
  server_->Get("/vantor", [this](const httplib::Request&, httplib::Response& res) {
    ++downloads_;
    std::lock_guard lock(mutex_);
    res.set_content(file_, "application/octet-stream");
  });
  server_->Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return sink.write(" ", 1);
    });
  });
  server_->Get("/to", [](const httplib::Request& req, httplib::Response& res) {
    res.set_redirect(req.get_param_value("url"), 302);
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("could not bind the update server");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

UpdateServer::~UpdateServer() {
  // stop() only takes effect once the accept loop runs.
  while (!server_->is_running()) std::this_thread::yield();
  server_->stop();
  thread_.join();
}

std::string UpdateServer::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::string UpdateServer::redirect_to(const std::string& url) const {
  return origin() + "/to?url=" + httplib::detail::encode_query_param(url);
}

void UpdateServer::set_manifest(int status, std::string body) {
  std::lock_guard lock(mutex_);
  manifest_status_ = status;
  manifest_ = std::move(body);
}

void UpdateServer::set_file(std::string bytes) {
  std::lock_guard lock(mutex_);
  file_ = std::move(bytes);
}

PlainServer::PlainServer(std::string body) : server_(std::make_unique<httplib::Server>()), body_(std::move(body)) {
  server_->Get(".*", [this](const httplib::Request&, httplib::Response& res) {
    ++requests_;
    res.set_content(body_, "application/json");
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("could not bind the plain server");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

PlainServer::~PlainServer() {
  while (!server_->is_running()) std::this_thread::yield();
  server_->stop();
  thread_.join();
}

std::string PlainServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string unmarked_build() { return read_file(VANTOR_RELEASE_STUB); }

std::string stub_library() { return read_file(VANTOR_RELEASE_STUB_LIBRARY); }

std::string version_marker(const std::string& version) { return std::string(kReleaseMarkerPrefix) + version + '\0'; }

// Bytes after an executable's last section do not change what it runs.
std::string release_build(const std::string& version) { return unmarked_build() + version_marker(version); }

int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace vantor::updater::test
