#pragma once
// Shape checks for request bodies, query values and path identifiers. Each failure is an
// HttpError with a short text naming the field.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http_types.hpp"

namespace devserver {

std::string require_text(const Json& body, const char* field);                  // present, text, not blank
std::optional<std::string> optional_text(const Json& body, const char* field);  // absent or null → none
std::int64_t require_integer(const Json& body, const char* field);

// An integer query value within [min, max]; `fallback` when absent.
std::int64_t query_integer(const Request& req, const char* name, std::int64_t fallback, std::int64_t min,
                           std::int64_t max);

// Path identifiers are short runs of letters, digits, '-', '_' and '.'; anything else cannot name
// a stored object, so it answers 404 without reaching the database.
const std::string& path_id(const Request& req, std::size_t index, const char* what);
std::int64_t path_integer(const Request& req, std::size_t index, const char* what);

[[noreturn]] void not_found(const char* what);

// What a refusal text repeats of the request (an id, a value, a path): at most kEchoLimit
// characters, cut on a character boundary and marked with "…", so an oversized value never comes
// back as an oversized message.
inline constexpr std::size_t kEchoLimit = 40;
std::string echoed(std::string_view value);

}  // namespace devserver
