#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "awvm/vm.h"
#include "awvm/vmtest.h"

namespace polycart::awvm {
namespace {

using vmtest::Asm;
using vmtest::countColour;
using vmtest::World;

// A VM drawing into page 1 with no part code.
VM canvas(World& w, Bytes poly = {}) {
  w.addPart(16001, Asm().kill().b, std::move(poly));
  VM vm = w.loaded();
  vm.Work = 1;
  return vm;
}

// The bounding box of the pixels of page p that are not 0.
struct Box {
  int x0 = 1000, y0 = 1000, x1 = -1, y1 = -1, n = 0;
};
Box inked(const VM& vm, int p) {
  Box b;
  for (int y = 0; y < kPageH; y++) {
    for (int x = 0; x < kPageW; x++) {
      if (vm.Pages[p][size_t(y * kPageW + x)] == 0) continue;
      b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
      b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
      b.n++;
    }
  }
  return b;
}

TEST(Raster, RectangleCoordinates) {
  World w;
  Bytes shape = vmtest::rect(5, 40, 50);
  VM vm = canvas(w);
  vm.drawShape(shape, 0, 100, 100, 64, 0xFF, 0);
  // hw = 20, hh = 25: game x 80..120 -> page 40..60; game y 75..125 -> rows
  // floor(75 * 123 / 256) = 36 up to 36 + floor(50 * 123 / 256) = 60 (exclusive).
  Box b = inked(vm, 1);
  EXPECT_EQ(b.x0, 40);
  EXPECT_EQ(b.x1, 60);
  EXPECT_EQ(b.y0, 36);
  EXPECT_EQ(b.y1, 59);
  EXPECT_EQ(b.n, 21 * 24);
  EXPECT_EQ(countColour(vm, 1, 5), b.n);
  // Half zoom halves the box around the same centre.
  World w2;
  VM half = canvas(w2);
  half.drawShape(shape, 0, 100, 100, 32, 0xFF, 0);
  Box h = inked(half, 1);
  EXPECT_EQ(h.x0, 45);
  EXPECT_EQ(h.x1, 55);
}

TEST(Raster, FlatPolygonDrawsOneRow) {
  World w;
  Bytes shape = vmtest::polygon(3, 20, 0, {{0, 0}, {0, 0}, {20, 0}, {20, 0}});
  VM vm = canvas(w);
  vm.drawShape(shape, 0, 100, 100, 64, 0xFF, 0);
  Box b = inked(vm, 1);
  EXPECT_EQ(b.y0, 48);  // floor(100 * 123 / 256)
  EXPECT_EQ(b.y1, 48);
  EXPECT_EQ(b.x0, 45);
  EXPECT_EQ(b.x1, 55);
}

TEST(Raster, PointCountRules) {
  struct Case {
    const char* name;
    Bytes shape;
    bool draws;
  };
  // 70 points: the first 64 make a rectangle; points 64-69 lie far right.
  Bytes many{0xC4, 40, 40, 70};
  for (int i = 0; i < 32; i++) many.insert(many.end(), {0, uint8_t(i)});
  for (int i = 31; i >= 0; i--) many.insert(many.end(), {20, uint8_t(i)});
  for (int i = 0; i < 6; i++) many.insert(many.end(), {255, 40});
  Bytes cut = many;
  cut.resize(cut.size() - 1);  // the last point is not in the data
  std::vector<Case> cases = {
      {"odd count", vmtest::polygon(4, 20, 20, {{0, 0}, {0, 20}, {20, 20}}), false},
      {"two points", vmtest::polygon(4, 20, 20, {{0, 0}, {20, 20}}), false},
      {"70 points", many, true},
      {"points beyond the data", cut, false},
  };
  for (auto& c : cases) {
    World w;
    VM vm = canvas(w);
    vm.drawShape(c.shape, 0, 100, 100, 64, 0xFF, 0);
    Box b = inked(vm, 1);
    EXPECT_EQ(b.n > 0, c.draws) << c.name;
    if (c.draws) {
      EXPECT_LE(b.x1, 50) << c.name;  // nothing of points 64-69
    }
  }
}

TEST(Raster, OffScreenTests) {
  Bytes shape = vmtest::rect(2, 20, 20);
  struct Case {
    int x, y;
    bool draws;
  };
  // hw = hh = 10: x - hw > 319, x + hw < 0, and likewise for y and 199.
  for (Case c : {Case{330, 100, false}, Case{329, 100, true}, Case{-11, 100, false},
                 Case{-10, 100, true}, Case{100, 210, false}, Case{100, -11, false}}) {
    World w;
    VM vm = canvas(w);
    vm.drawShape(shape, 0, c.x, c.y, 64, 0xFF, 0);
    EXPECT_EQ(inked(vm, 1).n > 0, c.draws) << c.x << "," << c.y;
  }
}

TEST(Raster, SpecialColours) {
  Bytes shape = vmtest::rect(7, 40, 40);
  {
    World w;
    VM vm = canvas(w);
    vm.Tags[1].assign(kPageSize, 9);
    vm.drawShape(shape, 0, 100, 100, 64, 16, 0);  // colour 16: nothing at all
    EXPECT_EQ(inked(vm, 1).n, 0);
    EXPECT_EQ(vm.Tags[1][0], 9);
  }
  {
    World w;
    VM vm = canvas(w);
    vm.drawShape(shape, 0, 100, 100, 64, 0x23, 0);  // only the low 4 bits
    EXPECT_GT(countColour(vm, 1, 3), 0);
    EXPECT_EQ(countColour(vm, 1, 7), 0);
  }
  {
    // Colour 17 copies page 0 (pixels and tags) inside the polygon.
    World w;
    VM vm = canvas(w);
    vm.Pages[0].assign(kPageSize, 6);
    vm.Tags[0].assign(kPageSize, 4);
    vm.drawShape(shape, 0, 100, 100, 64, 17, 0);
    Box b = inked(vm, 1);
    EXPECT_EQ(countColour(vm, 1, 6), b.n);
    EXPECT_EQ(b.n, 21 * 19);
    EXPECT_EQ(vm.Tags[1][size_t(40 * kPageW + 50)], 4);
    // Into page 0 it changes nothing.
    vm.Work = 0;
    vm.drawShape(shape, 0, 100, 100, 64, 17, 0);
    EXPECT_EQ(countColour(vm, 0, 6), kPageSize);
  }
}

TEST(Raster, GroupColours) {
  // Group at 0: origin (0, 0), two children: the first with bit 15 and
  // colour 9, the second with its own colour (5).
  Bytes poly = vmtest::rect(5, 10, 10);  // at offset 0, 9 bytes... padded
  poly.resize(16, 0);
  Bytes group{0x02, 0, 0, 1, 0x80, 0x00, 0, 0, 0x09, 0, 0x00, 0x00, 60, 0};
  size_t at = poly.size();
  poly.insert(poly.end(), group.begin(), group.end());
  World w;
  VM vm = canvas(w, poly);
  vm.drawShape(poly, int(at), 100, 100, 64, 0xFF, 0);
  EXPECT_GT(countColour(vm, 1, 9), 0);  // first child drawn in colour 9 at x 100
  EXPECT_GT(countColour(vm, 1, 5), 0);  // second child in its own colour at x 160
  Box b = inked(vm, 1);
  EXPECT_EQ(b.x0, 47);
  EXPECT_EQ(b.x1, 82);
  // A group entry announcing a colour byte that is not in the data is skipped.
  Bytes truncated{0x02, 0, 0, 0, 0x80, 0x00, 0, 0, 0x09};
  World w2;
  VM v2 = canvas(w2);
  v2.drawShape(truncated, 0, 100, 100, 64, 0xFF, 0);
  EXPECT_EQ(inked(v2, 1).n, 0);
}

TEST(Raster, SelfReferentialGroupsEnd) {
  // A group whose 256 children are the group itself.
  Bytes group{0x02, 0, 0, 255};
  for (int i = 0; i < 256; i++) group.insert(group.end(), {0x00, 0x00, 1, 1});
  World w;
  VM vm = canvas(w);
  vm.drawShape(group, 0, 100, 100, 64, 0xFF, 0);
  EXPECT_EQ(inked(vm, 1).n, 0);
}

TEST(Raster, FrameShapeBudget) {
  // 40 draws of a group of 256 self-references: each draw stops at its own
  // budget, and the frame's budget ends the drawing for the rest of the frame.
  Bytes poly{0x02, 0, 0, 255};
  for (int i = 0; i < 256; i++) poly.insert(poly.end(), {0x00, 0x00, 1, 1});
  size_t rect = poly.size();
  Bytes r = vmtest::rect(5, 40, 40);
  poly.insert(poly.end(), r.begin(), r.end());
  Asm a;
  a.select(1);
  for (int i = 0; i < 20; i++) a.cine(0, 100, 100);
  a.cine(int(rect), 100, 100).yield().cine(int(rect), 100, 100).yield();
  World w;
  w.addPart(16001, a.b, poly);
  VM vm = w.loaded();
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_EQ(inked(vm, 1).n, 0);  // 20 * 65536 nodes used the frame's 2^20
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_EQ(inked(vm, 1).n, 21 * 19);  // the next frame draws again
}

TEST(Raster, CineAdjustsLowShapes) {
  Bytes poly(8, 0);
  Bytes r = vmtest::rect(3, 20, 20);
  poly.insert(poly.end(), r.begin(), r.end());
  World w;
  w.addPart(16001, Asm().select(1).cine(8, 10, 210).yield().b, poly);
  VM vm = w.loaded();
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  World w2;
  VM direct = canvas(w2, poly);
  direct.drawShape(poly, 8, 21, 199, 64, 0xFF, 0);
  EXPECT_GT(inked(direct, 1).n, 0);
  EXPECT_EQ(vm.Pages[1], direct.Pages[1]);
}

TEST(Raster, SpriteOperandForms) {
  Bytes poly = vmtest::rect(3, 20, 20);
  Bytes poly2 = vmtest::rect(8, 20, 20);
  // 0x40 | x byte + 256 (0x30) | y byte (0x08) | second shapes (0x03).
  World w;
  w.addPart(16001, Asm().select(1).raw({0x7B, 0, 0, 44, 100}).yield().b, poly, poly2);
  VM vm = w.loaded();
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  World w2;
  VM direct = canvas(w2, poly);
  direct.drawShape(poly2, 0, 300, 100, 64, 0xFF, 0);
  EXPECT_EQ(vm.Pages[1], direct.Pages[1]);
  EXPECT_GT(countColour(vm, 1, 8), 0);
  // x and y from variables, zoom from a variable.
  World w3;
  w3.addPart(
      16001,
      Asm().set(1, 100).set(2, 90).set(3, 128).select(1).raw({0x55, 0, 0, 1, 2, 3}).yield().b,
      poly);
  VM v3 = w3.loaded();
  ASSERT_TRUE(vmtest::runFrames(v3, 1));
  World w4;
  VM d4 = canvas(w4, poly);
  d4.drawShape(poly, 0, 100, 90, 128, 0xFF, 0);
  EXPECT_EQ(v3.Pages[1], d4.Pages[1]);
}

TEST(Text, ShortTextNeedsASecondDraw) {
  World w;
  w.strings[1] = "HI";
  w.strings[2] = "ABCDEFGHIJKLMNOPQ";  // 17 characters
  w.addPart(16001, Asm().kill().b);
  VM vm = w.loaded();
  vm.Work = 1;
  vm.drawText(1, 0, 0, 4);
  EXPECT_EQ(countColour(vm, 1, 4), 0);
  EXPECT_TRUE(vm.Psub[1]);
  vm.drawText(1, 0, 0, 4);
  EXPECT_GT(countColour(vm, 1, 4), 0);
  World w2;
  w2.strings[2] = "ABCDEFGHIJKLMNOPQ";
  w2.addPart(16001, Asm().kill().b);
  VM v2 = w2.loaded();
  v2.Work = 1;
  v2.drawText(2, 0, 0, 4);
  EXPECT_GT(countColour(v2, 1, 4), 0);
  // A fill clears the flag again.
  vm.Pages[1].assign(kPageSize, 0);
  World w3;
  w3.strings[1] = "HI";
  w3.addPart(16001, Asm().text(1, 0, 0, 4).fill(1, 0).text(1, 0, 0, 4).select(1).yield().b);
  VM v3 = w3.loaded();
  v3.Work = 1;
  ASSERT_TRUE(vmtest::runFrames(v3, 1));
  EXPECT_EQ(countColour(v3, 1, 4), 0);
}

TEST(Text, GlyphsAndLayout) {
  World w;
  w.strings[1] =
      "\nab\xE2\x82\xAC"
      "A";  // newline, lower case, the euro sign (U+20AC)
  w.strings[2] = "\nAB A";
  w.addPart(16001, Asm().kill().b);
  VM a = w.loaded(), b = w.loaded();
  a.Work = b.Work = 2;
  a.drawText(1, 3, 10, 0x1F);
  b.drawText(2, 3, 10, 15);
  EXPECT_EQ(a.Pages[2], b.Pages[2]);
  // "A" at column 3 on text row 10 + 8: x 12..14, page row floor(18 * 123 / 256) = 8.
  Box box = inked(b, 2);
  EXPECT_EQ(box.x0, 12);
  EXPECT_EQ(box.y0, 8);
  EXPECT_EQ(box.y1, 11);
  EXPECT_EQ(box.x1, 12 + 12 + 2);
  // Glyph "A" is .#. #.# ### #.#: 8 inked cells.
  World w2;
  w2.strings[3] = "\nA";
  w2.addPart(16001, Asm().kill().b);
  VM c = w2.loaded();
  c.Work = 1;
  c.drawText(3, 0, 0, 2);
  EXPECT_EQ(countColour(c, 1, 2), 8);
  // Text row 8 is page row floor(8 * 123 / 256) = 3.
  EXPECT_EQ(c.Pages[1][size_t(3 * kPageW + 1)], 2);
  EXPECT_EQ(c.Pages[1][size_t(3 * kPageW + 0)], 0);
}

TEST(Tags, WhoWritesWhichTag) {
  World w;
  w.strings[1] = "ABCDEFGHIJKLMNOPQRS";
  Bytes shape = vmtest::rect(5, 40, 40);
  w.addPart(16001, Asm().kill().b, shape);
  VM vm = w.loaded();
  vm.Want = 3;
  vm.Work = 1;
  vm.drawShape(shape, 0, 100, 100, 64, 0xFF, 0);
  EXPECT_EQ(vm.Tags[1][size_t(40 * kPageW + 50)], kUnsettled);
  vm.drawText(1, 0, 0, 2);
  EXPECT_EQ(vm.Tags[1][size_t(0 * kPageW + 1)], 3);  // text on pages 1-3: Want
  vm.Want = 6;
  vm.Work = 0;
  vm.drawShape(shape, 0, 100, 100, 64, 0xFF, 0);  // settles all first
  EXPECT_EQ(vm.Tags[1][size_t(40 * kPageW + 50)], 6);
  EXPECT_EQ(vm.Tags[0][size_t(40 * kPageW + 50)], 6);
  vm.drawText(1, 0, 0, 2);
  EXPECT_EQ(vm.Tags[0][size_t(0 * kPageW + 1)], kUnsettled);  // text on page 0: unsettled
  vm.Want = 8;
  vm.settleAll();
  EXPECT_EQ(vm.Tags[0][size_t(0 * kPageW + 1)], 8);
  EXPECT_EQ(vm.Tags[0][size_t(40 * kPageW + 50)], 6);
}

TEST(Tags, FillsAndCopies) {
  World w;
  // Want 4: fill page 0 (tag 4) and page 1 (tag 255); then Want 7 and a plain
  // copy of page 1 to page 2 settles page 1 first.
  w.addPart(16001, Asm().pal(4).fill(0, 3).fill(1, 0x12).pal(7).copy(1, 2).yield().b);
  VM vm = w.loaded();
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_EQ(vm.Pages[1][0], 2);
  EXPECT_EQ(vm.Tags[0][0], 4);
  EXPECT_EQ(vm.Tags[1][0], 7);
  EXPECT_EQ(vm.Tags[2][0], 7);
  EXPECT_EQ(vm.Pages[2], vm.Pages[1]);
  EXPECT_EQ(vm.Want, 7);
  EXPECT_EQ(vm.PalReq, 7);
}

TEST(Copy, PageOperands) {
  struct Case {
    int src, dst, from;  // expected source page (-1: nothing copied)
  };
  // Front 2, Back 1; 0x41 names page 1 (bit 6 dropped), 0x3F is above 3 -> 0.
  for (Case c : {Case{254, 3, 2}, Case{255, 3, 1}, Case{0x41, 3, 1}, Case{0x3F, 3, 0},
                 Case{2, 254, -1}, Case{1, 200, 1}}) {
    World w;
    w.addPart(16001, Asm().kill().b);
    VM vm = w.loaded();
    for (int p = 0; p < 4; p++) vm.Pages[p].assign(kPageSize, uint8_t(p + 1));
    vm.Psub[size_t(std::max(c.from, 0))] = true;
    Asm a;
    a.copy(c.src, c.dst).yield();
    w.addPart(16002, a.b);
    ASSERT_TRUE(vm.LoadPart(16002).ok());
    ASSERT_TRUE(vmtest::runFrames(vm, 1));
    int d = c.dst == 254 ? 2 : c.dst == 200 ? 0 : c.dst;
    if (c.from < 0) {
      EXPECT_EQ(vm.Pages[d][0], d + 1) << c.src << "->" << c.dst;
    } else {
      EXPECT_EQ(vm.Pages[d][0], c.from + 1) << c.src << "->" << c.dst;
      EXPECT_TRUE(vm.Psub[d]);
    }
  }
}

TEST(Copy, Scroll) {
  auto scrolled = [](int dy) {
    World w;
    w.addPart(16001, Asm().set(0xF9, dy & 0xFFFF).copy(0x81, 2).yield().b);
    VM vm = w.loaded();
    for (int y = 0; y < kPageH; y++) {
      std::fill_n(&vm.Pages[1][size_t(y * kPageW)], kPageW, uint8_t(y % 13));
    }
    vm.Pages[2].assign(kPageSize, 15);
    EXPECT_TRUE(vmtest::runFrames(vm, 1));
    return vm;
  };
  VM none = scrolled(200);
  EXPECT_EQ(countColour(none, 2, 15), kPageSize);
  VM up = scrolled(-8);  // floor(-8 * 123 / 256) = -4: rows move up by 4
  EXPECT_EQ(up.Pages[2][0], 4);
  EXPECT_EQ(up.Pages[2][size_t(91 * kPageW)], 95 % 13);
  EXPECT_EQ(up.Pages[2][size_t(92 * kPageW)], 15);  // bottom rows kept
  VM down = scrolled(10);                           // floor(1230 / 256) = 4
  EXPECT_EQ(down.Pages[2][size_t(3 * kPageW)], 15);
  EXPECT_EQ(down.Pages[2][size_t(4 * kPageW)], 0);
}

TEST(Bitmap, Decode) {
  EXPECT_EQ(DecodeBitmap(Bytes(31999, 0xFF)), std::vector<uint8_t>(kPageSize, 0));
  Bytes bm(32000, 0);
  // Source row 1: pixel 0 colour 5 (planes 0 and 2), pixel 1 colour 9 (planes 0, 3).
  bm[0 * 8000 + 40] = 0xC0;
  bm[2 * 8000 + 40] = 0x80;
  bm[3 * 8000 + 40] = 0x40;
  auto page = DecodeBitmap(bm);
  EXPECT_EQ(page[0], 5);
  EXPECT_EQ(page[1], 0);  // page column 1 samples source column 2
  Bytes all(32000, 0);
  std::fill(all.begin(), all.begin() + 8000, 0xFF);
  all[0] = 0;  // source row 0 is never sampled
  all[199 * 40 + 8000 * 0] = 0;
  auto p2 = DecodeBitmap(all);
  EXPECT_EQ(std::count(p2.begin(), p2.end(), 1), kPageSize);
}

TEST(Bitmap, LoadInstruction) {
  World w;
  Bytes bm(32000, 0);
  std::fill(bm.begin(), bm.begin() + 8000, 0xFF);  // colour 1 everywhere
  int r = w.src.Add(bm, 2);
  int notBitmap = w.src.Add(bm, 6);
  w.addPart(16001, Asm().pal(9).fill(1, 2).load(notBitmap).load(r).yield().load(r).yield().b);
  VM vm = w.loaded();
  vm.Psub[0] = true;
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_EQ(countColour(vm, 0, 1), kPageSize);
  EXPECT_EQ(vm.Tags[0][100], 9);
  EXPECT_EQ(vm.Tags[1][100], 9);  // settled before the load
  EXPECT_FALSE(vm.Psub[0]);
  ASSERT_EQ(w.prof.Bitmaps.Len(), 1u);
  EXPECT_EQ(w.prof.Bitmaps.Get(BMKey{16001, r}), 9);
  // A bitmap that cannot be loaded fails the frame.
  World w2;
  w2.src.entries.push_back(awbase::Entry{1, 0, 2, 0, 0, 0, 0, 0});
  w2.addPart(16001, Asm().load(1).yield().b);
  VM v2 = w2.loaded();
  auto ok = v2.Frame();
  ASSERT_FALSE(ok.ok());
  EXPECT_EQ(ok.error().message(), "resource 0x01 has no bank");
}

TEST(Display, SwapsAppliesPaletteAndRecords) {
  World w;
  w.addPart(16001, Asm()
                       .pal(0x25)
                       .display(254)
                       .yield()
                       .display(255)
                       .yield()
                       .display(3)
                       .yield()
                       .display(9)
                       .yield()
                       .b);
  VM vm = w.loaded();
  vm.Vars[0xF7] = 5;
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_EQ(vm.Front, 2);  // 254 keeps the pages
  EXPECT_EQ(vm.CurPal, 5);
  EXPECT_EQ(vm.PalReq, -1);
  EXPECT_EQ(vm.Vars[0xF7], 0);
  EXPECT_EQ(w.prof.PalStats(16001, 5).Frames, 1);
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_EQ(vm.Front, 1);
  EXPECT_EQ(vm.Back, 2);
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_EQ(vm.Front, 3);
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_EQ(vm.Front, 0);
  EXPECT_EQ(w.prof.PalStats(16001, 5).Frames, 4);
}

// The drawing hook hears every drawing instruction with its operands as
// decoded (pages unresolved, the copy's scroll variable as it is), in
// order, and the VM draws exactly as without it.
TEST(DrawHook, HearsEveryDrawingInstruction) {
  struct Log final : DrawHook {
    std::vector<std::string> e;
    void PartLoaded(int p) override { e.push_back("part " + std::to_string(p)); }
    void Palette(int p) override { e.push_back("palette " + std::to_string(p)); }
    void SelectPage(int n) override { e.push_back("select " + std::to_string(n)); }
    void Fill(int n, int c) override {
      e.push_back("fill " + std::to_string(n) + " " + std::to_string(c));
    }
    void Copy(int s, int d, int v) override {
      e.push_back("copy " + std::to_string(s) + " " + std::to_string(d) + " " + std::to_string(v));
    }
    void Display(int n) override { e.push_back("display " + std::to_string(n)); }
    void Text(int num, int col, int row, int c) override {
      e.push_back("text " + std::to_string(num) + " " + std::to_string(col) + " " +
                  std::to_string(row) + " " + std::to_string(c));
    }
    void Shape(bool second, int off, int x, int y, int zoom) override {
      e.push_back("shape " + std::to_string(second) + " " + std::to_string(off) + " " +
                  std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(zoom));
    }
    void Load(int r) override { e.push_back("load " + std::to_string(r)); }
  };
  Bytes code = Asm()
                   .pal(7)
                   .select(0xFE)
                   .fill(0xFF, 3)
                   .cine(0, 30, 210)
                   .sprite(0, -5, 40)
                   .set(0xF9, -8)
                   .copy(0x81, 3)
                   .text(0x123, 2, 3, 4)
                   .load(9)
                   .display(0xFF)
                   .kill()
                   .b;
  World w;
  w.strings[0x123] = "A LONGER TEXT THAN SIXTEEN";
  w.addPart(16001, code, vmtest::rect(5, 40, 50));
  VM plain = w.loaded();
  ASSERT_TRUE(vmtest::runFrames(plain, 1));
  Log log;
  VM heard = w.vm();
  heard.Draw = &log;
  ASSERT_TRUE(heard.LoadPart(16001).ok());
  ASSERT_TRUE(vmtest::runFrames(heard, 1));
  std::vector<std::string> want = {
      "part 16001",         "palette 7",     "select 254",     "fill 255 3", "shape 0 0 41 199 64",
      "shape 0 0 -5 40 64", "copy 129 3 -8", "text 291 2 3 4", "load 9",     "display 255"};
  EXPECT_EQ(log.e, want);
  for (int p = 0; p < 4; p++) {
    EXPECT_EQ(heard.Pages[size_t(p)], plain.Pages[size_t(p)]) << "page " << p;
    EXPECT_EQ(heard.Tags[size_t(p)], plain.Tags[size_t(p)]) << "page " << p;
  }
  EXPECT_GT(countColour(heard, 2, 5), 0) << "the shapes were drawn";
}

}  // namespace
}  // namespace polycart::awvm
