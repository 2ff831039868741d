// Byte-to-text decoding: maximal invalid subparts become one U+FFFD each, and a character split
// between blocks is held back until it is whole.

#include <gmock/gmock.h>

#include "http/utf8_decoder.hpp"

namespace vantor::http {
namespace {

constexpr std::string_view fffd = "\xEF\xBF\xBD";

// Each replacement is three bytes long, so replaced(2) is a string of six bytes, not two.
std::string replaced(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += fffd;
  return text;
}

class WholeBodyTest : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(WholeBodyTest, DecodesLikeTheWebPlatform) { EXPECT_EQ(decode_utf8(GetParam().first), GetParam().second); }

// The counts follow from how far a sequence could still have become valid. After E0 the next byte
// must be A0 to BF, so in E0 80 80 the lead fails alone and each continuation byte is invalid by
// itself: three replacements. F0 9F 98 is a correct start that merely lacks its last byte, so all
// three bytes share one.
INSTANTIATE_TEST_SUITE_P(Bytes, WholeBodyTest,
                         ::testing::Values(std::pair{"plain ascii", "plain ascii"},
                                           std::pair{"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
                                                     "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
                                           std::pair{"a\x80"
                                                     "b",
                                                     "a" + replaced(1) + "b"},          // lone continuation
                                           std::pair{"\xC0\x80", replaced(2)},          // overlong lead
                                           std::pair{"\xE0\x80\x80", replaced(3)},      // overlong three-byte
                                           std::pair{"\xED\xA0\x80", replaced(3)},      // surrogate
                                           std::pair{"\xF4\x90\x80\x80", replaced(4)},  // above U+10FFFF
                                           std::pair{"\xF0\x9F\x98"
                                                     "a",
                                                     replaced(1) + "a"},        // truncated, one subpart
                                           std::pair{"\xE4\xB8", replaced(1)},  // truncated at the end
                                           std::pair{"\xFF\xFE", replaced(2)}));

// Cuts the four-byte character after one, two and three bytes. The "x" shows that text before the
// held-back bytes is not delayed with them, and the "y" that decoding goes on normally after the
// character is joined.
TEST(Utf8DecoderTest, CharacterSplitAtEveryPointArrivesWholeInTheLaterBlock) {
  const std::string smile = "\xF0\x9F\x98\x80";
  for (std::size_t cut = 1; cut < smile.size(); ++cut) {
    Utf8Decoder decoder;
    std::string first, second;
    decoder.decode("x" + smile.substr(0, cut), first);
    decoder.decode(smile.substr(cut) + "y", second);
    EXPECT_EQ(first, "x") << "cut at " << cut;
    EXPECT_EQ(second, smile + "y") << "cut at " << cut;
  }
}

// E4 B8 waits for a third byte, so the first block yields nothing. "z" cannot be that byte: the
// pair becomes one replacement and "z" is kept. finish must then add nothing, or the same bytes
// would be reported twice.
TEST(Utf8DecoderTest, HeldBackBytesThatTurnOutInvalidAreReplacedOnce) {
  Utf8Decoder decoder;
  std::string first, second, rest;
  decoder.decode("\xE4\xB8", first);
  decoder.decode("z", second);
  decoder.finish(rest);
  EXPECT_EQ(first, "");
  EXPECT_EQ(second, replaced(1) + "z");
  EXPECT_EQ(rest, "");
}

}  // namespace
}  // namespace vantor::http
