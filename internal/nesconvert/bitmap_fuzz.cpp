// Bitmap conversion and the static colour mapping on any input: the first
// 1024 bytes are read as a palette resource, the input as a bitmap. Results
// keep their sizes and stay inside their ranges.
#include <cstdlib>

#include "nesconvert/bitmap.h"
#include "nesconvert/colourblock.h"
#include "nesconvert/colourmap.h"

using namespace polycart;
using namespace polycart::nesconvert;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  awbase::Palettes pals = awbase::ReadPalettes(in);
  std::set<int> set;
  for (size_t i = 0; i < size && i < 8; i++) set.insert(data[i] % 40);
  std::optional<int> main;
  if (size > 8) main = data[8] % 20;
  PartColourMap m = PartColours(set, main, pals);
  for (int c = 0; c < 16; c++)
    if ((m.Lut[c] & 0x3C) != 0 || m.Alt[c] < 0 || m.Alt[c] > 3) std::abort();
  auto block = ColourBlock(16001, nullptr, {}, {}, nullptr, set, pals, m);
  if (block.Block.size() != 724) std::abort();

  auto [colour, ok] = BitmapMainColour(in);
  if (ok != (size >= 32000) || colour < 0 || colour > 15) std::abort();
  if (size < 32000) {
    if (ConvertBitmap(in, std::nullopt, m.Lut, m.Avg).ok()) std::abort();
    return 0;
  }
  auto page = ConvertBitmap(in, std::nullopt, m.Lut, pals[data[0] & 31]);
  if (!page.ok() || page->size() != 4080) std::abort();
  for (int t = 0; t < 240; t++)
    if (((*page)[3840 + t] & 0x3F) != 0) std::abort();
  return 0;
}
