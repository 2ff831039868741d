#pragma once
// A real vantor-devserver started as a child process on a free loopback port with its own
// temporary data folder.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace devtest {

// A new empty folder under the system's temporary folder, named `prefix` and a random ending.
std::filesystem::path make_temp_folder(const std::string& prefix);

struct ServerOptions {
  double speed = 200;
  std::map<std::string, std::string> env = {{"VANTOR_DEV_PASSWORD", "test-password"}};
  std::vector<std::string> extra_args;
  std::filesystem::path data_dir;  // empty: a fresh temporary folder owned by the process object
};

class ServerProcess {
 public:
  explicit ServerProcess(ServerOptions options = {});
  ~ServerProcess();  // stops the server (SIGTERM) and removes an owned data folder
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  // Everything printed on stdout up to and including the ready line.
  const std::vector<std::string>& startup_lines() const { return lines_; }

  // Sends SIGTERM and returns the exit status (-1 when it had to be killed after `grace_ms`).
  int stop(int grace_ms = 15000);

  // Runs the executable to completion (for option errors and --help): exit code and output.
  static std::pair<int, std::string> run_to_exit(const std::vector<std::string>& args,
                                                 const std::map<std::string, std::string>& env = {});

 private:
  ServerOptions options_;
  std::filesystem::path data_dir_;
  bool owns_dir_ = false;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int port_ = 0;
  std::vector<std::string> lines_;
};

// The server most tests share: started on first use, stopped at exit.
ServerProcess& shared_server();

}  // namespace devtest
