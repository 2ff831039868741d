/*
 * Turns untyped request input into checked values: body fields, query values and path parts are
 * looked up, tested for type and then for content. A failed test leaves as a thrown HttpError, 400
 * for bodies and query values and 404 for path parts, so a returned value has passed its checks.
 * Integers that arrive as text share one strict parser, whose empty result each caller turns into
 * its own error.
 */
#include "validate.hpp"

#include <charconv>

namespace devserver {

namespace {

// The parse must use up the whole text, so "12a", " 12", "+5" and "" all give nullopt, as does a
// number too large for 64 bits.
std::optional<std::int64_t> parse_integer(const std::string& text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

std::string echoed(std::string_view value) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A UTF-8 continuation byte belongs to the character before it.
    if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
    // The test sees the count before this character: 40 characters come back whole, while the
    // first byte of a 41st cuts the text at i, which is never inside a character.
    if (chars++ == kEchoLimit) return std::string(value.substr(0, i)) + "…";
  }
  return std::string(value);
}

void not_found(const char* what) { throw HttpError(404, std::string(what) + " 不存在"); }

std::string require_text(const Json& body, const char* field) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) throw HttpError(400, std::string("缺少字段 ") + field);
  if (!it->is_string()) throw HttpError(400, std::string("字段 ") + field + " 必须是文本");
  auto value = it->get<std::string>();
  if (blank(value)) throw HttpError(400, std::string("字段 ") + field + " 不能为空");
  return value;
}

std::optional<std::string> optional_text(const Json& body, const char* field) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw HttpError(400, std::string("字段 ") + field + " 必须是文本");
  return it->get<std::string>();
}

std::int64_t require_integer(const Json& body, const char* field) {
  auto it = body.find(field);
  if (it == body.end() || it->is_null()) throw HttpError(400, std::string("缺少字段 ") + field);
  if (!it->is_number_integer()) throw HttpError(400, std::string("字段 ") + field + " 必须是整数");
  return it->get<std::int64_t>();
}

std::int64_t query_integer(const Request& req, const char* name, std::int64_t fallback, std::int64_t min,
                           std::int64_t max) {
  auto text = req.query_value(name);
  // The fallback is returned as given, without the range check.
  if (!text) return fallback;
  auto value = parse_integer(*text);
  if (!value || *value < min || *value > max)
    throw HttpError(400, std::string("参数 ") + name + " 必须是 " + std::to_string(min) + " 到 " + std::to_string(max) +
                             " 之间的整数");
  return *value;
}

// The reference points into req.params, so it must not outlive the request.
const std::string& path_id(const Request& req, std::size_t index, const char* what) {
  const std::string& id = req.params.at(index);
  bool ok = !id.empty() && id.size() <= 128;
  for (char c : id)
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                c == '.');
  // Both dot names pass the character test above, so they are refused by name.
  if (!ok || id == "." || id == "..") not_found(what);
  return id;
}

std::int64_t path_integer(const Request& req, std::size_t index, const char* what) {
  auto value = parse_integer(req.params.at(index));
  // not_found never returns, so the dereference below always has a value.
  if (!value) not_found(what);
  return *value;
}

}  // namespace devserver
