/*
 * Decides whether the host and port of an http or https address would parse, answering only yes or
 * no. is_valid_http_url cuts out the two and checks the port itself. is_valid_host sends a
 * bracketed host to the IPv6 check; other hosts are percent-decoded, converted to ASCII and
 * searched for forbidden characters, and go to the IPv4 check if the last label looks like a
 * number. The scheme is the caller's to check, and path, query and fragment are not looked at.
 */
#include "state/url_validity.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <unicode/uidna.h>

namespace vantor::url {
namespace {

bool is_c0_or_space(unsigned char c) { return c <= 0x20; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Only for characters that pass is_hex. Setting bit 0x20 folds upper case onto lower, so 'B' gives
// 'b' - 'a' + 10 = 11.
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // An incomplete escape such as "%4" stays as it is, and its '%' later makes the host invalid.
    if (in[i] == '%' && i + 2 < in.size() && is_hex(in[i + 1]) && is_hex(in[i + 2])) {
      out.push_back(static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2])));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Gives at least one part, which the callers' use of back() relies on: "" gives one empty part,
// "a." gives "a" and "".
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool starts_with_xn(std::string_view label) {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

// UTS #46 ToASCII with the WHATWG parameters: CheckHyphens and VerifyDnsLength off, CheckJoiners
// on, non-transitional, no STD3 rules. The bidi rule is left out: the reference parser these checks
// are compared with (Node's) does not apply it and accepts hosts such as "١.com" or "aא.com".
std::optional<std::string> uts46_to_ascii(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  // Opened on first use and shared by later calls; if that fails, the null stays and each host
  // that needs it is refused.
  static UIDNA* idna =
      uidna_openUTS46(UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  if (!idna) return std::nullopt;
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  status = U_ZERO_ERROR;
  int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                     static_cast<int32_t>(out.size()), &info, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // ICU has no option to switch these checks off, so their errors are masked out instead.
  constexpr uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                               UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                               UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (info.errors & ~ignored) return std::nullopt;
  out.resize(n);
  return out;
}

// Plain ASCII only needs lower case. A label that begins with "xn--" takes the ICU path even so,
// because its encoded form has to be verified.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  bool fast = is_ascii(domain);
  if (fast)
    for (auto label : split_dots(domain))
      if (starts_with_xn(label)) fast = false;
  if (fast) {
    std::string lower = domain;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    return lower;
  }
  auto ascii = uts46_to_ascii(domain);
  // A host made only of ignored characters, such as a soft hyphen, maps to nothing.
  if (!ascii || ascii->empty()) return std::nullopt;
  return ascii;
}

bool is_forbidden_domain_code_point(unsigned char c) {
  if (c <= 0x1f || c == 0x7f) return true;
  switch (c) {
    case ' ': case '#': case '%': case '/': case ':': case '<': case '>': case '?': case '@':
    case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// An IPv4 number part: decimal, 0x-prefixed hex or 0-prefixed octal. Values saturate far above
// 2^32, which is all the range checks need.
std::optional<uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  // A bare "0x" has no digits left and counts as 0.
  uint64_t value = 0;
  for (char c : s) {
    int d;
    if (radix == 16 && is_hex(c)) d = hex_value(c);
    else if (radix == 10 && is_digit(c)) d = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7') d = c - '0';
    else return std::nullopt;
    value = value * radix + d;
    // Capping after each digit keeps the next value * radix + d within 64 bits, however long the
    // part is.
    if (value > (uint64_t{1} << 40)) value = uint64_t{1} << 40;
  }
  return value;
}

bool ends_in_a_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // A label such as "09" is no valid octal number, yet its digits still commit the host to the
  // IPv4 check, which refuses it.
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_digit(c);
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

bool is_valid_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return false;
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return false;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return false;
  // The last number fills the bytes the others leave: with two parts the limit is 2^24, so
  // 16777215 passes and 16777216 does not; with four it is 256.
  return numbers.back() < (uint64_t{1} << (8 * (5 - numbers.size())));
}

// Here `piece` counts the 16-bit groups filled so far, and `compress` is -1 until "::" is seen,
// which may happen once. The "::" itself counts as one group.
bool is_valid_ipv6(std::string_view in) {
  std::array<uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return false;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return false;
    // The colon after a group is consumed with that group, so one found here completes a "::".
    if (at(p) == ':') {
      if (compress != -1) return false;
      ++p;
      compress = ++piece;
      continue;
    }
    int value = 0, length = 0;
    while (length < 4 && at(p) != -1 && is_hex(static_cast<char>(at(p)))) {
      value = value * 16 + hex_value(static_cast<char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return false;
      // The digits were read as hex; step back to read them again as the first decimal part.
      p -= length;
      // The dotted tail fills two groups, so at most six may come before it.
      if (piece > 6) return false;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return false;
        }
        if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return false;
        while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) ipv4_piece = number;
          else if (ipv4_piece == 0) return false;
          else ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return false;
          ++p;
        }
        // Two decimal parts share a group: 192 and then 168 give 192 * 256 + 168 = 0xC0A8.
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return false;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon may not end the address; in "1::" the second colon is still there, and the
      // loop takes it.
      if (at(p) == -1) return false;
    } else if (at(p) != -1) {
      return false;
    }
    address[piece] = static_cast<uint16_t>(value);
    ++piece;
  }
  // Without "::" all eight groups must be written out; with it, the ones left out stand for zeros.
  if (compress == -1 && piece != 8) return false;
  return true;
}

}  // namespace

