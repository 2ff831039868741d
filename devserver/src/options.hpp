#pragma once
// Command-line and environment settings of the development server.

#include <optional>
#include <string>
#include <vector>

namespace devserver {

struct Options {
  std::string host = "127.0.0.1";
  int port = 8787;
  std::string data_dir = "devserver-data";
  double speed = 1.0;  // how many simulated seconds pass per real second
  std::string user = "executor";
  std::optional<std::string> password;    // VANTOR_DEV_PASSWORD
  std::optional<std::string> secret_key;  // VANTOR_DEV_SECRET_KEY, 64 hex characters
  bool seed = true;
  bool traffic = true;  // simulated production traffic and the promotion scanner
  bool help = false;
};

// Fills Options from argv and the environment. Throws std::invalid_argument with a message fit
// for the operator on anything unusable, including a bind address that is not loopback.
Options parse_options(const std::vector<std::string>& args);

std::string help_text();

bool is_loopback_host(const std::string& host);

}  // namespace devserver
