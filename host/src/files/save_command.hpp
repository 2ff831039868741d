#pragma once
// `save_text_file`: the page hands over a text and a suggested file name; the operator chooses
// the file in the system's save dialog, and the host writes the text there. The page never names
// a path, and a cancelled dialog is an answer, not a failure.

#include <string>
#include <string_view>
#include <vector>

#include "platform/command.hpp"
#include "platform/save_dialog.hpp"
#include "platform/worker_pool.hpp"

namespace vantor::files {

// The name the dialog offers: the last component of `suggested`, without control characters or
// leading dots, at most 200 bytes (cut between characters); a fixed name when nothing is left.
std::string offered_name(std::string_view suggested);

// The command, writing on `pool` once the operator has chosen.
std::vector<platform::Command> file_commands(platform::SaveDialog& dialog, platform::WorkerPool& pool);

}  // namespace vantor::files
