/*
 * Checks palette decoding, the float helpers, the glyph font and the list of usable NES colours
 * against worked values. The tests share no state and can run in any order. Most float results are
 * compared exactly, so a change in rounding or in the order of operations can fail them; only the
 * hues allow a few units in the last place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "awbase/awbase.h"

namespace polycart::awbase {
namespace {

TEST(ReadPalettes, ComponentsAndShortInput) {
  std::vector<uint8_t> two = {0x0F, 0x00};
  Palettes p = ReadPalettes(two);
  EXPECT_EQ(p[0][0], (RGB{255, 0, 0}));
  EXPECT_EQ(p[0][1], (RGB{0, 0, 0}));
  EXPECT_EQ(p[31][15], (RGB{0, 0, 0}));
  // Bits 12-15 are ignored; green and blue come from the low byte.
  std::vector<uint8_t> one = {0xF1, 0x2F, 0x03};  // second word incomplete: black
  p = ReadPalettes(one);
  // 0xF12F drops its top digit F; the others scale by 17: 1 to 17, 2 to 34, 15 to 255.
  EXPECT_EQ(p[0][0], (RGB{17, 34, 255}));
  EXPECT_EQ(p[0][1], (RGB{0, 0, 0}));
  EXPECT_TRUE(std::isfinite(ReadPalettes({}).at(0).at(0).R));
}

TEST(ReadPalettes, OnlyFirst1024BytesCount) {
  std::vector<uint8_t> b(2048, 0);
  // 1023 is 31 * 32 + 15 * 2 + 1, the low byte of the last word read; 10 * 17 gives the 170 below.
  b[1023] = 0x0A;  // palette 31 colour 15: blue 10
  std::vector<uint8_t> c = b;
  for (size_t i = 1024; i < c.size(); i++) c[i] = 0xFF;
  EXPECT_EQ(ReadPalettes(b), ReadPalettes(c));
  EXPECT_EQ(ReadPalettes(b)[31][15], (RGB{0, 0, 170}));
}

TEST(Hue, Cases) {
  // Magenta takes the red branch, where PMod turns -1 into 5 and so 300 degrees. The near-grey
  // case spreads only 10/255, under the 0.08 limit, and gives -1.
  struct Case {
    double r, g, b, want;
  } cases[] = {
      {255, 0, 0, 0},     {0, 255, 0, 120},    {0, 0, 255, 240},
      {255, 0, 255, 300}, {120, 130, 125, -1}, {255, 255, 0, 60},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Hue(c.r, c.g, c.b), c.want) << c.r << c.g << c.b;
}

TEST(PMod, SignFollowsModulus) {
  EXPECT_EQ(PMod(-1, 6), 5);
  EXPECT_EQ(PMod(7, 6), 1);
  double z = PMod(-6, 6);
  EXPECT_EQ(z, 0);
  EXPECT_TRUE(std::signbit(z));  // the zero remainder keeps the sign of x
  EXPECT_EQ(PMod(1, -6), -5);
}

TEST(PySum, CompensatesCancellation) {
  // 1e16 + 1 rounds back to 1e16, so the plain sum loses the 1; PySum keeps it in its compensation
  // term.
  std::vector<double> xs = {1e16, 1, -1e16};
  double plain = 0;
  for (double x : xs) plain += x;
  EXPECT_EQ(plain, 0);
  EXPECT_EQ(PySum(xs), 1);
  std::vector<double> tenths(10, 0.1);
  EXPECT_EQ(PySum(tenths), 1.0);
  EXPECT_EQ(PySum(std::vector<double>{}), 0);
  EXPECT_TRUE(std::isnan(PySum(std::vector<double>{1, NAN})));
}

TEST(Glyphs, Font) {
  const auto& g = Glyphs();
  // Stops here on a wrong size, as begin() and rbegin() need a filled map. 64 keys running from 32
  // to 95 leave no gaps.
  ASSERT_EQ(g.size(), 64u);
  EXPECT_EQ(g.begin()->first, 32);
  EXPECT_EQ(g.rbegin()->first, 95);
  EXPECT_EQ(g.count('a'), 0u);
  // "A" is .#. #.# ### #.#
  Glyph a = g.at('A');
  EXPECT_EQ(a[0], (std::array<bool, 3>{false, true, false}));
  EXPECT_EQ(a[1], (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(a[2], (std::array<bool, 3>{true, true, true}));
  EXPECT_EQ(a[3], (std::array<bool, 3>{true, false, true}));
  for (const auto& row : g.at(' ')) EXPECT_EQ(row, (std::array<bool, 3>{}));
  // Every glyph but the blank has ink.
  int blank = 0;
  for (const auto& [c, glyph] : g) {
    bool ink = false;
    for (const auto& row : glyph)
      for (bool b : row) ink |= b;
    blank += ink ? 0 : 1;
  }
  EXPECT_EQ(blank, 1);
}

TEST(NesUsable, List) {
  const auto& u = NesUsable();
  ASSERT_EQ(u.size(), 54u);
  EXPECT_TRUE(std::is_sorted(u.begin(), u.end()));
  for (int bad : {0x0D, 0x0E, 0x1D, 0x1E, 0x1F, 0x20, 0x2E, 0x2F, 0x3E, 0x3F}) {
    EXPECT_EQ(std::count(u.begin(), u.end(), bad), 0) << bad;
  }
  EXPECT_EQ(std::count(u.begin(), u.end(), 0x0F), 1);
  EXPECT_EQ(u.front(), 0);
  EXPECT_EQ(u.back(), 0x3D);
}

}  // namespace
}  // namespace polycart::awbase
