// Fuzz target: the ADF reader. The input's first byte gives the boot block's
// flags (bit 0: FFS); the rest is laid into the image from the root block
// on, so that the fuzzer shapes the root, the entries and their data.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fetch/adf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static polycart::Bytes image(1760 * 512);
  if (size < 1) return 0;
  std::memset(image.data(), 0, image.size());
  std::memcpy(image.data(), "DOS", 3);
  image[3] = data[0];
  size_t n = std::min(size - 1, image.size() - 880 * 512);
  std::memcpy(image.data() + 880 * 512, data + 1, n);
  auto r = polycart::fetch::ReadADF(image, "fuzz.adf");
  if (r.ok()) {
    for (const auto& [path, bytes] : *r) {
      if (bytes.size() > image.size()) __builtin_trap();
    }
  }
  return 0;
}
