/*
 * Checks the bitmap conversion on small synthetic pictures whose result can be worked out by hand.
 * The helpers build planar bitmaps and a grey ramp and read pixels back from a finished page, so
 * the tests compare pixel values and tile bytes instead of raw planes. Most offers are the same
 * for all four sub-palettes, which makes every tile tie and settle on sub-palette 0; the tile test
 * breaks that tie on purpose.
 */
#include "nesconvert/bitmap.h"

#include <gtest/gtest.h>

namespace polycart::nesconvert {
namespace {

using awbase::RGB;

// A 32000-byte bitmap with every pixel of colour c.
Bytes flat(int c) {
  Bytes b(32000, 0);
  // Each set bit of c fills one whole plane: colour 5 fills planes 0 and 2.
  for (int m = 0; m < 4; m++)
    if (c & (1 << m)) std::fill(b.begin() + 8000 * m, b.begin() + 8000 * (m + 1), 0xFF);
  return b;
}

// Clears bits as well as setting them, so a pixel can be overwritten, and leaves the other seven
// pixels of the byte alone.
void setPixel(Bytes& b, int x, int y, int c) {
  for (int m = 0; m < 4; m++) {
    uint8_t& byte = b[8000 * m + 40 * y + x / 8];
    uint8_t bit = uint8_t(0x80 >> (x % 8));
    byte = (c >> m & 1) ? (byte | bit) : (byte & ~bit);
  }
}

std::array<RGB, 16> greys() {
  std::array<RGB, 16> g;
  // Steps of 17 spread the 16 greys evenly from 0 to 255.
  for (int c = 0; c < 16; c++) g[c] = RGB{c * 17.0, c * 17.0, c * 17.0};
  return g;
}

// Reverses the packing of PageBytes: low bit from the first 20 bytes of the row, high bit from the
// next 20.
int pixelValue(const Bytes& page, int x, int y) {
  int bit = 7 - x % 8;
  return ((page[40 * y + x / 8] >> bit) & 1) | (((page[40 * y + x / 8 + 20] >> bit) & 1) << 1);
}

TEST(BitmapMainColour, Counts) {
  EXPECT_EQ(BitmapMainColour(flat(0)), (std::pair<int, bool>{0, true}));
  EXPECT_EQ(BitmapMainColour(flat(9)), (std::pair<int, bool>{9, true}));
  EXPECT_EQ(BitmapMainColour(Bytes(31999, 0)), (std::pair<int, bool>{0, false}));
  // Half of the sampled bits colour 6, half colour 3: the lower index wins.
  Bytes b(32000, 0);
  // The low nibble has planes 0 and 1 set, which is 1 + 2 = 3; the high nibble has planes 1 and 2,
  // which is 2 + 4 = 6.
  for (int i = 0; i < 8000; i++) {
    b[i] = 0x0F;          // plane 0: low nibble
    b[8000 + i] = 0xFF;   // plane 1: everything
    b[16000 + i] = 0xF0;  // plane 2: high nibble
  }
  EXPECT_EQ(BitmapMainColour(b), (std::pair<int, bool>{3, true}));
}

TEST(DefaultOffer, Lists) {
  std::array<int, 16> lut{};
  auto all0 = DefaultOffer(lut, greys());
  for (const auto& list : all0) {
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].I, 0);
    EXPECT_EQ(list[0].V, RGB{});
  }
  lut[2] = 1;             // sub-palette 0, pixel value 1: shown everywhere it is missing
  lut[4] = 1 | (1 << 6);  // sub-palette 1, pixel value 1
  lut[6] = lut[8] = 2 | (2 << 6);
  auto o = DefaultOffer(lut, greys());
  ASSERT_EQ(o[0].size(), 2u);
  EXPECT_EQ(o[0][1].I, 1);
  EXPECT_EQ(o[0][1].V, greys()[2]);
  ASSERT_EQ(o[1].size(), 2u);
  EXPECT_EQ(o[1][1].V, greys()[4]);
  ASSERT_EQ(o[2].size(), 3u);
  EXPECT_EQ(o[2][1].V, greys()[2]);
  EXPECT_EQ(o[2][2].I, 2);
  EXPECT_EQ(o[2][2].V, greys()[7]);  // mean of 6 and 8
  // Sub-palette 3 has no colours of its own. It borrows value 1 from colour 2, but value 2 is
  // absent from sub-palette 0 too, so the list ends at two entries.
  EXPECT_EQ(o[3].size(), 2u);
}

TEST(ConvertBitmap, ShortInput) {
  auto r = ConvertBitmap(Bytes(31999, 0), std::nullopt, {}, greys());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "bitmap resource is 31999 bytes, expected 32000");
  // Bytes after the first 32000 must not influence the page.
  Bytes longer = flat(5);
  longer.resize(40000, 0xAA);
  auto a = ConvertBitmap(longer, std::nullopt, {}, greys());
  auto b = ConvertBitmap(flat(5), std::nullopt, {}, greys());
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(a->size(), 4080u);
}

