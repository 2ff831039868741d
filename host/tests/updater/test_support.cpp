#include "test_support.hpp"

#include <httplib.h>
#include <sodium.h>
#ifdef _WIN32
#include <process.h>
#include <windows.h>

#include <atomic>

#include "support/linux_side.hpp"
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "updater/release_marker.hpp"

namespace vantor::updater::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
#ifdef _WIN32
  static std::atomic<int> made{0};
  path_ = fs::temp_directory_path() / ("vantor-updater-" + std::to_string(::_getpid()) + "-" + std::to_string(++made));
  fs::remove_all(path_);
  fs::create_directory(path_);
#else
  std::string pattern = (fs::temp_directory_path() / "vantor-updater-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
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

#ifdef _WIN32
SigningKey::SigningKey() {
  std::string made = testing_support::linux_side("POST", "/key");
  number_ = made.substr(0, made.find('\n'));
  public_file_ = made.substr(made.find('\n') + 1);
}

std::string SigningKey::public_key() const { return base64(public_file_); }

std::string SigningKey::sign(const std::string& data, Algorithm algorithm, const std::string& trusted_comment) const {
  return testing_support::linux_side("POST",
                                     "/sign?key=" + number_ + "&legacy=" + (algorithm == Algorithm::Ed ? "1" : "0") +
                                         "&comment=" + httplib::detail::encode_query_param(trusted_comment),
                                     data);
}
#else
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
#endif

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
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    : server_(std::make_unique<httplib::SSLServer>(tls_files().server_cert.c_str(), tls_files().server_key.c_str())) {
#else
    : server_(std::make_unique<httplib::Server>()) {
#endif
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
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
  port_ = testing_support::tls_front(port_);
#endif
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

#ifdef _WIN32
std::string linux_build() { return read_file(VANTOR_RELEASE_STUB_LINUX); }
#endif

std::string version_marker(const std::string& version) { return std::string(kReleaseMarkerPrefix) + version + '\0'; }

// Bytes after an executable's last section do not change what it runs.
std::string release_build(const std::string& version) { return unmarked_build() + version_marker(version); }

int closed_port() {
  auto fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
#ifdef _WIN32
  ::closesocket(fd);
#else
  ::close(fd);
#endif
  return ntohs(addr.sin_port);
}

#ifdef _WIN32
InstallersFolder::InstallersFolder() {
  // The CA file lives as long as the test program: not in this folder, which goes sooner.
  tls_files();
  fs::create_directory(folder_);
  old_tmp_.resize(32767);
  old_tmp_.resize(GetEnvironmentVariableW(L"TMP", old_tmp_.data(), static_cast<DWORD>(old_tmp_.size())));
  SetEnvironmentVariableW(L"TMP", folder_.c_str());
  SetEnvironmentVariableW(L"VANTOR_STUB_ARGS", record_.c_str());
}

InstallersFolder::~InstallersFolder() {
  clear();
  SetEnvironmentVariableW(L"VANTOR_STUB_ARGS", nullptr);
  SetEnvironmentVariableW(L"TMP", old_tmp_.empty() ? nullptr : old_tmp_.c_str());
}

std::vector<std::string> InstallersFolder::installers() const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
  return names;
}

bool InstallersFolder::wait_started() const {
  for (int i = 0; i < 600 && !started(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return started();
}

bool is_installer_name(const std::string& name) {
  const std::string prefix = "vantor-setup-", suffix = ".exe";
  if (name.size() != prefix.size() + 16 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
    return false;
  return name.find_first_not_of("0123456789abcdef", prefix.size()) == prefix.size() + 16;
}

void InstallersFolder::clear() {
  // A program's file cannot be removed while it runs.
  for (const auto& e : fs::directory_iterator(folder_)) {
    std::error_code ec;
    for (int i = 0; i < 600 && !fs::remove(e.path(), ec); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::error_code ec;
  fs::remove(record_, ec);
}
#endif

}  // namespace vantor::updater::test
