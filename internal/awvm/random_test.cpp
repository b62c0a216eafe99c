// Random and mutated bytecode and shape data: the VM must neither crash nor
// hang nor read outside its buffers (run under the sanitizers in CI), and
// its bookkeeping of unsettled tags must stay sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "awvm/vm.h"
#include "awvm/vmtest.h"

namespace polycart::awvm {
namespace {

using vmtest::World;

// Bytecode made of mostly well-formed instructions with random operands,
// jump targets inside the code, and a sprinkling of undefined opcodes.
Bytes randomCode(std::mt19937& rng, int size, int bitmap) {
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes code;
  // 0x06 stands five times among the 35 entries, so one draw in seven gives it. 0x40 and 0x80
  // stand for whole ranges: their low bits are filled in after the draw, giving 0x40 to 0x7F and
  // 0x80 to 0xFF.
  std::vector<int> ops = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x06, 0x06, 0x06, 0x06, 0x07,
                          0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x10, 0x11, 0x12,
                          0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x40, 0x80};
  auto target = [&] { return std::uniform_int_distribution<int>(0, size)(rng); };
  while (int(code.size()) < size) {
    int o = ops[size_t(std::uniform_int_distribution<int>(0, int(ops.size()) - 1)(rng))];
    if (o == 0x40) o = 0x40 | byte(rng) % 64;
    if (o == 0x80) o = 0x80 | byte(rng) % 128;
    code.push_back(uint8_t(o));
    // The length comes from a two-byte probe whose second byte is not the one stored. Where an
    // operand decides the length, the stored instruction may be longer or shorter than n, and what
    // follows is then decoded out of step. An opcode that InstrLen rejects stays as a single byte.
    auto [n, ok] = awbase::InstrLen(Bytes{uint8_t(o), uint8_t(byte(rng))}, 0);
    if (!ok) continue;
    size_t start = code.size();
    for (int i = 1; i < n; i++) code.push_back(uint8_t(byte(rng)));
    if (o == 0x0A) code[start] = uint8_t(byte(rng));  // condition byte decides the length
    int t = target();
    auto put = [&](size_t at) {
      if (at + 1 < code.size()) code[at] = uint8_t(t >> 8), code[at + 1] = uint8_t(t);
    };
    if (o == 0x04 || o == 0x07) put(start);
    if (o == 0x08 || o == 0x09) put(start + 1);
    if (o == 0x19 && byte(rng) < 64) code[start] = 0, code[start + 1] = uint8_t(bitmap);
    // One 0x19 in 32 names 16002 (0x3E * 256 + 0x82), the second part RandomCode adds. This
    // overrides the bitmap number that may just have been stored.
    if (o == 0x19 && byte(rng) < 8) code[start] = 0x3E, code[start + 1] = 0x82;  // 16002
  }
  return code;
}

// Shape data: polygons and groups pointing at each other.
Bytes randomShapes(std::mt19937& rng, int size) {
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes b;
  while (int(b.size()) < size) {
    int kind = byte(rng) % 3;
    if (kind == 0) {
      int n = 2 * (1 + byte(rng) % 12);
      b.insert(b.end(),
               {uint8_t(0xC0 | byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(n)});
      for (int i = 0; i < 2 * n; i++) b.push_back(uint8_t(byte(rng)));
    } else if (kind == 1) {
      int c = byte(rng) % 6;
      b.insert(b.end(), {0x02, uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(c)});
      for (int i = 0; i <= c; i++) {
        // Children are named by word offset, so size / 2 reaches the whole buffer. Bit 15, set
        // about half the time, makes drawShape read two more bytes, the first of them the colour.
        int w = std::uniform_int_distribution<int>(0, size / 2)(rng) | (byte(rng) & 0x80) << 8;
        b.insert(b.end(), {uint8_t(w >> 8), uint8_t(w), uint8_t(byte(rng)), uint8_t(byte(rng))});
        if (w & 0x8000) b.insert(b.end(), {uint8_t(byte(rng)), 0});
      }
    } else {
      b.push_back(uint8_t(byte(rng)));
    }
  }
  return b;
}

// Every page whose bookkeeping says "settled" holds no unsettled tag.
void checkTags(const VM& vm) {
  for (int p = 0; p < 4; p++) {
    // A page flagged as unsettled may well hold no such tag. Only the opposite is an error,
    // because settle() skips a page whose flag is off and its 255 tags would stay.
    if (vm.mayHoldUnsettled(p)) continue;
    ASSERT_EQ(std::count(vm.Tags[p].begin(), vm.Tags[p].end(), kUnsettled), 0) << "page " << p;
  }
}

TEST(RandomCode, RunsWithoutFaults) {
  std::mt19937 rng(20260101);
  for (int round = 0; round < 64; round++) {
    World w;
    Bytes bm(32000);
    for (auto& v : bm) v = uint8_t(rng());
    int bitmap = w.src.Add(bm, 2);
    w.strings[int(rng() % 8)] = "HELLO";
    w.strings[int(rng() % 8)] = "two\nlines \xC3\xA9 \xFF";
    w.strings[int(rng() % 8)] = std::string(40, 'x');
    Bytes shapes = randomShapes(rng, 600);
    w.addPart(16001, randomCode(rng, 300, bitmap), shapes, shapes);
    w.addPart(16002, randomCode(rng, 300, bitmap), shapes);
    VM vm = w.loaded();
    for (int f = 0; f < 30; f++) {
      // An error fails the test whatever the random operands were; a false value ends the round
      // before its 30 frames are up.
      auto ok = vm.Frame();
      ASSERT_TRUE(ok.ok()) << ok.error().message();
      if (!*ok) break;
      checkTags(vm);
      for (int v : vm.Vars) ASSERT_TRUE(v >= -32768 && v <= 32767);
      for (int p = 0; p < 4; p++) {
        ASSERT_EQ(vm.Pages[p].size(), size_t(kPageSize));
        ASSERT_LE(*std::max_element(vm.Pages[p].begin(), vm.Pages[p].end()), 15);
      }
    }
  }
}

TEST(RandomCode, MutatedRealShapesAndCode) {
  // Mutations of a well-formed program: every byte flipped in turn.
  vmtest::Asm a;
  a.pal(3)
      .fill(0, 2)
      .select(0)
      .cine(0, 100, 100)
      .sprite(0, 160, 100)
      .text(1, 2, 3, 4)
      .copy(0x81, 1)
      .display(0)
      .yield()
      .jmp(0);
  Bytes shapes = vmtest::rect(5, 60, 60);
  // Two children, both the rectangle at offset 0: the first has bit 15 set and brings colour 7,
  // the second keeps the rectangle's own colour.
  Bytes group{0x02, 10, 10, 1, 0x80, 0x00, 5, 5, 0x07, 0, 0x00, 0x00, 30, 30};
  shapes.insert(shapes.end(), group.begin(), group.end());
  // i counts through the code and then the shapes as if they were one buffer, so each run differs
  // from the good program in at most one byte.
  for (size_t i = 0; i < a.b.size() + shapes.size(); i++) {
    for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80), uint8_t(0x7F)}) {
      Bytes code = a.b, poly = shapes;
      if (i < code.size()) {
        code[i] = v;
      } else {
        poly[i - code.size()] = v;
      }
      World w;
      w.strings[1] = "TEXT";
      w.addPart(16001, code, poly, poly);
      VM vm = w.loaded();
      for (int f = 0; f < 4; f++) {
        auto ok = vm.Frame();
        ASSERT_TRUE(ok.ok());
        if (!*ok) break;
        checkTags(vm);
      }
    }
  }
}

}  // namespace
}  // namespace polycart::awvm
