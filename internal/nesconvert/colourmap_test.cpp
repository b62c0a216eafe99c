#include "nesconvert/colourmap.h"

#include <gtest/gtest.h>

#include <set>

namespace polycart::nesconvert {
namespace {

using awbase::RGB;

RGB grey(int v) { return RGB{double(v), double(v), double(v)}; }

TEST(NearestNes, Values) {
  EXPECT_EQ(nearestNes({0, 0, 0}), 0x0F);
  EXPECT_EQ(nearestNes({255, 0, 0}), 0x16);
  EXPECT_EQ(nearestNes({255, 255, 0}), 0x38);
  EXPECT_EQ(nearestNes({255, 255, 255}), 0x30);  // never 0x20, the same white
  EXPECT_EQ(nearestNes({2, 2, 2}), 0x0F);
}

TEST(PartColours, AllDark) {
  awbase::Palettes pals{};
  for (auto& p : pals)
    for (auto& c : p) c = {17, 17, 0};
  PartColourMap m = PartColours({}, std::nullopt, pals);
  for (int c = 0; c < 16; c++) {
    EXPECT_EQ(m.Lut[c], 0);
    EXPECT_EQ(m.Alt[c], 0);
  }
  for (const auto& p : m.Nes)
    for (const auto& s : p)
      for (int n : s) EXPECT_EQ(n, 0x0F);
}

TEST(PartColours, ConsideredPalettes) {
  awbase::Palettes pals{};
  for (int c = 0; c < 16; c++) {
    pals[0][c] = grey(100);
    pals[1][c] = grey(200);
  }
  EXPECT_EQ(PartColours({}, std::nullopt, pals).Avg[3], grey(150));  // both lit palettes
  EXPECT_EQ(PartColours({1}, std::nullopt, pals).Avg[3], grey(200));
  EXPECT_EQ(PartColours({2}, std::nullopt, pals).Avg[3], grey(100));  // black: palette 0
  EXPECT_EQ(PartColours({40}, std::nullopt, pals).Avg[3], grey(100));
}

// Three light colours far apart in lightness, the rest dark.
awbase::Palettes threeColours() {
  awbase::Palettes pals{};
  pals[0][1] = {60, 60, 200};
  pals[0][2] = {130, 200, 60};
  pals[0][3] = {250, 250, 250};
  return pals;
}

TEST(PartColours, OneGroupPerColumnFillsEverySubPalette) {
  PartColourMap m = PartColours({0}, std::nullopt, threeColours());
  EXPECT_EQ(m.Lut[1], 1);
  EXPECT_EQ(m.Lut[2], 2);
  EXPECT_EQ(m.Lut[3], 3);
  for (int c = 1; c <= 3; c++) EXPECT_EQ(m.Alt[c], m.Lut[c]);
  for (int v = 1; v <= 3; v++) {
    EXPECT_EQ(m.Nes[0][0][v], nearestNes(threeColours()[0][v]));
    for (int s = 1; s < 4; s++) EXPECT_EQ(m.Nes[0][s][v], m.Nes[0][0][v]);
  }
  for (int s = 0; s < 4; s++) EXPECT_EQ(m.Nes[0][s][0], 0x0F);
}

TEST(PartColours, MainColour) {
  // The darkest light colour as main colour: its group (luma below 85)
  // takes pixel value 1 everywhere; the other two share the other columns.
  PartColourMap m = PartColours({0}, 1, threeColours());
  EXPECT_EQ(m.Lut[1], 1);
  EXPECT_EQ(m.Lut[2], 2);
  EXPECT_EQ(m.Lut[3], 3);
  // The brightest colour as main colour goes to pixel value 3.
  PartColourMap w = PartColours({0}, 3, threeColours());
  EXPECT_EQ(w.Lut[3], 3);
  EXPECT_EQ(w.Lut[1], 1);  // h = 1: the first other column gets colour 1
  EXPECT_EQ(w.Lut[2], 2);
  // A dark main colour is ignored.
  PartColourMap d = PartColours({0}, 7, threeColours());
  PartColourMap n = PartColours({0}, std::nullopt, threeColours());
  EXPECT_EQ(d.Lut, n.Lut);
  EXPECT_EQ(d.Nes, n.Nes);
}

TEST(PartColours, ManyLightColours) {
  awbase::Palettes pals{};
  for (int c = 0; c < 16; c++)
    pals[0][c] = {double(40 + c * 13), double((c * 7 % 16) * 16), double((c * 5 % 16) * 16)};
  PartColourMap m = PartColours({}, std::nullopt, pals);
  std::set<std::pair<int, int>> places;
  for (int c = 0; c < 16; c++) {
    EXPECT_EQ(m.Lut[c] & 0x3C, 0);
    EXPECT_LE(m.Alt[c], 3);
    int v = m.Lut[c] & 3, a = m.Alt[c];
    if (a != v) {
      EXPECT_LT(v, a);  // a mix names the lower pixel value first
    } else if (v != 0) {
      places.insert({m.Lut[c] >> 6, v});
      EXPECT_NE(m.Nes[0][m.Lut[c] >> 6][v], 0x0F);
    }
  }
  // At most 12 clusters spread over 3 columns of at most 4 sub-palettes.
  EXPECT_LE(places.size(), 12u);
  EXPECT_EQ(m.Nes[0][0][0], 0x0F);
}

}  // namespace
}  // namespace polycart::nesconvert
