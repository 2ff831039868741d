#include "platform/deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace vantor::platform {

std::optional<std::string> deflated(std::string_view bytes) {
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) return std::nullopt;
  std::string packed;
  // JSON packs to a tenth or less; the buffer grows for what does not.
  packed.resize(bytes.size() / 8 + 64);
  std::size_t taken = 0;
  int status = Z_OK;
  while (status == Z_OK || status == Z_BUF_ERROR) {
    if (stream.total_out == packed.size()) packed.resize(packed.size() * 2);
    // zlib counts in unsigned int: a body beyond that goes in slices.
    const std::size_t left = bytes.size() - taken;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + taken));
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
    stream.next_out = reinterpret_cast<Bytef*>(packed.data() + stream.total_out);
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(packed.size() - stream.total_out, UINT_MAX));
    const uInt given = stream.avail_in;
    status = deflate(&stream, given == left ? Z_FINISH : Z_NO_FLUSH);
    taken += given - stream.avail_in;
  }
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  packed.resize(stream.total_out);
  return packed;
}

}  // namespace vantor::platform
