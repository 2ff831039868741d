/*
 * Checks normalize_server_url against a table of inputs: what it trims, what it keeps letter for
 * letter, and what makes it fall back to the default address.
 */
#include <gtest/gtest.h>

#include "state/server_url.hpp"

namespace vantor::state {
namespace {

const std::string kDefault = VANTOR_DEFAULT_SERVER_URL;

struct Case {
  std::string input;
  std::string expected;  // empty: DEFAULT_SERVER_URL
};

TEST(NormalizeServerUrl, Table) {
  const Case cases[] = {
      // Trimming: white space of every kind at both ends, then every trailing slash.
      Case{"  https://console.example.com//  ", "https://console.example.com"},
      Case{"\t\n\u00a0\u3000https://a.example\u2028", "https://a.example"},
      Case{"https://a.example/api/", "https://a.example/api"}, Case{"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
      // Kept exactly as written, not re-serialised.
      Case{"https://A.Example.COM/Path?q=1", "https://A.Example.COM/Path?q=1"},
      Case{"https://bücher.example", "https://bücher.example"}, Case{"http://[::1]:8080", "http://[::1]:8080"},
      Case{"http://0x7f.1", "http://0x7f.1"}, Case{"https://user:pw@host.example", "https://user:pw@host.example"},
      // Not an http(s) address, or not parseable.
      Case{"", ""}, Case{"   ", ""}, Case{"ftp://files.example", ""}, Case{"HTTPS://a.example", ""},
      Case{"https://", ""}, Case{"https:///", ""}, Case{"https:a.example", ""}, Case{"console.example.com", ""},
      Case{"https://a b.example", ""}, Case{"https://a.example:65536", ""}, Case{"https://a.example:8a", ""},
      Case{"http://256.1.1.1", ""}, Case{"http://[::1", ""}, Case{"http://[1::2::3]", ""}, Case{"http://user@", ""},
      Case{"http://:80", ""}, Case{"http://a\u200db.example", ""}, Case{"http://ex%zzample.com", ""}};
  // An empty expectation is replaced by the default here, so the table does not depend on the
  // address the build sets. The input is printed to tell the rows apart.
  for (const Case& c : cases)
    EXPECT_EQ(normalize_server_url(c.input), c.expected.empty() ? kDefault : c.expected) << c.input;
}

}  // namespace
}  // namespace vantor::state
