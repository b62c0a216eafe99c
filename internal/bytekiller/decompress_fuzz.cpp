// Any input either unpacks to exactly the size it announces or fails with
// an error; nothing is read or written outside the buffers.
#include <cstdlib>

#include "bytekiller/bytekiller.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  auto out = polycart::bytekiller::Decompress(in);
  if (out.ok()) {
    uint32_t announced = uint32_t(data[size - 4]) << 24 | uint32_t(data[size - 3]) << 16 |
                         uint32_t(data[size - 2]) << 8 | data[size - 1];
    if (out->size() != announced) std::abort();
  }
  return 0;
}
