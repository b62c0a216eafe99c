// Fuzz target: music modules of arbitrary bytes through ConvertMusic.
#include <cstddef>
#include <cstdint>
#include <span>

#include "nesconvert/music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto out = polycart::nesconvert::ConvertMusic(std::span<const uint8_t>(data, size));
  if (out.ok() && out->size() > 8192) __builtin_trap();
  if (out.ok() && size >= 192 && out->size() < 3) __builtin_trap();
  return 0;
}
