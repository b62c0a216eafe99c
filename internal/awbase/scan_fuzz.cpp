// The bytecode walk terminates on any input and reports only offsets
// inside the code.
#include <cstdlib>

#include "awbase/awbase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> code(data, size);
  auto s = polycart::awbase::ScanBytecode(code);
  if (s.Reached > static_cast<int>(size)) std::abort();
  for (int b : s.Bad) {
    if (b < 0 || b >= static_cast<int>(size)) std::abort();
  }
  if (s.FillOrder.size() != s.Fills.size() || s.TextOrder.size() != s.TextColour.size()) {
    std::abort();
  }
  return 0;
}
