// The picture model on a small hand-made ROM: the rasteriser's pixels and
// tile palettes, the deferred pages' meaning (a copy shows its source as it
// was; a scroll keeps the destination's other lines), bitmaps and the
// palette shown.
#include "nespicture/picture.h"

#include <gtest/gtest.h>

namespace polycart::nespicture {
namespace {

constexpr int kBank = 8192;

// A ROM of 10 banks: the directory in bank 5 with part 1 (shapes in bank 8,
// the colour block at bank 5 + 0x1000, the bitmap list at 0x1FF0), a bitmap
// in bank 9. Colour c draws pixel value c & 3 in sub-palette c & 3 (colour
// 5 a mix of values 1 and 2); palette p's NES colour of sub-palette s,
// value v is 16 p + 4 s + v (low 6 bits).
Bytes rom() {
  Bytes r(16 + 10 * kBank, 0);
  auto bank = [&](int b) { return r.data() + 16 + kBank * b; };
  uint8_t* dir = bank(5);
  const uint8_t rec[8] = {6, 8, 0, 5, 0x00, 0xB0, 0xF0, 0xBF};
  std::copy(rec, rec + 8, dir + 16 + 8);
  uint8_t* blk = dir + 0x1000;
  for (int p = 0; p < 32; p++) {
    blk[p] = 0;
    for (int i = 0; i < 16; i++) blk[32 + 16 * p + i] = uint8_t((16 * p + i) & 0x3F);
  }
  for (int c = 0; c < 16; c++) {
    blk[676 + c] = uint8_t(((c & 3) << 6) | (c & 3));
    blk[676 + 16 + c] = uint8_t(c == 5 ? 2 : c & 3);
    blk[676 + 32 + c] = uint8_t((c & 3) * 0x55);
  }
  dir[0x1FF0] = 7, dir[0x1FF1] = 9, dir[0x1FF2] = 0xFF;
  // Shapes: a rectangle of 32 x 40 game units in colour 1 at 0, the same in
  // colour 2 at 0x20.
  const uint8_t rect[] = {0xC1, 32, 40, 4, 32, 0, 32, 40, 0, 40, 0, 0};
  std::copy(rect, rect + sizeof rect, bank(8));
  std::copy(rect, rect + sizeof rect, bank(8) + 0x20);
  bank(8)[0x20] = 0xC2;
  for (int i = 0; i < 3840; i++) bank(9)[i] = uint8_t(i * 13);
  for (int t = 0; t < 240; t++) bank(9)[3840 + t] = uint8_t((t % 4) << 6);
  return r;
}

struct Fixture {
  std::unique_ptr<Picture> pic;
  std::vector<Shown> shown;
  Fixture() {
    auto p = Picture::New(rom());
    EXPECT_TRUE(p.ok());
    pic = std::move(*p);
    pic->OnShown = [this](const Shown& s) { shown.push_back(s); };
    pic->PartLoaded(16001);
  }
};

int lit(const FramePage& f, int value) {
  int n = 0;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) n += PixelValue(f, x, y) == value;
  return n;
}

// The rectangle at game (80, 60) spans game x 64..96, y 40..80: page x
// 32..48, lines 19..38 (the last line is where the sides end, not drawn),
// in pixel value 1; its tiles take sub-palette 1, the others keep 0.
TEST(Picture, RasterisesLikeTheRuntime) {
  Fixture f;
  f.pic->SelectPage(0);
  f.pic->Fill(0, 0);
  f.pic->Shape(false, 0, 80, 60, 64);
  const FramePage& p = f.pic->Page(0);
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      ASSERT_EQ(PixelValue(p, x, y), x >= 32 && x <= 48 && y >= 19 && y <= 37 ? 1 : 0)
          << x << ", " << y;
  EXPECT_EQ(TileSub(p, 40, 30), 1);
  EXPECT_EQ(TileSub(p, 49, 30), 1) << "column 49 shares a tile with the rectangle's right edge";
  EXPECT_EQ(TileSub(p, 56, 30), 0);
  EXPECT_EQ(TileSub(p, 40, 40), 0);
}

// A copy of a hidden page shows it as it was copied, even though the
// pixels are only made when shown; the source's later drawing is its own.
TEST(Picture, DeferredCopiesKeepTheirMeaning) {
  Fixture f;
  f.pic->SelectPage(1);
  f.pic->Fill(1, 0);
  f.pic->Shape(false, 0, 80, 60, 64);
  f.pic->Copy(1, 2, 0);
  f.pic->Shape(false, 0x20, 200, 120, 64);
  f.pic->Display(2);
  f.pic->Display(1);
  ASSERT_EQ(f.shown.size(), 2u);
  EXPECT_EQ(lit(f.shown[0].frame, 1), 17 * 19);
  EXPECT_EQ(lit(f.shown[0].frame, 2), 0) << "page 2 was copied before the second shape";
  EXPECT_EQ(lit(f.shown[1].frame, 1), 17 * 19);
  EXPECT_EQ(lit(f.shown[1].frame, 2), 17 * 19);
}

// A scrolled copy into a filled page: the lines the scroll reaches are the
// source's, moved; the others keep the fill.
TEST(Picture, ScrollsKeepTheDestinationsOtherLines) {
  Fixture f;
  f.pic->SelectPage(0);
  f.pic->Fill(0, 0);
  f.pic->Shape(false, 0, 80, 60, 64);
  f.pic->Fill(1, 3);
  f.pic->Copy(0x80, 1, 40);  // 40 game lines: 19 page lines down
  f.pic->Display(1);
  ASSERT_EQ(f.shown.size(), 1u);
  const FramePage& p = f.shown[0].frame;
  for (int y = 0; y < 19; y++) EXPECT_EQ(PixelValue(p, 0, y), 3) << "line " << y;
  EXPECT_EQ(PixelValue(p, 0, 19), 0);
  EXPECT_EQ(PixelValue(p, 40, 19 + 25), 1);
  EXPECT_EQ(PixelValue(p, 40, 19 + 15), 0) << "the rectangle moved down";
  EXPECT_EQ(TileSub(p, 0, 0), 3) << "tile rows 0-1 keep the fill's sub-palette";
  EXPECT_EQ(TileSub(p, 40, 8 * 5), 1) << "tile palettes move by whole rows: (19 + 4) >> 3 = 2";
}

// A bitmap of the part's list lands in page 0 byte for byte; one not in the
// list changes nothing. The palette shown is the last one selected before
// the display, through the block's NES table, and pixels of value 0 show
// black.
TEST(Picture, LoadsBitmapsAndShowsThePalette) {
  Fixture f;
  Bytes r = rom();
  f.pic->Load(8);
  EXPECT_EQ(lit(f.pic->Page(0), 0), kWidth * kHeight);
  f.pic->Load(7);
  const FramePage& p = f.pic->Page(0);
  EXPECT_TRUE(std::equal(p.begin(), p.begin() + 4080, r.begin() + 16 + 9 * kBank));
  f.pic->Palette(3);
  f.pic->Palette(2);
  f.pic->Display(0);
  ASSERT_EQ(f.shown.size(), 1u);
  const Shown& s = f.shown[0];
  EXPECT_TRUE(s.paletteSet);
  EXPECT_EQ(s.origin[0], kBitmap);
  for (int x = 0; x < 16; x++) {
    int v = PixelValue(s.frame, x, 0), sub = TileSub(s.frame, x, 0);
    EXPECT_EQ(s.Nes(x, 0), v == 0 ? 0x0F : (32 + 4 * sub + v) & 0x3F) << x;
  }
}

}  // namespace
}  // namespace polycart::nespicture
