/*
 * Decodes UTF-8 that arrives in arbitrary blocks, using a small state machine kept between calls.
 * A lead byte sets the sequence length and the bounds of the second byte; a completed sequence is
 * copied out as it came. Blocks must be passed to decode in order, followed by finish, which
 * leaves the decoder ready for new input.
 */
#include "http/utf8_decoder.hpp"

namespace vantor::http {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

}  // namespace

void Utf8Decoder::restart() {
  seen_ = 0;
  length_ = 0;
  lower_ = 0x80;
  upper_ = 0xBF;
}

void Utf8Decoder::decode(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + seen_ + bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (length_ == 0) {
      if (byte < 0x80) {
        std::size_t end = i + 1;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
        out.append(bytes.data() + i, end - i);
        i = end;
        continue;
      }
      ++i;
      if (byte >= 0xC2 && byte <= 0xDF) {
        length_ = 2;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        length_ = 3;
        // E0 9F BF would spell U+07FF, which fits in two bytes, so the second byte must start at
        // A0.
        if (byte == 0xE0) lower_ = 0xA0;  // overlong
        if (byte == 0xED) upper_ = 0x9F;  // surrogates
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        length_ = 4;
        if (byte == 0xF0) lower_ = 0x90;  // overlong
        if (byte == 0xF4) upper_ = 0x8F;  // above U+10FFFF
      } else {
        out.append(replacement);
        continue;
      }
      sequence_[0] = byte;
      seen_ = 1;
      continue;
    }
    if (byte < lower_ || byte > upper_) {
      // The sequence so far is one invalid subpart; this byte starts afresh.
      out.append(replacement);
      // `i` stays where it is, so the offending byte is read again as a possible start: E2 82 41
      // gives one U+FFFD and then `A`.
      restart();
      continue;
    }
    ++i;
    sequence_[seen_++] = byte;
    // Narrowed bounds apply to the second byte only; later ones may use the full continuation
    // range.
    lower_ = 0x80;
    upper_ = 0xBF;
    if (seen_ == length_) {
      out.append(reinterpret_cast<const char*>(sequence_), seen_);
      restart();
    }
  }
}

void Utf8Decoder::finish(std::string& out) {
  if (length_ == 0) return;
  out.append(replacement);
  restart();
}

std::string decode_utf8(std::string_view bytes) {
  std::string text;
  Utf8Decoder decoder;
  decoder.decode(bytes, text);
  decoder.finish(text);
  return text;
}

}  // namespace vantor::http
