// Fuzz target: a synthetic part whose bytecode and shape data come from the
// input, run for a few frames. The first input byte splits the rest into
// code and shapes; strings, a bitmap and a second part are fixed.
#include <cstddef>
#include <cstdint>

#include "awvm/vm.h"

using namespace polycart;
using namespace polycart::awvm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t rest = size - 1;
  size_t split = rest * data[0] / 255;
  Bytes code(data + 1, data + 1 + split);
  Bytes shapes(data + 1 + split, data + size);

  MemSource src;
  src.Add(Bytes{}, 0);
  Bytes bitmap(32000);
  for (size_t i = 0; i < bitmap.size(); i++) bitmap[i] = uint8_t(i * 7);
  src.Add(bitmap, 2);  // resource 1
  int pal = src.Add(Bytes(1024, 0x11), 3);
  int c = src.Add(code, 4);
  int p = src.Add(shapes, 5);
  int second = src.Add(Bytes{0x06, 0x07, 0x00, 0x00}, 4);
  PartMap parts;
  parts[16001] = PartRes{16001, pal, c, p, p};
  parts[16002] = PartRes{16002, pal, second, p, 0};
  StringMap strings{{1, "HI"}, {2, "LONGER TEXT THAN SIXTEEN"}, {3, "A\nB\xC3\xA9\xFF"}};
  Profile prof;
  VM vm = New(src, parts, {{0xFF, 1}}, &prof, nullptr, &strings);
  // Smaller budgets keep every input fast: a runaway thread may display on
  // every instruction, and every thread may draw large shapes.
  vm.MaxSteps = 200;
  vm.FrameShapes = 20000;
  if (!vm.LoadPart(16001).ok()) return 0;
  for (int f = 0; f < 4; f++) {
    auto ok = vm.Frame();
    if (!ok.ok() || !*ok) break;
  }
  return 0;
}
