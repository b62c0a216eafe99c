// Fuzz target: the LZEXE 0.91 unpacker on arbitrary files.
#include <cstddef>
#include <cstdint>

#include "fetch/unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto r = polycart::fetch::UnLZEXE91(std::span<const uint8_t>(data, size));
  if (r.ok() && r->CodeSegment > 0xFFFF) __builtin_trap();
  return 0;
}
