// The configuration reader on any input: a result or an error, never a
// crash.
#include "nesconvert/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto c = polycart::nesconvert::ParseConfig(std::span<const uint8_t>(data, size), "config");
  if (c.ok()) (void)polycart::nesconvert::PartTable(*c);
  return 0;
}