bool is_valid_host(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    if (host.size() < 2 || host.back() != ']') return false;
    return is_valid_ipv6(host.substr(1, host.size() - 2));
  }
  // Decoding the percent escapes can produce invalid UTF-8; ICU then reports it as disallowed,
  // just as a replacement character would be.
  auto ascii = domain_to_ascii(percent_decode(host));
  if (!ascii) return false;
  for (unsigned char c : *ascii)
    if (is_forbidden_domain_code_point(c)) return false;
  // The converted form is tested, so escaped digits such as "%31" count as digits too.
  if (ends_in_a_number(*ascii)) return is_valid_ipv4(*ascii);
  return true;
}

bool is_valid_http_url(std::string_view raw) {
  // The parser first drops leading and trailing C0 controls and spaces, then every tab and newline.
  while (!raw.empty() && is_c0_or_space(static_cast<unsigned char>(raw.front()))) raw.remove_prefix(1);
  while (!raw.empty() && is_c0_or_space(static_cast<unsigned char>(raw.back()))) raw.remove_suffix(1);
  std::string input;
  for (char c : raw)
    if (c != '\t' && c != '\n' && c != '\r') input.push_back(c);

  // For these schemes a backslash counts as a slash, and any number of either may stand before the
  // host.
  std::size_t p = input.find(':') + 1;
  while (p < input.size() && (input[p] == '/' || input[p] == '\\')) ++p;
  std::size_t end = input.find_first_of("/\\?#", p);
  std::string_view authority = std::string_view(input).substr(p, end == std::string::npos ? std::string::npos : end - p);

  // Credentials end at the last '@': in "a@b@c" the host is "c".
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return false;

  bool inside_brackets = false;
  std::size_t colon = std::string_view::npos;
  // Colons inside brackets belong to an IPv6 address; the first one outside starts the port.
  for (std::size_t i = 0; i < authority.size(); ++i) {
    char c = authority[i];
    if (c == '[') inside_brackets = true;
    else if (c == ']') inside_brackets = false;
    else if (c == ':' && !inside_brackets) {
      colon = i;
      break;
    }
  }
  std::string_view host = authority.substr(0, colon);
  if (!is_valid_host(host)) return false;
  if (colon == std::string_view::npos) return true;

  // An empty port, as in "host:", passes. Testing the limit after each digit also keeps a long
  // port from overflowing.
  uint32_t port = 0;
  for (char c : authority.substr(colon + 1)) {
    if (!is_digit(c)) return false;
    port = port * 10 + (c - '0');
    if (port > 65535) return false;
  }
  return true;
}

}  // namespace vantor::url
