// Compares our URL parser with Node's WHATWG URL parser over generated corpora: the same addresses
// must be refused, and the accepted ones must serialise to the same text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <nlohmann/json.hpp>

#include "url/whatwg_url.hpp"

namespace vantor {
namespace {

// Every part of the authority that can fail: hosts of each kind, ports, user information.
std::vector<std::string> authority_corpus() {
  // Some entries are split into two adjacent literals, as in "a\x7f" "b": a hex escape takes every
  // hex digit that follows, so an unsplit "\x7fb" would be read as one escape too large for a
  // char.
  const std::vector<std::string> hosts = {
      "example.com",
      "EXAMPLE.Com",
      "a..b",
      "a.b.",
      ".",
      "..",
      "-a-.com",
      "a_b.com",
      "xn--bcher-kva.de",
      "XN--BCHER-KVA.de",
      "xn--a.com",
      "xn--",
      "xn--ls8h.la",
      "a.xn--",
      "bücher.de",
      "MÜNCHEN.de",
      "例え.jp",
      "😀.com",
      "ｅｘａｍｐｌｅ.com",
      "ex\u00adample.com",
      "a\u200db.com",
      "a\u200cb.com",
      "\u0661.com",
      "\u05d0\u05d1.com",
      "a\u05d0.com",
      "ex ample.com",
      "ex%20ample.com",
      "ex%41mple.com",
      "%zz",
      "%e4%be%8b.jp",
      "%ff.com",
      "a<b",
      "a^b",
      "a|b",
      "a%b",
      "a\x7f"
      "b",
      "a\x01"
      "b",
      "127.0.0.1",
      "127.1",
      "0x7f.1",
      "0X7F.0.0.1",
      "0177.0.0.1",
      "256.0.0.1",
      "1.2.3.256",
      "1.2.3.4.5",
      "1.2.3.4.",
      "1.2.3.4..",
      "4294967295",
      "4294967296",
      "0x100000000",
      "09.1.1.1",
      "0x",
      "0x.1",
      "1.0x",
      "a.1",
      "1.a",
      "a.0x1",
      "0xg.1",
      "[::1]",
      "[::]",
      "[1:2:3:4:5:6:7:8]",
      "[1:2:3:4:5:6:7:8:9]",
      "[::ffff:1.2.3.4]",
      "[::1.2.3]",
      "[::1.2.3.4.5]",
      "[::01.2.3.4]",
      "[1::2::3]",
      "[::1",
      "::1]",
      "[12345::]",
      "[:1]",
      "[1:]",
      "[::1]x",
      "[v1.x]",
      "[fe80::1%25eth0]",
      "[0:0:1:0:0:0:0:0]",
      "[1:0:0:2:0:0:0:3]",
      "[ABCD:0:0::0:1]",
      "",
  };
  // These sit on both sides of the limits: 65535 is the largest port and 65536 is one too many,
  // ":" is an empty port, and ":00080" is 80 with leading zeros. 80 and 443 are defaults for one
  // scheme each, so a serialiser drops :80 after http but keeps it after https.
  const std::vector<std::string> ports = {"",   ":",   ":80", ":443",   ":65535",      ":65536",
                                          ":0", ":-1", ":8a", ":00080", ":99999999999"};
  const std::vector<std::string> userinfos = {"", "u@", "u:p@", "@", "a@b@", ":@", "ü s:p w@", "u:p:q@"};
  const std::vector<std::string> tails = {"", "/p?q#f", "\\x", "?x"};
  std::vector<std::string> out;
  // The slashes vary on purpose, because WHATWG parsing of http and https accepts any number of
  // them: "HTTP:" + "example.com" still has the host example.com. Each host added above yields 3 *
  // 8 * 11 * 4 = 1056 addresses.
  for (const char* scheme : {"http://", "https:///", "HTTP:"})
    for (const auto& u : userinfos)
      for (const auto& h : hosts)
        for (const auto& p : ports)
          for (const auto& t : tails) out.push_back(scheme + u + h + p + t);
  return out;
}

// What a page's request path can hold: every printable ASCII character, white space and line
// breaks, non-ASCII text, dot segments and backslashes, in path, query and fragment.
std::vector<std::string> path_corpus() {
  std::vector<std::string> pieces = {"",     "/",    "//",         "//double", "a b",  "a\tb",  "a\nb",      "a\r\nb",
                                     "ü",    "例え", "😀",          "%",        "%2",   "%20",   "%zz",       ".",
                                     "..",   "%2e",  "%2E%2e",     ".%2e",     "x/..", "x/./y", "x/../../y", "\\",
                                     "a\\b", "...",  "x/%2e%2e/y", "\x7f",     "\x01", " ",     "\u00a0",    "\u3000",
                                     "[]",   "@:",   "x?y",        "x#y",      "?",    "#",     "??",        "##"};
  // Stops at 0x7e, the last printable character; 0x7f is already in the list. The letters on both
  // sides keep the character from being trimmed or read as a whole segment. This adds 94 pieces to
  // the 40 above.
  for (char c = 0x21; c < 0x7f; ++c) pieces.push_back(std::string("a") + c + "b");
  std::vector<std::string> out;
  // Each piece is used both before and after the joiner, so 3 * 134 * 134 * 3 = 161604 addresses.
  // The base ending in /api gives dot segments something to climb out of: /api/x/../../y becomes
  // /y. The inner parentheses are needed because base and "/" are both plain char pointers, which
  // cannot be added.
  for (const char* base : {"http://h.example", "https://h.example:8443/api", "http://127.0.0.1:1"})
    for (const auto& path : pieces)
      for (const auto& query : pieces)
        for (const char* join : {"/", "?", "#"}) out.push_back(base + ("/" + path + join + query));
  return out;
}

#ifdef _WIN32
// Under Wine, Node is a program of the build machine, which a Windows program cannot start: a
// first run writes each corpus into VANTOR_URL_ORACLE_DIR, Node answers beside it, and the second
// run reads the answers (oracle_under_wine.sh runs the three).
std::string ask_node(const std::vector<std::string>& inputs) {
  const char* folder = std::getenv("VANTOR_URL_ORACLE_DIR");
  if (!folder) return {};
  // Files are named after the running test, so each test has its own pair. Once answers exist the
  // corpus is not written again, so after changing a corpus, delete its .answers.json before the
  // first run.
  std::filesystem::path corpus =
      std::filesystem::path(folder) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::ifstream answers(corpus.string() + ".answers.json", std::ios::binary);
  if (!answers) {
    std::ofstream(corpus.string() + ".in.json", std::ios::binary) << nlohmann::json(inputs).dump();
    // Empty text becomes an empty answer list, so the run that only writes the corpus fails the
    // size check in expect_agreement.
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(answers), std::istreambuf_iterator<char>());
}
#else
std::string ask_node(const std::vector<std::string>& inputs) {
  // The process id keeps test processes running at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("url-oracle-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto in_path = dir / "in.json";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // Node reads it. dump() throws on invalid UTF-8, so corpus strings must be valid UTF-8; stray
  // bytes are written percent-encoded, as in "%ff.com".
  std::ofstream(in_path) << nlohmann::json(inputs).dump();
  std::string command = std::string("node ") + URL_ORACLE_SCRIPT + " < " + in_path.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string text;
  char buf[65536];
  for (std::size_t n; pipe && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
  if (pipe) ::pclose(pipe);
  std::filesystem::remove_all(dir);
  return text;
}
#endif

// Answers are matched to inputs by position, with JSON null standing for a refused address. Empty
// text is caught first because parsing it would throw.
std::vector<std::optional<std::string>> oracle(const std::vector<std::string>& inputs) {
  std::string text = ask_node(inputs);
  std::vector<std::optional<std::string>> hrefs;
  if (text.empty()) return hrefs;
  for (const auto& href : nlohmann::json::parse(text))
    hrefs.push_back(href.is_null() ? std::nullopt : std::optional(href.get<std::string>()));
  return hrefs;
}

void expect_agreement(const std::vector<std::string>& inputs) {
  auto expected = oracle(inputs);
  // Must stay an ASSERT: it leaves the function on a mismatch, and the loop below indexes expected
  // by the position in inputs.
  ASSERT_EQ(expected.size(), inputs.size()) << "Node's answers";
  int disagreements = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    auto parsed = url::parse_http_url(inputs[i]);
    std::optional<std::string> ours = parsed ? std::optional(parsed->href()) : std::nullopt;
    // Comparing optionals covers both kinds of disagreement: one side refusing, or two different
    // texts. The counter is raised only on a mismatch, and it goes on counting after the first 100
    // are printed, so the total below is complete.
    if (ours != expected[i] && ++disagreements <= 100)
      ADD_FAILURE() << nlohmann::json(inputs[i]).dump() << "\n  node: " << expected[i].value_or("(refused)")
                    << "\n  ours: " << ours.value_or("(refused)");
    // The validity check must give the same verdict as the full parse, whatever Node says.
    if (ours.has_value() != url::is_valid_http_url(inputs[i])) ADD_FAILURE() << inputs[i];
  }
  EXPECT_EQ(disagreements, 0) << "of " << inputs.size() << " addresses";
}

TEST(UrlDifferential, AuthoritiesAgreeWithNode) { expect_agreement(authority_corpus()); }

TEST(UrlDifferential, PathsQueriesAndFragmentsAgreeWithNode) { expect_agreement(path_corpus()); }

// The space in the path becomes %20, while the fragment goes together with its "#".
TEST(HttpUrl, TheFragmentStaysWithTheClient) {
  auto parsed = url::parse_http_url("http://h.example/a b?q=1#frag ment");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->href_without_fragment(), "http://h.example/a%20b?q=1");
}

TEST(HttpUrl, OtherSchemesAreRefused) {
  // "h.example/x" and the empty string have no scheme, and no base address is given to supply one.
  for (const char* input : {"ftp://h.example/", "file:///etc/passwd", "h.example/x", "javascript:alert(1)", ""})
    EXPECT_FALSE(url::parse_http_url(input)) << input;
}

}  // namespace
}  // namespace vantor
