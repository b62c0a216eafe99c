/*
 * Pins the NES colour model: which palette numbers are candidates, the sRGB to OKLab conversion,
 * and the ranking built on both. The list and the single-result lookup share one distance
 * function, so sweeps over 12-bit colours check that they order and break ties alike.
 */
#include "colourplan/colour.h"

#include <gtest/gtest.h>

#include <set>

namespace polycart::colourplan {
namespace {

TEST(Colour, CandidatesAreTheUsableColours) {
  // 0x20 is absent; its palette entry has the same RGB as 0x30.
  std::vector<int> want;
  for (int n = 0x00; n <= 0x0C; n++) want.push_back(n);
  want.push_back(0x0F);
  for (int n = 0x10; n <= 0x1C; n++) want.push_back(n);
  for (int n = 0x21; n <= 0x2D; n++) want.push_back(n);
  for (int n = 0x30; n <= 0x3D; n++) want.push_back(n);
  EXPECT_EQ(nesCandidates(), want);
  EXPECT_EQ(nesCandidates().size(), 54u);
}

TEST(Colour, LinearLight) {
  EXPECT_EQ(lin(0), 0);
  EXPECT_DOUBLE_EQ(lin(255), 1);
  // Below the threshold the curve is the straight segment.
  EXPECT_DOUBLE_EQ(lin(10), 10.0 / 255 / 12.92);
  // 10/255 is about 0.0392, under the 0.04045 threshold; 11/255 is about 0.0431, already on the
  // power curve.
  EXPECT_GT(lin(11), 11.0 / 255 / 12.92);
}

TEST(Colour, OklabEnds) {
  Lab w = oklab(255, 255, 255);
  EXPECT_NEAR(w.L, 1.0, 1e-6);
  EXPECT_NEAR(w.a, 0.0, 1e-6);
  EXPECT_NEAR(w.b, 0.0, 1e-6);
  Lab k = oklab(0, 0, 0);
  EXPECT_EQ(k.L, 0);
  EXPECT_EQ(k.a, 0);
  EXPECT_EQ(k.b, 0);
  // Negative values keep their sign through the cube root.
  Lab neg = oklab(-10, 0, 0);
  EXPECT_LT(neg.L, 0);
}

TEST(Colour, FirstChoices) {
  struct Case {
    RGB c;
    int first;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0x0F},       {{255, 255, 255}, 0x30}, {{255, 0, 0}, 0x26},
      {{128, 128, 128}, 0x10}, {{68, 34, 0}, 0x07},     {{255, 255, 0}, 0x39},
  };
  for (const Case& tc : cases) {
    auto ch = NesChoices(tc.c, 0.7);
    ASSERT_EQ(ch.size(), 54u);
    EXPECT_EQ(ch[0].I, tc.first) << tc.c.R << "," << tc.c.G << "," << tc.c.B;
  }
  EXPECT_EQ(NesChoices({0, 0, 0}, 0.7)[0].D, 0);
}

TEST(Colour, ChoicesRankEveryCandidateOnce) {
  for (int v = 0; v < 4096; v += 37) {
    // Each 4-bit channel times 17 spans 0 to 255: v = 0x123 gives 17, 34, 51.
    RGB c{double((v >> 8) * 17), double(((v >> 4) & 15) * 17), double((v & 15) * 17)};
    auto ch = NesChoices(c, 0.7);
    std::set<int> seen;
    for (size_t i = 0; i < ch.size(); i++) {
      seen.insert(ch[i].I);
      if (i > 0) {
        ASSERT_LE(ch[i - 1].D, ch[i].D);
        // Equal distances keep ascending numbers because the sort is stable over an ascending
        // candidate list.
        if (ch[i - 1].D == ch[i].D) {
          EXPECT_LT(ch[i - 1].I, ch[i].I);
        }
      }
    }
    EXPECT_EQ(seen.size(), 54u);
    EXPECT_FALSE(seen.count(0x20));
  }
}

TEST(Colour, BestNesAgreesWithTheRankedList) {
  // Every colour the game can express.
  for (int v = 0; v < 4096; v++) {
    RGB c{double((v >> 8) * 17), double(((v >> 4) & 15) * 17), double((v & 15) * 17)};
    // Ties agree too: BestNes replaces its best only on a strictly smaller distance.
    ASSERT_EQ(BestNes(c), NesChoices(c, 0.7)[0].I) << v;
  }
}

TEST(Colour, WeightedDistanceWeights) {
  EXPECT_EQ(WeightedDist({1, 0, 0}, {0, 0, 0}), 3);
  EXPECT_EQ(WeightedDist({0, 1, 0}, {0, 0, 0}), 4);
  EXPECT_EQ(WeightedDist({0, 0, 1}, {0, 0, 0}), 2);
  // Squaring drops the sign: 100 * 3, 400 * 4, 900 * 2.
  EXPECT_EQ(WeightedDist({0, 0, 0}, {10, 20, 30}), 300 + 1600 + 1800);
}

}  // namespace
}  // namespace polycart::colourplan
