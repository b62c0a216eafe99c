// The strings.json reader on any input.
#include "nesconvert/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)polycart::nesconvert::ParseStrings(std::span<const uint8_t>(data, size));
  return 0;
}
