#pragma once
// Whether an http or https address parses as an absolute URL under the WHATWG URL rules. Only the
// parts that can fail for these two schemes are checked (authority, host, port); paths, queries
// and fragments never fail, they are only percent-encoded by a real parser.

#include <string_view>

namespace vantor::url {

// `input` must begin with "http://" or "https://".
bool is_valid_http_url(std::string_view input);

// The WHATWG host parser's verdict for a special scheme's host (already split from the port).
bool is_valid_host(std::string_view host);

}  // namespace vantor::url
