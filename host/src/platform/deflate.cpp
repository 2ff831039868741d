#include "platform/deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <memory>

namespace vantor::platform {

std::optional<std::string> deflated(std::string_view bytes) {
  if (bytes.size() > std::numeric_limits<uLong>::max()) return std::nullopt;
  z_stream stream{};
  if (deflateInit(&stream, Z_BEST_SPEED) != Z_OK) return std::nullopt;
  // Room for the worst case at once, so nothing is copied while packing; the packed bytes then
  // move to a string of their own size (JSON packs to a tenth or less).
  const std::size_t room = deflateBound(&stream, static_cast<uLong>(bytes.size()));
  auto out = std::make_unique_for_overwrite<char[]>(room);
  std::size_t taken = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    // zlib counts in unsigned int: a body beyond that goes in slices.
    const std::size_t left = bytes.size() - taken;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + taken));
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(left, UINT_MAX));
    stream.next_out = reinterpret_cast<Bytef*>(out.get() + stream.total_out);
    stream.avail_out = static_cast<uInt>(std::min<std::size_t>(room - stream.total_out, UINT_MAX));
    const uInt given = stream.avail_in;
    status = deflate(&stream, given == left ? Z_FINISH : Z_NO_FLUSH);
    taken += given - stream.avail_in;
  }
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return std::string(out.get(), stream.total_out);
}

}  // namespace vantor::platform
