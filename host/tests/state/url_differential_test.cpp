// Compares our URL validity check with Node's WHATWG URL parser over a generated corpus.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "state/url_validity.hpp"

namespace vantor {
namespace {

// Crosses each scheme, userinfo, host, port and tail, so one more host adds 2 * 5 * 10 * 4 = 400
// addresses.
std::vector<std::string> corpus() {
  // "a\x7f" "b" is split because a hex escape swallows all hex digits after it: \x7fb would be one
  // escape too large for a char.
  const std::vector<std::string> hosts = {
      "example.com", "EXAMPLE.Com", "a..b", "a.b.", ".", "..", "-a-.com", "a_b.com", "xn--bcher-kva.de",
      "XN--BCHER-KVA.de", "xn--a.com", "xn--", "xn--ls8h.la", "a.xn--", "bücher.de", "MÜNCHEN.de",
      "例え.jp", "😀.com", "ｅｘａｍｐｌｅ.com", "ex\u00adample.com", "a\u200db.com", "a\u200cb.com",
      "\u0661.com", "\u05d0\u05d1.com", "a\u05d0.com", "ex ample.com", "ex%20ample.com", "ex%41mple.com",
      "%zz", "%e4%be%8b.jp", "%ff.com", "a<b", "a^b", "a|b", "a%b", "a\x7f" "b", "a\x01" "b",
      "127.0.0.1", "127.1", "0x7f.1", "0X7F.0.0.1", "0177.0.0.1", "256.0.0.1", "1.2.3.256", "1.2.3.4.5",
      "1.2.3.4.", "1.2.3.4..", "4294967295", "4294967296", "0x100000000", "09.1.1.1", "0x", "0x.1",
      "1.0x", "a.1", "1.a", "a.0x1", "0xg.1", "[::1]", "[::]", "[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8:9]",
      "[::ffff:1.2.3.4]", "[::1.2.3]", "[::1.2.3.4.5]", "[::01.2.3.4]", "[1::2::3]", "[::1", "::1]",
      "[12345::]", "[:1]", "[1:]", "[::1]x", "[v1.x]", "[fe80::1%25eth0]", "",
  };
  // 65535 is the highest port and 65536 the first beyond it; ":" gives an empty port, and the last
  // entry overflows 32 bits.
  const std::vector<std::string> ports = {"", ":", ":80", ":65535", ":65536", ":0", ":-1", ":8a", ":00080",
                                          ":99999999999"};
  const std::vector<std::string> userinfos = {"", "u@", "u:p@", "@", "a@b@"};
  // For http and https the WHATWG parser treats a backslash as a slash, so "\\x" ends the host
  // just as "/" and "?" do.
  const std::vector<std::string> tails = {"", "/p?q#f", "\\x", "?x"};
  std::vector<std::string> out;
  // The third slash is deliberate: the WHATWG parser skips surplus slashes after these schemes and
  // still reads a host next.
  for (const char* scheme : {"http://", "https:///"})
    for (const auto& u : userinfos)
      for (const auto& h : hosts)
        for (const auto& p : ports)
          for (const auto& t : tails) out.push_back(scheme + u + h + p + t);
  return out;
}

std::vector<bool> oracle(const std::vector<std::string>& inputs) {
  auto dir = std::filesystem::temp_directory_path() / ("url-oracle-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto in_path = dir / "in.json";
  // The temporary stream closes at the end of this statement, so the file is complete before node
  // reads it. JSON carries control characters intact.
  std::ofstream(in_path) << nlohmann::json(inputs).dump();
  std::string command = std::string("node ") + URL_ORACLE_SCRIPT + " < " + in_path.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string text;
  char buf[65536];
  // If popen fails, the text stays empty and the parse below throws, so a run without an oracle
  // cannot pass.
  for (std::size_t n; pipe && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
  if (pipe) ::pclose(pipe);
  std::filesystem::remove_all(dir);
  return nlohmann::json::parse(text).get<std::vector<bool>>();
}

TEST(UrlDifferential, AgreesWithNodeUrlParser) {
  auto inputs = corpus();
  auto expected = oracle(inputs);
  // Must stop the test on a mismatch, since the loop indexes both lists with one index.
  ASSERT_EQ(expected.size(), inputs.size());
  int disagreements = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // The increment runs for each disagreement, but only the first 1000 are printed; the total
    // below still counts them all.
    if (url::is_valid_http_url(inputs[i]) != expected[i] && ++disagreements <= 1000)
      ADD_FAILURE() << "node says " << (expected[i] ? "valid" : "invalid") << ": " << inputs[i];
  }
  EXPECT_EQ(disagreements, 0) << "of " << inputs.size() << " addresses";
}

}  // namespace
}  // namespace vantor
