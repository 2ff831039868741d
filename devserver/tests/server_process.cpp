/*
 * Starts the server executable as a child process for tests, learns its port from its output and
 * ends it again. The constructor picks a data folder, forks through spawn and reads lines until
 * one announces the address; after that a detached thread swallows the output. stop and the
 * destructor work on the same pid_, which is -1 once there is no child left to signal. run_to_exit
 * shares spawn but collects the whole output and waits for the exit.
 */
#include "server_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <stdexcept>
#include <thread>

namespace devtest {

namespace {

// The child's stdout and stderr go into one pipe, and the caller gets its read end. A failed exec
// is not thrown here: it shows only as exit status 127.
pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env, int* out_fd) {
  int pipefd[2];
  if (pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(pipefd[1], STDOUT_FILENO);
    dup2(pipefd[1], STDERR_FILENO);
    close(pipefd[0]);
    close(pipefd[1]);
    // Cleared before env is applied, so values from the tester's own shell cannot reach the
    // server.
    unsetenv("VANTOR_DEV_PASSWORD");
    unsetenv("VANTOR_DEV_USER");
    unsetenv("VANTOR_DEV_SECRET_KEY");
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VANTOR_DEVSERVER_EXE));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VANTOR_DEVSERVER_EXE, argv.data());
    _exit(127);
  }
  // While the parent still held a write end, read would not report end of output after the child
  // exits.
  close(pipefd[1]);
  *out_fd = pipefd[0];
  return pid;
}

// Reads one line, waiting at most until `deadline`; false at end of output or time-out.
bool read_line(int fd, std::string& buffer, std::string& line, std::chrono::steady_clock::time_point deadline) {
  // The buffer carries leftovers between calls. If one read delivers "a\nb\nc", this call returns
  // "a", the next returns "b", and "c" waits for its newline; without one it is not returned.
  for (;;) {
    auto nl = buffer.find('\n');
    if (nl != std::string::npos) {
      line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return true;
    }
    // Recomputed on each round, so many small chunks together cannot outlast the deadline.
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::filesystem::path make_temp_folder(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

ServerProcess::ServerProcess(ServerOptions options) : options_(std::move(options)) {
  data_dir_ = options_.data_dir;
  if (data_dir_.empty()) {
    data_dir_ = make_temp_folder("vantor-devserver");
    owns_dir_ = true;
  }
  // Port 0 lets the system choose a free port; the ready line then tells which one.
  std::vector<std::string> args = {"--port",           "0",       "--data-dir",
                                   data_dir_.string(), "--speed", std::to_string(options_.speed)};
  args.insert(args.end(), options_.extra_args.begin(), options_.extra_args.end());
  pid_ = spawn(args, options_.env, &out_fd_);

  static const std::regex ready(R"(listening on http://127\.0\.0\.1:(\d+))");
  std::string buffer, line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (read_line(out_fd_, buffer, line, deadline)) {
    lines_.push_back(line);
    std::smatch m;
    if (std::regex_search(line, m, ready)) {
      port_ = std::stoi(m[1]);
      // Keep draining the child's output so it never blocks on a full pipe.
      int fd = out_fd_;
      std::thread([fd] {
        char sink[4096];
        while (read(fd, sink, sizeof sink) > 0) {
        }
      }).detach();
      return;
    }
  }
  // Reached when the output ended or 60 seconds passed without a ready line.
  stop(1000);
  std::string seen;
  for (auto& l : lines_) seen += l + "\n";
  throw std::runtime_error("devserver did not get ready; output:\n" + seen);
}

int ServerProcess::stop(int grace_ms) {
  // Makes a second call harmless, so the destructor can follow an explicit stop.
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The child has been reaped and the system may reuse its number, so it must not be signalled
  // again.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ServerProcess::~ServerProcess() {
  stop();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (owns_dir_) std::filesystem::remove_all(data_dir_, ec);
}

std::pair<int, std::string> ServerProcess::run_to_exit(const std::vector<std::string>& args,
                                                       const std::map<std::string, std::string>& env) {
  int fd = -1;
  pid_t pid = spawn(args, env, &fd);
  std::string out;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
  // Output is drained before waiting: a child with more output than the pipe holds would otherwise
  // block and never exit.
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

ServerProcess& shared_server() {
  static ServerProcess server;
  return server;
}

}  // namespace devtest
