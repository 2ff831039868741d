#pragma once
// Writing a whole file so that a failure half-way never leaves it cut short: the text goes to a
// temporary file beside it, which then replaces it in one rename.

#include <filesystem>
#include <string>

#include "result.hpp"

namespace vantor::files {

// Writes `text` to `link`, creating its folder when missing. A symbolic link is written through
// (the link stays, its target gets the text); an existing file keeps its permission bits, and one
// whose write bits are all off is refused even for a user the file system would let through.
// A failure names the file and the cause.
Result<> write_file_atomically(const std::filesystem::path& link, const std::string& text);

}  // namespace vantor::files
