#pragma once
// The step that puts a verified release file in place and starts it.

#include <memory>
#include <string_view>

#include "result.hpp"

namespace vantor::updater {

class Installer {
 public:
  virtual ~Installer() = default;
  // The installer kind a manifest may append to the platform key ("<target>-<kind>").
  virtual std::string_view kind() const = 0;
  // Fails when a release could not be put in place at all, so that nothing is downloaded for it.
  virtual Result<> check_replaceable() const = 0;
  // Installs the verified release file and starts it. In the product this ends the running
  // program on success; a successful return means the restart step handed control back (tests).
  // On failure the installed program is unchanged, unless only the restart itself failed.
  virtual Result<> install(std::string_view release_file) = 0;
};

// The installer that replaces and restarts this very program.
std::shared_ptr<Installer> native_installer();

}  // namespace vantor::updater
