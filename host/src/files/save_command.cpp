/*
 * Saves a text from the page into a file picked in the save dialog. The command cleans the
 * suggested name and opens the dialog; the dialog's callback then answers a cancel directly or
 * posts the write to the worker pool, whose task gives the final answer. Text and reply travel
 * along in the captures, while the dialog and the pool are held by reference and must outlive the
 * command.
 */
#include "files/save_command.hpp"

#include <utility>

#include "platform/args.hpp"
#include "platform/files.hpp"

namespace vantor::files {
namespace {

constexpr std::size_t kMaxNameBytes = 200;
constexpr const char* kFallbackName = "untitled.txt";

// The length of the longest prefix of `text` of at most `limit` bytes that ends between two
// UTF-8 characters.
std::size_t utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // `text[end]` is the first byte left out. If it is a continuation byte, the cut would split a
  // character and moves back: with a limit of 200 and a three-byte character at bytes 199 to 201,
  // the result is 199.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

}  // namespace

std::string offered_name(std::string_view suggested) {
  // Both separators count on every platform. A suggestion that ends in one leaves an empty name,
  // and so the fallback.
  if (auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string name;
  for (char c : suggested) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) continue;
    name += c;
  }
  // A leading dot would hide the file; dots alone name the folder or its parent.
  name.erase(0, name.find_first_not_of(". "));
  // Cut before trailing spaces are trimmed, because the cut itself can leave a space at the end.
  name.resize(utf8_prefix(name, kMaxNameBytes));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name.empty() ? kFallbackName : name;
}

std::vector<platform::Command> file_commands(platform::SaveDialog& dialog, platform::WorkerPool& pool) {
  platform::Command save{
      "save_text_file",
      [](const Json& a) {
        return platform::check_args(
            "save_text_file", a,
            {{"text", platform::ArgKind::String, true}, {"suggested_name", platform::ArgKind::String, true}});
      },
      [&dialog, &pool](const Json& a, platform::Reply reply) {
        // Shared, so that copying the callback or the pool task copies a pointer and not the whole
        // text.
        auto text = std::make_shared<std::string>(a["text"].get<std::string>());
        bool shown = dialog.ask(
            offered_name(a["suggested_name"].get<std::string>()),
            [&pool, text, reply](std::optional<platform::FilePath> chosen) {
              if (!chosen) {
                reply.resolve(OrderedJson{{"saved", false}});
                return;
              }
              // A large text is written off the window's thread.
              pool.post([text, reply, path = std::move(*chosen)] {
                if (auto written = platform::write_file_atomically(path, *text); !written) {
                  reply.reject(with_prefix("保存失败: ", std::move(written).error()).text);
                  return;
                }
                reply.resolve(OrderedJson{{"saved", true}, {"file_name", platform::path_text(path.filename())}});
              });
            });
        // The callback captured its own copy of `reply`, so this one can still answer when no
        // dialog was shown.
        if (!shown) reply.reject("保存对话框已打开");
      }};
  std::vector<platform::Command> commands;
  commands.push_back(std::move(save));
  return commands;
}

}  // namespace vantor::files
