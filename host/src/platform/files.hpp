#pragma once
// Reading a small file without waiting on whatever else sits at its path, and writing a file so
// that a crash or a full disk never leaves it half-written.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_path.hpp"
#include "result.hpp"

namespace vantor::platform {

// Replaces the content of the file at `path` in one step: a temporary file beside it is written,
// flushed to the disk and renamed over it, so the file holds either the old or the new content.
// Creates the folder if missing. A file that is a symbolic link is written through (the link
// stays, its target gets the content); an existing file keeps its permissions, and one whose
// write permissions are all off is refused, even for a user the system would let through. What is
// not a regular file (a FIFO, a device, a folder) is refused too. The temporary file's name is
// random and never one that exists, so nothing planted in the folder redirects the write.
// Fails with "<file>: <the system's reason>".
Result<> write_file_atomically(const FilePath& path, std::string_view content);

// The whole content of the regular file at `path` (through symbolic links), if it holds at most
// `limit` bytes. Anything else at the path is refused without waiting on it or reading it to the
// end: a FIFO, a device, a folder, a longer file. Fails with "<file>: <reason>".
Result<std::string> read_regular_file(const FilePath& path, std::size_t limit);

// Whether nothing is at `path` (a symbolic link to nothing counts as nothing). False when the
// system cannot tell, so that reading the file says why.
bool is_missing(const FilePath& path);

// `path` as UTF-8 text for messages and the page, never failing: a name may hold what is no text
// (bytes that are no UTF-8 on Linux, passed on as they are for the JSON writer to replace; a lone
// surrogate on Windows, which becomes U+FFFD here).
std::string path_text(const FilePath& path);

}  // namespace vantor::platform
