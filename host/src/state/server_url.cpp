/*
 * Reduces address text to a usable http or https address or the build's default. White space is
 * trimmed by decoded code point, then trailing slashes go, then the scheme and the URL check
 * decide. A caller learns of a bad address only by getting the default back.
 */
#include "state/server_url.hpp"

#include <cstdint>

#include "url/whatwg_url.hpp"

namespace vantor::state {

const std::string_view DEFAULT_SERVER_URL = VANTOR_DEFAULT_SERVER_URL;

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Length of the UTF-8 sequence starting at s[i] and its code point; invalid bytes count as one
// byte that is not white space.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& cp) {
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    cp = 0xfffd;
    return 1;
  }
  // The mask keeps the lead byte's payload: 0xE3 gives 3, and the bytes 0x80 0x80 after it make
  // 0x3000, the ideographic space.
  cp = len == 1 ? b : b & (0x7f >> len);
  for (std::size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xc0) != 0x80) {
      cp = 0xfffd;
      return 1;
    }
    cp = (cp << 6) | (c & 0x3f);
  }
  return len;
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    char32_t cp;
    std::size_t len = decode_at(s, begin, cp);
    if (!is_white_space(cp)) break;
    begin += len;
  }
  // Scanning forward keeps the decoding aligned on lead bytes; inner white space stays, since a
  // later character moves the end past it.
  std::size_t end = begin;  // end of the last non-white-space character
  for (std::size_t i = begin; i < s.size();) {
    char32_t cp;
    std::size_t len = decode_at(s, i, cp);
    i += len;
    if (!is_white_space(cp)) end = i;
  }
  return s.substr(begin, end - begin);
}

}  // namespace

std::string normalize_server_url(std::string_view text) {
  std::string_view s = trim_white_space(text);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  bool http = s.starts_with("http://") || s.starts_with("https://");
  if (http && url::is_valid_http_url(s)) return std::string(s);
  return std::string(DEFAULT_SERVER_URL);
}

}  // namespace vantor::state
