/*
 * Checks what the recorder adds to a profile when a page is displayed: seconds, frames, time per
 * colour and tile mask, stale pixels and the links between palettes. Two tests paint the front
 * page by hand, then load a second part whose display(254) records that page as it stands, so they
 * rely on LoadPart leaving the pages alone. Doubles are compared exactly, so the expected values
 * repeat the recorder's own multiplications and additions.
 */
#include <gtest/gtest.h>

#include "awvm/profile.h"
#include "awvm/vm.h"
#include "awvm/vmtest.h"

namespace polycart::awvm {
namespace {

using vmtest::Asm;
using vmtest::World;

// x added n times, as the recorder adds once per tile.
double repeated(double x, int n) {
  double s = 0;
  // A single product would not do: 240 additions of 0.1 gather rounding that 240 * 0.1 does not
  // have, and EXPECT_EQ on doubles allows no tolerance.
  for (int i = 0; i < n; i++) s += x;
  return s;
}

TEST(Record, BlankPage) {
  World w;
  // Frame length 0.1 s; palette 3 shown on an all-zero page.
  w.addPart(16001, Asm().set(0xFF, 5).pal(3).fill(2, 0).display(2).yield().b);
  VM vm = w.loaded();
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  ASSERT_EQ(w.prof.Pals.Len(), 1u);
  const Stats& s = *w.prof.Pals.Get(PartPal{16001, 3});
  EXPECT_EQ(s.Seconds, 0.1);
  EXPECT_EQ(s.Frames, 1);
  EXPECT_EQ(s.Pix[0], 15360 * 0.1);
  for (int c = 1; c < 16; c++) EXPECT_EQ(s.Pix[size_t(c)], 0);
  ASSERT_EQ(s.Tiles.Len(), 1u);
  // Mask 1 is colour 0 alone, and a page has 20 * 12 = 240 tiles of 8 by 8 pixels.
  EXPECT_EQ(s.Tiles.Get(1), repeated(0.1, 240));
  EXPECT_EQ(w.prof.Seconds.Get(16001), 0.1);
  EXPECT_EQ(w.prof.Links.Len(), 0u);  // every tag equals the shown palette
  EXPECT_EQ(w.prof.Stale.Len(), 0u);
}

TEST(Record, TilesAndColours) {
  World w;
  w.addPart(16001, Asm().kill().b);
  VM vm = w.loaded();
  Profile& prof = w.prof;
  // Colour 7 in one pixel of tile (0, 0) and a column of colour 2 through the
  // tiles of column 19.
  vm.Pages[vm.Front].assign(kPageSize, 0);
  vm.Pages[vm.Front][0] = 7;
  for (int y = 0; y < kPageH; y++) vm.Pages[vm.Front][size_t(y * kPageW + 159)] = 2;
  w.addPart(16002, Asm().display(254).yield().b);
  ASSERT_TRUE(vm.LoadPart(16002).ok());
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  const Stats& s = *prof.Pals.Get(PartPal{16002, 0});
  double x = kNesFrame;
  EXPECT_EQ(s.Pix[7], 1 * x);
  EXPECT_EQ(s.Pix[2], 96 * x);
  EXPECT_EQ(s.Pix[0], (15360 - 97) * x);
  // Masks in the order first seen: tile (0, 0), then plain tiles, then the
  // last tile of the row.
  std::vector<uint16_t> keys(s.Tiles.begin(), s.Tiles.end());
  // Bit c of a mask stands for colour c: 0x81 is colours 0 and 7, 0x05 is colours 0 and 2.
  EXPECT_EQ(keys, (std::vector<uint16_t>{0x81, 0x01, 0x05}));
  EXPECT_EQ(s.Tiles.Get(0x81), x);
  EXPECT_EQ(s.Tiles.Get(0x05), repeated(x, 12));
  EXPECT_EQ(s.Tiles.Get(0x01), repeated(x, 240 - 13));
}

TEST(Record, StalePixelsAndLinks) {
  World w;
  w.addPart(16001, Asm().kill().b);
  VM vm = w.loaded();
  int f = vm.Front;
  vm.Pages[f].assign(kPageSize, 0);
  vm.Tags[f].assign(kPageSize, 5);
  // The runs end inside words of eight pixels: pixels 56 to 63 mix colours 4 and 9, pixels 96 to
  // 103 mix tags 2 and 12. recordInto thus has to count both whole words and single pixels.
  for (int i = 0; i < 100; i++) {
    vm.Tags[f][size_t(i)] = 2;
    vm.Pages[f][size_t(i)] = uint8_t(i < 60 ? 4 : 9);
  }
  for (int i = 100; i < 110; i++) vm.Tags[f][size_t(i)] = 12;
  w.addPart(16002, Asm().pal(5).display(254).yield().b);
  ASSERT_TRUE(vm.LoadPart(16002).ok());
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  double x = kNesFrame;
  ASSERT_EQ(w.prof.Links.Len(), 2u);
  EXPECT_EQ(w.prof.Links.Keys()[0], (LinkKey{16002, 2, 5}));  // ascending tags
  EXPECT_EQ(w.prof.Links.Get(LinkKey{16002, 2, 5}), 100 * x);
  EXPECT_EQ(w.prof.Links.Get(LinkKey{16002, 5, 12}), 10 * x);  // A < B
  ASSERT_EQ(w.prof.Stale.Len(), 2u);
  Pix16 l = w.prof.Stale.Get(StaleKey{16002, 2, 5});
  EXPECT_EQ(l[4], 60 * x);
  EXPECT_EQ(l[9], 40 * x);
  EXPECT_EQ(l[0], 0);
  EXPECT_TRUE(w.prof.Stale.Has(StaleKey{16002, 12, 5}));  // direction kept
  EXPECT_FALSE(w.prof.Stale.Has(StaleKey{16002, 5, 12}));
}

TEST(Record, OnFrameGetsTheShownPage) {
  World w;
  w.addPart(16001, Asm().pal(6).fill(1, 3).display(1).yield().b);
  int calls = 0;
  VM vm = New(
      w.src, w.parts, {}, &w.prof,
      [&](const VM& v, std::span<const uint8_t> page, int pal) {
        calls++;
        EXPECT_EQ(&v.Pages[1][0], page.data());
        EXPECT_EQ(page.size(), size_t(kPageSize));
        EXPECT_EQ(page[0], 3);
        EXPECT_EQ(pal, 6);
      },
      nullptr);
  ASSERT_TRUE(vm.LoadPart(16001).ok());
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  // Without this count the checks inside the callback would seem to pass even if it were never
  // called.
  EXPECT_EQ(calls, 1);
}

TEST(Record, StaticPage) {
  Profile prof;
  std::vector<uint8_t> page(kPageSize, 3);
  recordStaticPage(prof, 16004, 7, page, 0.25);
  recordStaticPage(prof, 16004, 7, page, 0.25);
  const Stats& s = *prof.Pals.Get(PartPal{16004, 7});
  EXPECT_EQ(s.Seconds, 0.5);
  EXPECT_EQ(s.Frames, 2);
  EXPECT_EQ(s.Pix[3], 15360 * 0.25 + 15360 * 0.25);
  // Mask 8 is colour 3 alone; two calls over 240 tiles make 480 additions.
  EXPECT_EQ(s.Tiles.Get(8), repeated(0.25, 480));
  EXPECT_EQ(prof.Seconds.Len(), 0u);  // per-part seconds untouched
  EXPECT_EQ(prof.Links.Len(), 0u);
}

}  // namespace
}  // namespace polycart::awvm
