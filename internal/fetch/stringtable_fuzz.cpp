// Fuzz target: string tables in either byte order, their strings.json text,
// and the DOS demo path with both unpackers in front.
#include <cstddef>
#include <cstdint>

#include "fetch/strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  using polycart::fetch::Order;
  std::span<const uint8_t> image(data + 1, size - 1);
  auto m = polycart::fetch::ParseStringTable(image, data[0] & 1 ? Order::Big : Order::Little);
  if (m.ok()) {
    std::string text = polycart::fetch::FormatStringsJSON(*m);
    if (text.size() < 4 || text.front() != '{' || text.back() != '\n') __builtin_trap();
  }
  (void)polycart::fetch::ExtractDOSDemoStrings(image);
  return 0;
}
