#pragma once
// Linux: the release file is the new executable itself.

#include <filesystem>
#include <functional>

#include "updater/installer.hpp"

namespace vantor::updater {

// Writes the release file beside `target`, makes it executable and renames it over `target` in one
// step, so the target is either the old or the new program, never a half-written one. Then calls
// `restart` with the target path. An empty `target` stands for the running executable, resolved
// when installing.
class ExecutableInstaller : public Installer {
 public:
  using Restart = std::function<Result<>(const std::filesystem::path& target)>;
  ExecutableInstaller(std::filesystem::path target, Restart restart);

  std::string_view kind() const override { return "bin"; }
  // A program in a folder this user may not write (a packaged copy in /usr/bin) is updated by the
  // package manager, never half-way from here.
  Result<> check_replaceable() const override;
  Result<> install(std::string_view release_file) override;

 private:
  Result<std::filesystem::path> resolved_target() const;

  std::filesystem::path target_;
  Restart restart_;
};

// The real path of the running executable (/proc/self/exe resolved).
Result<std::filesystem::path> running_executable();

// Replaces this process by `program` with the same arguments and environment. Returns only with
// the failure.
Result<> exec_again(const std::filesystem::path& program);

}  // namespace vantor::updater
