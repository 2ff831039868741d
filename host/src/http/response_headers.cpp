/*
 * Reduces raw header lines to a JSON object, dropping a line that fails the colon, name or value
 * test and merging names that differ only in letter case.
 */
#include "http/response_headers.hpp"

#include <algorithm>
#include <string_view>

#include "net/ascii.hpp"

namespace vantor::http {
namespace {

bool is_visible_value(std::string_view value) {
  // Bytes from 0x80 up fail whether char is signed or not, being either negative or above 126. An
  // empty value passes.
  return std::all_of(value.begin(), value.end(), [](char c) { return (c >= 32 && c <= 126) || c == '\t'; });
}

std::string_view trimmed(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

OrderedJson header_map(const std::vector<std::string>& lines) {
  OrderedJson map = OrderedJson::object();
  for (std::string_view line : lines) {
    auto colon = line.find(':');
    // A line without a colon, such as `HTTP/1.1 200 OK`, holds no field.
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon);
    std::string_view value = trimmed(line.substr(colon + 1));
    if (!net::is_header_name(name) || !is_visible_value(value)) continue;
    map[net::lower_case(name)] = value;
  }
  return map;
}

}  // namespace vantor::http
