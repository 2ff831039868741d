/*
 * Signs a payload with test keys, then checks that verification accepts the untouched signature
 * and names the right reason for each altered one. The tests go through refusal(), which parses
 * our public key, wraps the signature file in base64 as the verifier expects, and reduces the
 * outcome to a text. The last test exercises the key parser alone.
 */
#include "updater/minisign.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace vantor::updater {
namespace {

using test::Algorithm;
using testing::HasSubstr;

class Minisign : public testing::Test {
 protected:
  // Why `signature_file` is refused for `data`, or "" when it verifies.
  static std::string refusal(const std::string& data, const std::string& signature_file) {
    auto key = parse_minisign_key(test::our_key().public_key());
    if (!key) return "our key: " + key.error().text;
    auto verified = verify_minisign(data, test::base64(signature_file), *key);
    return verified ? "" : verified.error().text;
  }

  // The length 21 is the byte \x7f plus 20 characters; the literal is split since E is a hex digit
  // and would join the escape. With the zeros the payload has 1021 bytes, so offset 500 used below
  // lies inside it.
  const std::string data = std::string(
                               "\x7f"
                               "ELF release payload\n",
                               21) +
                           std::string(1000, '\0');
};

TEST_F(Minisign, AcceptsBothSignatureAlgorithmsOfTheTool) {
  for (auto algorithm : {Algorithm::Ed, Algorithm::PreHashed}) {
    std::string sig = test::our_key().sign(data, algorithm);
    // The tool marks legacy signatures "Ed" and pre-hashed ones "ED".
    EXPECT_EQ(test::base64_decode(test::line_of(sig, 1)).substr(0, 2), algorithm == Algorithm::Ed ? "Ed" : "ED");
    EXPECT_EQ(refusal(data, sig), "");
  }
}

TEST_F(Minisign, RefusesEveryTamperedPart) {
  std::string good = test::our_key().sign(data);
  std::string sig_line = test::base64_decode(test::line_of(good, 1));
  // Changes one byte of the decoded signature line and encodes it again. Bytes 0 and 1 hold the
  // algorithm, 2 to 9 the key id, and the 64 signature bytes follow.
  auto sig_line_with = [&](std::size_t offset, char byte) {
    std::string raw = sig_line;
    raw[offset] = byte;
    return test::with_line(good, 1, test::base64(raw));
  };
  std::string foreign = test::their_key().sign(data);
  std::string foreign_raw = test::base64_decode(test::line_of(foreign, 1));
  foreign_raw.replace(2, 8, sig_line.substr(2, 8));  // claims our key id

  std::string flipped = data;
  flipped[500] ^= 0x01;
  // The reasons tell the checks apart: a foreign signature fails on its key id, and once it claims
  // ours, on the signature itself. The trusted comment has its own global signature, so editing it
  // is caught although the file still matches. The last case searches from size - 2 to step over
  // the final newline and cuts off the whole last line.
  struct Case {
    const char* name;
    std::string data, signature, why;
  } cases[] = {
      {"another key", data, foreign, "key id mismatch"},
      {"another key under our key id", data, test::with_line(foreign, 1, test::base64(foreign_raw)),
       "does not match the file"},
      {"altered key id", data, sig_line_with(2, sig_line[2] ^ 0x20), "key id mismatch"},
      {"flipped byte in the file", flipped, good, "does not match the file"},
      {"flipped byte in the signature", data, sig_line_with(40, sig_line[40] ^ 0x01), "does not match the file"},
      {"edited trusted comment", data, test::with_line(good, 2, "trusted comment: release!"),
       "trusted comment does not match"},
      {"unknown algorithm", data, sig_line_with(1, 'X'), "unsupported algorithm"},
      {"missing global signature", data, good.substr(0, good.rfind('\n', good.size() - 2) + 1),
       "not a minisign signature file"},
  };
  for (const auto& c : cases) EXPECT_THAT(refusal(c.data, c.signature), HasSubstr(c.why)) << c.name;
}

TEST_F(Minisign, PublicKeyMustBeAWholeKeyFile) {
  std::string key_line = test::line_of(test::base64_decode(test::our_key().public_key()), 1);
  // In turn: the key line without its file, a file lacking the comment line, text that is not
  // base64, and a file of the right shape whose key decodes to just 3 bytes.
  for (const std::string& bad :
       {key_line, test::base64(key_line), std::string("not base64!"), test::base64("untrusted comment: x\nAAAA\n")})
    EXPECT_FALSE(parse_minisign_key(bad).ok()) << bad;
}

}  // namespace
}  // namespace vantor::updater
