/*
 * Parses an absolute http or https URL by the WHATWG rules and writes it back in normal form.
 * parse_http_url trims and cleans the input, then consumes it from left to right: scheme,
 * authority, path, query, fragment. The host goes through percent decoding, conversion to ASCII
 * and a check for forbidden characters before it is tried as an IPv4 address; a bracketed host
 * goes to the IPv6 parser instead. The parts are stored already encoded, so the href methods only
 * join them. A refusal at any step makes the whole parse return nullopt.
 */
#include "url/whatwg_url.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include <unicode/uidna.h>

namespace vantor::url {
namespace {

bool is_c0_or_space(unsigned char c) { return c <= 0x20; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Needs a character that is_hex accepts. Setting bit 0x20 folds upper case to lower, so 'B' and
// 'b' both give 11.
int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// An incomplete or malformed escape is copied unchanged: "%4" and "%zz" stay as they are. Decoding
// is a single pass, so "%2541" becomes "%41" and not "A".
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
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

// Keeps empty parts, so "a." gives "a" and "", and the result has at least one part even for empty
// input. The calls to back() below depend on that.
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
  // Opened once and shared by later calls. If opening fails, the null pointer is kept too, and
  // each later call returns nullopt.
  static UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  if (!idna) return std::nullopt;
  std::string out(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  status = U_ZERO_ERROR;
  int32_t n = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                     static_cast<int32_t>(out.size()), &info, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // ICU reports problems with the name in info.errors, apart from the status. These bits are still
  // raised with the options above, so they are masked out to leave label lengths, empty labels and
  // hyphen positions unchecked.
  constexpr uint32_t ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
                               UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (info.errors & ~ignored) return std::nullopt;
  out.resize(n);
  return out;
}

// Plain ASCII names only need lower-casing and skip ICU. A label starting with "xn--" takes the
// slow path although it is ASCII, because its Punycode has to be validated.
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
  // Mapping can remove every character, for example when the name is a lone soft hyphen, and an
  // empty host is not allowed.
  if (!ascii || ascii->empty()) return std::nullopt;
  return ascii;
}

// Applied after decoding and mapping, so it also catches characters that only appear then: "%2F"
// in a host has become "/" by this point. A "%" still present is refused as well.
bool is_forbidden_domain_code_point(unsigned char c) {
  if (c <= 0x1f || c == 0x7f) return true;
  switch (c) {
    case ' ':
    case '#':
    case '%':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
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
    // Nothing needs to follow the prefix: "0x" alone has the value 0.
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  uint64_t value = 0;
  for (char c : s) {
    int d;
    if (radix == 16 && is_hex(c))
      d = hex_value(c);
    else if (radix == 10 && is_digit(c))
      d = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7')
      d = c - '0';
    else
      return std::nullopt;
    value = value * radix + d;
    // The cap also keeps the next multiplication by 16 far below the limit of 64 bits, however
    // long the part is.
    if (value > (uint64_t{1} << 40)) value = uint64_t{1} << 40;
  }
  return value;
}

// Decides whether a host must be an IPv4 address; one trailing dot is ignored. If this returns
// true and parse_ipv4 then fails, the host is refused and not treated as a name.
bool ends_in_a_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_digit(c);
    // Digits alone are enough, even where the number is invalid: "a.08" counts as ending in a
    // number although 08 is not octal, and so it is refused later.
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

// The IPv4 parser, for a host that ends in a number: the address, or nullopt.
std::optional<uint32_t> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last number fills all the bytes the earlier ones leave. With two parts the limit is 2^24,
  // with four it is 256.
  if (numbers.back() >= (uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  uint64_t address = numbers.back();
  // Each earlier number takes one byte from the top: "127.1" gives 1 + (127 << 24), which is
  // 127.0.0.1.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(address);
}

std::string serialize_ipv4(uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xff);
    if (shift) out.push_back('.');
  }
  return out;
}

using Ipv6 = std::array<uint16_t, 8>;

// The IPv6 parser, for what stands between the brackets.
std::optional<Ipv6> parse_ipv6(std::string_view in) {
  Ipv6 address{};
  int piece = 0;
  // Index of the piece just after the "::", or -1 while none has been seen.
  int compress = -1;
  std::size_t p = 0;
  // Returns -1 past the end, which lets the parser look ahead without separate length checks.
  auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    // The "::" itself takes up one piece, which stays zero. It therefore stands for at least one
    // zero piece.
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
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
      if (length == 0) return std::nullopt;
      // The digits just read as hex were the first decimal number of an embedded IPv4 address, so
      // go back and read them again.
      p -= length;
      // The embedded address fills two pieces, so it can start at piece 6 at the latest.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two numbers share one piece, the first in the high byte: 192 and 168 give 0xc0a8.
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end, as in "1:", is refused. In "1::" another colon follows, and the
      // next round handles it as the compression.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece] = static_cast<uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // The pieces after "::" move to the end; zeros fill the gap.
    int swaps = piece - compress;
    // For "1::2", piece is 3 and compress is 2, so one swap moves the 2 from index 2 to index 7.
    // Working from the last piece backwards keeps their order.
    for (int i = 7; i != 0 && swaps > 0; --i, --swaps) std::swap(address[i], address[compress + swaps - 1]);
  } else if (piece != 8) {
    // Without "::" all eight pieces must be written out.
    return std::nullopt;
  }
  return address;
}

// Lower-case hex pieces; the first longest run of two or more zero pieces becomes "::".
std::string serialize_ipv6(const Ipv6& address) {
  int compress = -1, best = 1;
  for (int i = 0; i < 8;) {
    int run = 0;
    while (i + run < 8 && address[i + run] == 0) ++run;
    // Starting best at 1 leaves a lone zero piece uncompressed, and the strict comparison keeps
    // the first of two equal runs.
    if (run > best) {
      best = run;
      compress = i;
    }
    i += run ? run : 1;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "[";
  bool skipping_zeros = false;
  for (int i = 0; i < 8; ++i) {
    if (skipping_zeros && address[i] == 0) continue;
    skipping_zeros = false;
    if (i == compress) {
      // A piece before the run has already written its own colon, so one more completes the "::";
      // at index 0 there is none yet.
      out += i == 0 ? "::" : ":";
      skipping_zeros = true;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int d = (address[i] >> shift) & 0xf;
      // Leading zeros are dropped, but the last digit is written regardless, so a zero piece
      // outside the run prints as "0".
      if (d || started || shift == 0) {
        out.push_back(digits[d]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// The percent-encode sets a special URL uses (bytes above 0x7e, so every byte of a non-ASCII
// character, are in all of them).
bool in_c0_control_set(unsigned char c) { return c < 0x20 || c > 0x7e; }
bool in_fragment_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(unsigned char c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(unsigned char c) { return in_query_set(c) || c == '\''; }
bool in_path_set(unsigned char c) { return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}'; }
bool in_userinfo_set(unsigned char c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' || c == '\\' ||
         c == ']' || c == '^' || c == '|';
}

// "%" is in none of the sets above, so escapes already in the input pass through unchanged: "%20"
// does not become "%2520".
void percent_encode(std::string_view in, bool (*in_set)(unsigned char), std::string& out) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (unsigned char c : in) {
    if (in_set(c)) {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 0xf]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
// Receives segments after encoding. Dots and "%" are left alone by the path set, so the escaped
// spellings still match here.
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

// The path state of a special URL, from the first character after the authority up to "?", "#"
// or the end.
std::string parse_path(std::string_view in) {
  std::vector<std::string> segments;
  // Path start state: one leading separator belongs to the path's start, not to a segment.
  if (!in.empty() && is_path_separator(in.front())) in.remove_prefix(1);
  for (;;) {
    std::size_t end = 0;
    while (end < in.size() && !is_path_separator(in[end])) ++end;
    std::string segment;
    percent_encode(in.substr(0, end), in_path_set, segment);
    bool last = end == in.size();
    if (is_double_dot(segment)) {
      // With nothing left to remove, ".." has no effect, so a path cannot climb above its root.
      if (!segments.empty()) segments.pop_back();
      // A final dot segment still names a directory, and the empty segment writes its slash:
      // "/a/b/.." becomes "/a/". Empty input reaches the last branch instead, adding one empty
      // segment, which makes the path "/".
      if (last) segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(std::move(segment));
    }
    if (last) break;
    in.remove_prefix(end + 1);
  }
  std::string path;
  for (const auto& segment : segments) path += "/" + segment;
  return path;
}

// The host parser of a special scheme, for a host already split from its port: the serialised
// host, or nullopt when it is refused.
std::optional<std::string> parse_host(std::string_view host) {
  if (host.empty()) return std::nullopt;
  if (host.front() == '[') {
    if (host.size() < 2 || host.back() != ']') return std::nullopt;
    auto address = parse_ipv6(host.substr(1, host.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  // Decoding the percent escapes can produce invalid UTF-8; ICU then reports it as disallowed,
  // just as a replacement character would be.
  auto ascii = domain_to_ascii(percent_decode(host));
  if (!ascii) return std::nullopt;
  for (unsigned char c : *ascii)
    if (is_forbidden_domain_code_point(c)) return std::nullopt;
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return serialize_ipv4(*address);
  }
  return ascii;
}

}  // namespace

std::optional<HttpUrl> parse_http_url(std::string_view raw) {
  // The parser first drops leading and trailing C0 controls and spaces, then every tab and newline.
  while (!raw.empty() && is_c0_or_space(static_cast<unsigned char>(raw.front()))) raw.remove_prefix(1);
  while (!raw.empty() && is_c0_or_space(static_cast<unsigned char>(raw.back()))) raw.remove_suffix(1);
  std::string cleaned;
  cleaned.reserve(raw.size());
  for (char c : raw)
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  std::string_view input = cleaned;

  HttpUrl url;
  std::size_t colon = input.find(':');
  // There is no base URL to resolve against, so text without a scheme is refused.
  if (colon == std::string_view::npos) return std::nullopt;
  for (char c : input.substr(0, colon))
    url.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  input.remove_prefix(colon + 1);

  // Any run of slashes, either way round, leads to the authority.
  while (!input.empty() && is_path_separator(input.front())) input.remove_prefix(1);
  // The authority is cut off before looking for "@" or a port, so those characters in a path or
  // query cannot affect the host. Backslash ends it just as a slash does.
  std::size_t authority_end = input.find_first_of("/\\?#");
  std::string_view authority = input.substr(0, authority_end);
  input.remove_prefix(authority.size());

  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    if (authority.empty()) return std::nullopt;
    // The first colon divides name and password, and later ones are encoded: "u:p:q" gives the
    // password "p%3Aq".
    std::size_t split = userinfo.find(':');
    percent_encode(userinfo.substr(0, split), in_userinfo_set, url.username);
    if (split != std::string_view::npos) percent_encode(userinfo.substr(split + 1), in_userinfo_set, url.password);
  }

  // Colons inside brackets belong to an IPv6 address. For "[::1]:8080" only the colon after the
  // bracket starts the port.
  bool inside_brackets = false;
  std::size_t port_colon = std::string_view::npos;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    char c = authority[i];
    if (c == '[')
      inside_brackets = true;
    else if (c == ']')
      inside_brackets = false;
    else if (c == ':' && !inside_brackets) {
      port_colon = i;
      break;
    }
  }
  auto host = parse_host(authority.substr(0, port_colon));
  if (!host) return std::nullopt;
  url.host = std::move(*host);
  if (port_colon != std::string_view::npos) {
    std::string_view digits = authority.substr(port_colon + 1);
    uint32_t port = 0;
    for (char c : digits) {
      if (!is_digit(c)) return std::nullopt;
      port = port * 10 + (c - '0');
      // Checked after each digit, so the value cannot overflow however many digits follow.
      if (port > 65535) return std::nullopt;
    }
    uint32_t default_port = url.scheme == "http" ? 80 : 443;
    if (!digits.empty() && port != default_port) url.port = static_cast<uint16_t>(port);
  }

  std::size_t path_end = input.find_first_of("?#");
  url.path = parse_path(input.substr(0, path_end));
  // path_end is npos when neither mark is present, and remove_prefix must not be given more than
  // the remaining length.
  input.remove_prefix(std::min(path_end, input.size()));
  if (!input.empty() && input.front() == '?') {
    input.remove_prefix(1);
    std::size_t query_end = input.find('#');
    // Set even when no text follows "?", so that an empty query differs from a missing one and
    // href keeps the mark.
    url.query.emplace();
    percent_encode(input.substr(0, query_end), in_special_query_set, *url.query);
    input.remove_prefix(std::min(query_end, input.size()));
  }
  if (!input.empty() && input.front() == '#') {
    url.fragment.emplace();
    // Takes everything up to the end. Further "#" characters are kept as they are, since the
    // fragment set does not contain them.
    percent_encode(input.substr(1), in_fragment_set, *url.fragment);
  }
  return url;
}

std::string HttpUrl::href_without_fragment() const {
  std::string out = scheme + "://";
  // The "@" is written if either part is present. An empty password loses its colon, so "u:@h"
  // becomes "u@h", while a password without a name keeps it, as in ":p@h".
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty()) out += ":" + password;
    out += "@";
  }
  out += host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (query) out += "?" + *query;
  return out;
}

std::string HttpUrl::href() const {
  return fragment ? href_without_fragment() + "#" + *fragment : href_without_fragment();
}

// Runs the full parser, so it accepts exactly the inputs for which parse_http_url returns a URL.
bool is_valid_http_url(std::string_view input) { return parse_http_url(input).has_value(); }

}  // namespace vantor::url
