#pragma once
// The installer of this program: the system puts the release in the program's place, then the new
// program is started.

#include <functional>

#include "platform/file_path.hpp"
#include "updater/installer.hpp"

namespace vantor::updater {

// Installs the release in place of `program` (platform::install_release), then calls `restart`
// with its path. An empty `program` stands for the running program, resolved when installing.
class ProgramInstaller : public Installer {
 public:
  using Restart = std::function<Result<>(const platform::FilePath& program)>;
  ProgramInstaller(platform::FilePath program, Restart restart);

  std::string_view kind() const override;
  Result<> check_replaceable() const override;
  Result<> install(std::string_view release_file) override;

 private:
  Result<platform::FilePath> resolved_program() const;

  platform::FilePath program_;
  Restart restart_;
};

}  // namespace vantor::updater
