#pragma once
// How a verified release takes the running program's place, which differs per system.

#include <string_view>

#include "platform/file_path.hpp"
#include "result.hpp"

namespace vantor::platform {

// The release manifest's key for the system this program was built for, e.g. "linux-x86_64".
std::string_view release_target();

// The kind of release file this system installs, which a manifest may append to the key: "bin"
// where the release file is the program itself.
std::string_view release_kind();

// The file of the running program.
Result<FilePath> running_program();

// Fails when a release could not or must not be put in place of `program`: a copy that the
// system's package manager installed is updated by it alone, even where its folder is writable,
// and a program in a folder this user may not write is never updated half-way from here. Checked
// before anything is downloaded.
Result<> check_release_installable(const FilePath& program);

// Fails when the verified release file is not one this system installs in the program's place
// (on Linux: an x86-64 ELF executable). Looks at its bytes only; nothing of it is run.
Result<> check_release_file(std::string_view release);

// Puts the verified release file in place of `program`. Where the release is the program itself,
// it is written beside `program`, given its permissions and made executable, and renamed over it
// in one step, so `program` is either the old or the new one, never half-written. On failure
// `program` is unchanged.
Result<> install_release(const FilePath& program, std::string_view release);

// Starts the installed `program` in place of this process, with the same arguments and
// environment. Returns only with the failure.
Result<> restart_as(const FilePath& program);

}  // namespace vantor::platform
