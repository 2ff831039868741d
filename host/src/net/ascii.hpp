/*
 * Converts and compares protocol text character by character and tests header names. Both
 * comparisons go through to_lower, so two texts are equal here exactly when their lower_case forms
 * are.
 */
#pragma once
// Letter case and header syntax of protocol text (header names, methods, schemes): ASCII only,
// no locale.

#include <algorithm>
#include <string>
#include <string_view>

namespace vantor::net {

// The two cases lie 32 apart in ASCII: 'A' (65) becomes 'a' (97). Other bytes, including those of
// multi-byte characters, come back unchanged.
constexpr char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

inline std::string lower_case(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), to_lower);
  return out;
}

inline std::string upper_case(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), to_upper);
  return out;
}

constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Sizes must be compared first, because this form of std::equal reads as many characters from
  // `b` as `a` has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return to_lower(x) == to_lower(y); });
}

constexpr bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  // An empty prefix matches any text.
  return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// A header name must be a non-empty HTTP token.
constexpr bool is_header_name(std::string_view name) {
  constexpr std::string_view symbols = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::all_of(name.begin(), name.end(), [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           symbols.find(c) != std::string_view::npos;
  });
}

}  // namespace vantor::net