TEST(ConvertBitmap, ExactColourHasNoNoise) {
  // Colour 5 is on offer exactly, so the leftover error is zero and nothing spreads to the
  // neighbours.
  Offer offer;
  for (int s = 0; s < 4; s++)
    offer[s] = {OfferEntry{0, RGB{}}, OfferEntry{2, greys()[5]}, OfferEntry{3, greys()[9]}};
  auto r = ConvertBitmap(flat(5), offer, {}, greys());
  ASSERT_TRUE(r.ok());
  for (int y = 0; y < 96; y++)
    for (int x = 0; x < 160; x++) ASSERT_EQ(pixelValue(*r, x, y), 2) << x << "," << y;
  for (int t = 0; t < 240; t++) EXPECT_EQ((*r)[3840 + t], 0);
}

TEST(ConvertBitmap, TileSubPalettes) {
  // Sub-palette 2 alone offers white; a white tile chooses it.
  Offer offer;
  for (int s = 0; s < 4; s++) offer[s] = {OfferEntry{0, RGB{}}};
  offer[2].push_back(OfferEntry{1, greys()[15]});
  Bytes b(32000, 0);
  // Halving the columns maps 16-31 to page columns 8-15, and source rows 0-15 are exactly what
  // page rows 0-7 cover, so the tile is pure white with no mixed edge.
  for (int y = 0; y < 16; y++)
    for (int x = 16; x < 32; x++) setPixel(b, x, y, 15);  // page tile (0, 1)
  auto r = ConvertBitmap(b, offer, {}, greys());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ((*r)[3840 + 0], 0);
  EXPECT_EQ((*r)[3840 + 1], 2 << 6);
  EXPECT_EQ(pixelValue(*r, 9, 1), 1);
  EXPECT_EQ(pixelValue(*r, 0, 0), 0);
}

TEST(ConvertBitmap, DitherKeepsTheMeanOfAFlatGrey) {
  Offer offer;
  for (int s = 0; s < 4; s++) offer[s] = {OfferEntry{0, RGB{}}, OfferEntry{1, greys()[15]}};
  auto r = ConvertBitmap(flat(8), offer, {}, greys());  // 136 of 255
  ASSERT_TRUE(r.ok());
  int on = 0;
  for (int y = 0; y < 96; y++)
    for (int x = 0; x < 160; x++) on += pixelValue(*r, x, y);
  // Damped error diffusion keeps the mean roughly; plain rounding would
  // give all white.
  double share = on / 15360.0;
  // The input is 136 / 255 = 0.53 of white; the bounds leave room for the error lost to damping
  // and at the borders.
  EXPECT_GT(share, 0.45);
  EXPECT_LT(share, 0.65);
}

TEST(ConvertBitmap, RowsAverageTwoOrThreeSourceRows) {
  // Source row 1 white, the rest black: page row 0 covers rows 0-1 (half
  // white); source row 24 white: page row 11 covers rows 22-24 (a third).
  Offer offer;
  // The offered greys are 255 / 2 and 255 / 3, the exact row means, so no dither error disturbs
  // the rows below.
  for (int s = 0; s < 4; s++)
    offer[s] = {OfferEntry{0, RGB{}}, OfferEntry{1, RGB{127.5, 127.5, 127.5}},
                OfferEntry{2, RGB{85, 85, 85}}};
  Bytes b(32000, 0);
  for (int x = 0; x < 320; x++) {
    setPixel(b, x, 1, 15);
    setPixel(b, x, 24, 15);
  }
  auto r = ConvertBitmap(b, offer, {}, greys());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(pixelValue(*r, 0, 0), 1);
  EXPECT_EQ(pixelValue(*r, 0, 11), 2);
  EXPECT_EQ(pixelValue(*r, 0, 12), 0);
}

TEST(PageBytes, Layout) {
  std::vector<std::array<int, 160>> px(96);
  for (auto& row : px) row.fill(0);
  // Value 1 touches only the low-bit byte, value 2 only the high-bit byte and value 3 both. Column
  // 159 is bit 0 of byte 19 in its row.
  px[0][0] = 1;
  px[0][9] = 2;
  px[95][159] = 3;
  // Only three tiles are given; the remaining tile bytes stay zero.
  Bytes b = PageBytes(px, {1, 2, 3});
  ASSERT_EQ(b.size(), 4080u);
  EXPECT_EQ(b[0], 0x80);
  EXPECT_EQ(b[20], 0x00);
  EXPECT_EQ(b[1], 0x00);
  EXPECT_EQ(b[21], 0x40);
  EXPECT_EQ(b[40 * 95 + 19], 0x01);
  EXPECT_EQ(b[40 * 95 + 39], 0x01);
  EXPECT_EQ(b[3840], 0x40);
  EXPECT_EQ(b[3841], 0x80);
  EXPECT_EQ(b[3842], 0xC0);
  EXPECT_EQ(b[3843], 0x00);
}

}  // namespace
}  // namespace polycart::nesconvert
