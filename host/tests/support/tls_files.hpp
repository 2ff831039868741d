#pragma once
// A throw-away CA and a certificate for 127.0.0.1 signed by it, made once per test program by the
// openssl tool and removed at its end: loopback TLS servers that only the test's client trusts.
// Under Wine the build machine's side has made them and serves the TLS (support/linux_side.hpp):
// the program has the CA's certificate alone.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <process.h>

#include "support/linux_side.hpp"
#endif

namespace vantor::testing_support {

struct TlsFiles {
  std::filesystem::path ca_cert, server_cert, server_key;
};

inline const TlsFiles& tls_files() {
  struct Folder {
    std::filesystem::path path;
    Folder() {
#ifdef _WIN32
      path = std::filesystem::temp_directory_path() / ("vantor-tls-" + std::to_string(::_getpid()));
      std::filesystem::create_directory(path);
#else
      std::string pattern = (std::filesystem::temp_directory_path() / "vantor-tls-XXXXXX").string();
      if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
      path = pattern;
#endif
    }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Folder dir;
#ifdef _WIN32
  static const TlsFiles files = [] {
    std::ofstream(dir.path / "ca.crt", std::ios::binary) << linux_side("GET", "/ca");
    return TlsFiles{dir.path / "ca.crt", {}, {}};
  }();
#else
  static const TlsFiles files = [] {
    auto at = [](const char* name) { return (dir.path / name).string(); };
    auto run = [](const std::string& command) {
      if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("command failed: " + command);
    };
    std::ofstream(at("san.ext")) << "subjectAltName=IP:127.0.0.1\n";
    std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run("openssl req -x509" + ec + " -keyout " + at("ca.key") + " -out " + at("ca.crt") +
        " -days 2 -subj /CN=vantor-test-ca");
    run("openssl req" + ec + " -keyout " + at("server.key") + " -out " + at("server.csr") + " -subj /CN=127.0.0.1");
    run("openssl x509 -req -in " + at("server.csr") + " -CA " + at("ca.crt") + " -CAkey " + at("ca.key") +
        " -CAcreateserial -days 2 -extfile " + at("san.ext") + " -out " + at("server.crt"));
    return TlsFiles{at("ca.crt"), at("server.crt"), at("server.key")};
  }();
#endif
  return files;
}

}  // namespace vantor::testing_support
