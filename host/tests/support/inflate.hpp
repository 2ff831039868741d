#pragma once
// Unpacks a zlib stream as the page does with DecompressionStream("deflate").

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace vantor::testing_support {

inline std::string inflated(const std::string& packed, std::size_t size) {
  std::string bytes(size, '\0');
  uLongf length = size;
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(bytes.data()), &length, reinterpret_cast<const Bytef*>(packed.data()),
                       packed.size()),
            Z_OK);
  bytes.resize(length);
  return bytes;
}

}  // namespace vantor::testing_support
