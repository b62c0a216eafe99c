// Fuzz target: the EXEPACK unpacker; the first two bytes give the code
// segment (signed, so that negative segments are tried), the rest the image.
#include <cstddef>
#include <cstdint>

#include "fetch/unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int cs = static_cast<int16_t>(data[0] | (data[1] << 8));
  std::span<const uint8_t> image(data + 2, size - 2);
  auto r = polycart::fetch::UnEXEPACK(image, cs);
  if (r.ok() && r->size() % 16 != 0) __builtin_trap();
  return 0;
}
