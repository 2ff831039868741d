/*
 * Connects the Installer interface to the platform layer: it resolves the program path, hands it
 * to the platform's check and install functions, and calls the restart function only after a
 * successful installation.
 */
#include "updater/program_installer.hpp"

#include "platform/self_update.hpp"

namespace vantor::updater {

ProgramInstaller::ProgramInstaller(platform::FilePath program, Restart restart)
    : program_(std::move(program)), restart_(std::move(restart)) {}

std::string_view ProgramInstaller::kind() const { return platform::release_kind(); }

Result<platform::FilePath> ProgramInstaller::resolved_program() const {
  // An empty path stands for the running program, looked up again on each call.
  return program_.empty() ? platform::running_program() : Result<platform::FilePath>(program_);
}

Result<> ProgramInstaller::check_replaceable() const {
  auto program = resolved_program();
  if (!program) return std::move(program).error();
  return platform::check_release_installable(*program);
}

Result<> ProgramInstaller::install(std::string_view release_file) {
  auto program = resolved_program();
  if (!program) return std::move(program).error();
  // An error returned here leaves the restart function uncalled.
  if (auto installed = platform::install_release(*program, release_file); !installed) return installed;
  return restart_(*program);
}

std::shared_ptr<Installer> native_installer() {
  return std::make_shared<ProgramInstaller>(platform::FilePath(), platform::restart_as);
}

}  // namespace vantor::updater
