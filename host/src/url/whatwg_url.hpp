#pragma once
// http and https URLs parsed and serialised by the WHATWG URL rules: the form a browser would send
// (spaces and other unsafe bytes percent-encoded, tabs and line breaks dropped, dot segments
// resolved, hosts lower-cased or turned into their ASCII form, default ports left out). Other
// schemes are refused; there is no base URL.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::url {

struct HttpUrl {
  std::string scheme;                   // "http" or "https"
  std::string username, password;       // percent-encoded, possibly empty
  std::string host;                     // serialised: domain, dotted IPv4 or [IPv6]
  std::optional<std::uint16_t> port;    // absent for the scheme's default port
  std::string path;                     // serialised, always begins with "/"
  std::optional<std::string> query;     // without its "?"
  std::optional<std::string> fragment;  // without its "#"

  std::string href() const;
  // What goes on the wire: the fragment never leaves the client.
  std::string href_without_fragment() const;
};

// The parsed URL, or nullopt when the parser refuses `input` or its scheme is not http(s).
std::optional<HttpUrl> parse_http_url(std::string_view input);

bool is_valid_http_url(std::string_view input);

}  // namespace vantor::url
