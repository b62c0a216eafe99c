#include "colourplan/planpart.h"

#include <gtest/gtest.h>

namespace polycart::colourplan {
namespace {

constexpr int kPart = 16001;

awbase::Palettes palettes() {
  awbase::Palettes p{};
  for (int q = 0; q < 32; q++)
    for (int c = 1; c < 16; c++)
      p[q][c] = awbase::RGB{double((c * 3 + q) % 16 * 17), double(c * 17), double((15 - c) * 17)};
  for (auto& c : p[12]) c = {17, 0, 0};  // nothing visible
  return p;
}

void addStats(awvm::Profile& prof, int part, int pal, std::vector<std::pair<int, double>> tiles,
              double secs) {
  awvm::Stats& s = prof.PalStats(part, pal);
  for (auto [m, w] : tiles) s.Tiles.Set(uint16_t(m), w);
  s.Seconds = secs;
}

awvm::Profile profile() {
  awvm::Profile prof;
  addStats(prof, kPart, 3, {{0b110, 2}, {0b1, 1}}, 2);
  addStats(prof, 16002, 7, {{0b1, 1}}, 50);
  addStats(prof, kPart, 9, {{0b1, 0}}, 1);  // shown, but no tile time
  addStats(prof, kPart, 5, {{0b1010, 1}}, 5);
  return prof;
}

TEST(PlanOrder, SecondsThenNumber) {
  awvm::Profile prof = profile();
  EXPECT_EQ(planOrder(kPart, prof, {}, palettes()), (std::vector<int>{5, 3}));
  awvm::Profile same = profile();
  same.PalStats(kPart, 3).Seconds = 5;
  EXPECT_EQ(planOrder(kPart, same, {}, palettes()), (std::vector<int>{3, 5}));
}

TEST(PlanOrder, UnprofiledPalettesGetSyntheticTiles) {
  awvm::Profile prof = profile();
  auto order = planOrder(kPart, prof, {9, 40, 12, 3}, palettes());
  // 40 is palette 8; 12 shows nothing visible and is left out.
  EXPECT_EQ(order, (std::vector<int>{5, 3, 8, 9}));
  const awvm::Stats& s9 = prof.PalStats(kPart, 9);
  EXPECT_EQ(s9.Seconds, 0.001);
  EXPECT_EQ(s9.Tiles.Len(), 15u);  // colours 1-15 visible, colour 0 black
  EXPECT_FALSE(s9.Tiles.Has(1));
  EXPECT_EQ(s9.Tiles.Get(1 << 4), 1);
  // New statistics are appended to the profile's order, 12's included.
  std::vector<awvm::PartPal> keys(prof.Pals.begin(), prof.Pals.end());
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[4], (awvm::PartPal{kPart, 8}));
  EXPECT_EQ(keys[5], (awvm::PartPal{kPart, 12}));
  EXPECT_EQ(prof.PalStats(kPart, 12).Tiles.Len(), 0u);
}

TEST(PlanOrder, LinkedPalettesFollow) {
  awvm::Profile prof = profile();
  awvm::Pix16 w{};
  w[1] = 1000;
  prof.Stale.Set(awvm::StaleKey{kPart, 9, 3}, w);
  // 9 is linked to 3, so it comes right after 3, before the unlinked 8
  // (both have the same synthetic seconds).
  EXPECT_EQ(planOrder(kPart, prof, {8, 9}, palettes()), (std::vector<int>{5, 3, 9, 8}));
}

TEST(PlanPart, PlansAndInheritance) {
  awvm::Profile prof = profile();
  awvm::Pix16 w{};
  w[2] = 1e6;  // colour 2 drawn under 3 stays on screen under 9
  prof.Stale.Set(awvm::StaleKey{kPart, 3, 9}, w);
  auto plans = PlanPart(kPart, prof, {0}, {9, 12}, palettes());
  ASSERT_EQ(plans.size(), 3u);
  EXPECT_TRUE(plans.count(3) && plans.count(5) && plans.count(9));
  EXPECT_FALSE(plans.count(12));
  EXPECT_EQ(plans[9].Idx[2], plans[3].Idx[2]);
  EXPECT_NE(plans[3].Idx[2], 0);
  // The candidate zero colour is black in every palette: drawn as backdrop.
  for (auto& [q, p] : plans) EXPECT_EQ(p.Idx[0], 0) << q;
  // The key links 3 and 9, but only 9 is planned after the other side:
  // the palettes planned earlier come out as without it.
  awvm::Profile plain = profile();
  auto base = PlanPart(kPart, plain, {0}, {9, 12}, palettes());
  EXPECT_EQ(plans[3], base[3]);
  EXPECT_EQ(plans[5], base[5]);
  EXPECT_NE(plans[9], base[9]);
  // The same profile plans the same way again.
  awvm::Profile again = profile();
  again.Stale.Set(awvm::StaleKey{kPart, 3, 9}, w);
  EXPECT_EQ(PlanPart(kPart, again, {0}, {9, 12}, palettes()), plans);
}

}  // namespace
}  // namespace polycart::colourplan
