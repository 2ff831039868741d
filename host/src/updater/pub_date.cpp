/*
 * Reformats an RFC 3339 date-time by fixed positions: the first 19 characters have a set layout,
 * then a cursor walks the optional fraction and the required offset. Nothing is converted between
 * time zones; the numbers are checked and printed again as written. Any mismatch, including text
 * left over at the end, gives nullopt.
 */
#include "updater/pub_date.hpp"

#include <cstdio>

namespace vantor::updater {
namespace {

// Reads exactly `width` digits at `pos`.
std::optional<int> digits(std::string_view s, std::size_t pos, std::size_t width) {
  if (pos + width > s.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

std::optional<std::string> format_pub_date(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS
  auto year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  auto hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // The separators are read after the digits, because a second found at 17 and 18 proves that all
  // these indexes exist.
  if (s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') || s[13] != ':' || s[16] != ':') return std::nullopt;
  // A leap second is refused: 23:59:60 gives nullopt.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 || *minute > 59 ||
      *second > 59)
    return std::nullopt;

  std::size_t pos = 19;
  std::string fraction;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') fraction += s[pos++];
    if (fraction.empty()) return std::nullopt;
    // Digits past the ninth are cut, not rounded, and the zeros are stripped afterwards:
    // "1000000001" becomes "100000000" and then "1".
    fraction.resize(std::min<std::size_t>(fraction.size(), 9));  // nanosecond resolution
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (fraction.empty()) fraction = "0";

  char sign = '+';
  int offset_hours = 0, offset_minutes = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    auto h = digits(s, pos + 1, 2), m = digits(s, pos + 4, 2);
    // The minutes were read at pos + 4, so the colon's index before them exists too.
    if (!h || !m || s[pos + 3] != ':' || *h > 23 || *m > 59) return std::nullopt;
    // A zero offset has no sign of its own.
    sign = (s[pos] == '-' && (*h != 0 || *m != 0)) ? '-' : '+';
    offset_hours = *h;
    offset_minutes = *m;
    pos += 6;
  } else {
    return std::nullopt;
  }
  // Catches trailing text such as a space after "Z".
  if (pos != s.size()) return std::nullopt;

  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %d:%02d:%02d.%s %c%02d:%02d:00", *year, *month, *day, *hour, *minute,
                *second, fraction.c_str(), sign, offset_hours, offset_minutes);
  return std::string(text);
}

}  // namespace vantor::updater
