#include <gtest/gtest.h>

#include "colourplan/colour.h"
#include "colourplan/solver.h"

namespace polycart::colourplan {
namespace {

Plan blackPlan() {
  Plan p;
  for (auto& row : p.Slot) row.fill(16);
  return p;
}

TEST(NesColours, BlackPlan) {
  awbase::Palette pal{};
  for (auto& c : pal) c = {255, 0, 0};
  auto out = NesColours(pal, blackPlan());
  for (const auto& row : out)
    for (int n : row) EXPECT_EQ(n, 0x0F);
}

TEST(NesColours, IdenticalColoursShare) {
  awbase::Palette pal{};
  pal[1] = pal[2] = {68, 68, 68};
  Plan p = blackPlan();
  p.Slot[0][1] = 1;
  p.Slot[0][2] = 2;
  p.Idx[1] = 1;
  p.Idx[2] = 2;
  auto out = NesColours(pal, p);
  EXPECT_EQ(out[0][1], BestNes(pal[1]));
  EXPECT_EQ(out[0][2], out[0][1]);
}

TEST(NesColours, ClashingGreysMoveApart) {
  awbase::Palette pal{};
  pal[1] = {51, 51, 51};
  pal[2] = {68, 68, 68};  // lighter, less present
  ASSERT_EQ(BestNes(pal[1]), BestNes(pal[2]));
  int shared = BestNes(pal[1]);
  Plan p = blackPlan();
  p.Slot[0][1] = 1;
  p.Slot[0][2] = 2;
  p.Idx[1] = 1;
  p.Idx[2] = 2;
  p.Pres[1] = 0.6;
  p.Pres[2] = 0.3;
  auto out = NesColours(pal, p);
  EXPECT_EQ(out[0][1], shared);
  EXPECT_NE(out[0][2], shared);
  // The less present colour is the lighter one: it moves to a lighter grey.
  EXPECT_GT(nesLab()[out[0][2]].L, nesLab()[shared].L);

  // In different sub-palettes the two are no companions: no clash.
  Plan q = blackPlan();
  q.Slot[0][1] = 1;
  q.Slot[1][2] = 2;
  q.Idx[1] = 1;
  q.Idx[2] = 2;
  q.Pres = p.Pres;
  auto o2 = NesColours(pal, q);
  EXPECT_EQ(o2[0][1], shared);
  EXPECT_EQ(o2[1][2], shared);
}

// Pixel value 1 shows colour 1 in sub-palette 0 and colour 2 in sub-palette
// 1; colour 3 is drawn with pixel value 1 but has no slot.
Plan homelessPlan(double pres3) {
  Plan p = blackPlan();
  p.Slot[0][1] = 1;
  p.Slot[1][1] = 2;
  p.Idx[1] = p.Idx[2] = p.Idx[3] = 1;
  p.Pres[1] = 0.5;
  p.Pres[2] = 0.4;
  p.Pres[3] = pres3;
  return p;
}

TEST(NesColours, ColumnUnifiedForAHomelessColour) {
  awbase::Palette pal{};
  pal[1] = {204, 34, 34};
  pal[2] = {221, 51, 51};
  pal[3] = {238, 34, 34};
  ASSERT_NE(BestNes(pal[1]), BestNes(pal[2]));
  auto out = NesColours(pal, homelessPlan(0.2));
  EXPECT_EQ(out[0][1], out[1][1]);
  // The blend weighs the column's colours and the homeless one by presence.
  double w[3] = {0.500001, 0.400001, 0.200001};
  double r[3] = {204 * w[0], 221 * w[1], 238 * w[2]};
  double g[3] = {34 * w[0], 51 * w[1], 34 * w[2]};
  double W = awbase::PySum(w);
  EXPECT_EQ(out[0][1], BestNes({awbase::PySum(r) / W, awbase::PySum(g) / W, awbase::PySum(g) / W}));
  EXPECT_EQ(out[0][1], 0x26);
  // A presence of exactly 0.01 does not make the colour homeless.
  auto kept = NesColours(pal, homelessPlan(0.01));
  EXPECT_EQ(kept[0][1], BestNes(pal[1]));
  EXPECT_EQ(kept[1][1], BestNes(pal[2]));
}

TEST(NesColours, DistantColumnKeptApart) {
  awbase::Palette pal{};
  pal[1] = {204, 34, 34};
  pal[2] = {204, 34, 136};  // 72 apart
  pal[3] = {204, 34, 85};
  ASSERT_NE(BestNes(pal[1]), BestNes(pal[2]));
  auto out = NesColours(pal, homelessPlan(0.2));
  EXPECT_EQ(out[0][1], BestNes(pal[1]));
  EXPECT_EQ(out[1][1], BestNes(pal[2]));
}

}  // namespace
}  // namespace polycart::colourplan
