#pragma once
// Response bytes to text: valid UTF-8 passes through unchanged, and every maximal invalid subpart
// becomes one U+FFFD (the decoding web pages use, so the page and the host agree on the text).

#include <cstddef>
#include <string>
#include <string_view>

namespace vantor::http {

class Utf8Decoder {
 public:
  // Appends the text of `bytes` to `out`. A sequence still incomplete at the end of `bytes` is
  // held back and continued by the next call, so a character split between blocks arrives whole.
  void decode(std::string_view bytes, std::string& out);
  // Ends the input: a held-back incomplete sequence becomes U+FFFD.
  void finish(std::string& out);

 private:
  void restart();

  unsigned char sequence_[4] = {};
  std::size_t seen_ = 0;        // bytes of the current sequence accepted so far
  std::size_t length_ = 0;      // its full length; 0 outside a sequence
  unsigned char lower_ = 0x80;  // bounds of the next continuation byte
  unsigned char upper_ = 0xBF;
};

// A whole body in one go.
std::string decode_utf8(std::string_view bytes);

}  // namespace vantor::http
