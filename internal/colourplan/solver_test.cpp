#include "colourplan/solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "colourplan/colour.h"

namespace polycart::colourplan {
namespace {

awbase::Palette testPalette() {
  awbase::Palette p;
  for (int c = 0; c < 16; c++)
    p[c] = awbase::RGB{double((c * 5 % 16) * 17), double((c * 11 % 16) * 17), double(c * 17)};
  return p;
}

Solver solverOf(const std::vector<std::pair<int, double>>& tiles, std::vector<int> zero = {},
                StaleMap stale = {}) {
  return newSolver(testPalette(), tiles, zero, stale);
}

move blank() {
  move m;
  m.idx.fill(0);
  for (auto& r : m.slot) r.fill(-1);
  return m;
}

// The objective exactly as the planner's documentation words it, without
// any of the fast path's tables.
double referenceCost(const Solver& s, int b, const move& m) {
  int f[4] = {b, b, b, b};
  for (int k = 1; k <= 3; k++)
    for (int c : s.used)
      if (m.idx[c] == k && c != b) {
        f[k] = c;
        break;
      }
  auto t = [&](int c, int p) {
    if (m.idx[c] == 0) return b;
    int x = m.slot[p][m.idx[c]];
    return x >= 0 ? x : f[m.idx[c]];
  };
  double cost = 0;
  for (const colorSet& cs : s.sets) {
    double e = std::numeric_limits<double>::infinity();
    for (int p = 0; p < 4; p++) {
      double total = 0;
      for (int c : cs.colors) total += s.D[c][t(c, p)];
      if (total < e) {
        e = total;
        if (total == 0) break;
      }
    }
    cost += cs.w * e;
  }
  for (int k : s.stale.Keys()) {
    const staleEnt& e = s.stale.At(k);
    if (m.idx[k] != e.Idx) {
      cost += e.W * 160 * 2;
    } else if (e.Idx != 0 && !e.Ks.empty()) {
      int miss = 0;
      for (int j : e.Ks) miss += m.slot[j][e.Idx] != k;
      cost += (e.W * 160) * miss / double(e.Ks.size());
    }
  }
  for (int c : s.used) {
    int k = m.idx[c];
    if (k == 0 || s.pres[c] < 0.01) continue;
    bool in = false;
    for (int j = 0; j < 4; j++) in = in || m.slot[j][k] == c;
    if (in) continue;
    double worst = 0;
    for (int j = 0; j < 4; j++) {
      int v = m.slot[j][k] >= 0 ? m.slot[j][k] : f[k];
      worst = std::max(worst, s.D[c][v]);
    }
    cost += worst * (s.pres[c] * 0.25);
  }
  return cost;
}

// A small deterministic generator for test moves.
struct lcg {
  uint32_t s;
  int next(int n) {
    s = s * 1664525u + 1013904223u;
    return int((s >> 8) % uint32_t(n));
  }
};

TEST(NewSolver, SingleTile) {
  Solver s = solverOf({{0b101, 5}});
  ASSERT_EQ(s.sets.size(), 1u);
  EXPECT_EQ(s.sets[0].colors, (std::vector<int>{0, 2}));
  EXPECT_EQ(s.sets[0].w, 1);
  EXPECT_EQ(s.pres[0], 1);
  EXPECT_EQ(s.pres[2], 1);
  for (int c : {1, 3, 4, 15}) EXPECT_EQ(s.pres[c], 0);
  EXPECT_EQ(s.used, (std::vector<int>{0, 2}));
}

TEST(NewSolver, ZeroWeightsKeepOnlyStaleColours) {
  StaleMap stale;
  stale.Set(7, staleEnt{2, {1}, 1.0});     // 1/64 after rescaling by T = 1
  stale.Set(3, staleEnt{1, {}, 0.00001});  // too light to count
  Solver s = newSolver(testPalette(), {{0b11, 0}, {0b100, 0}}, {}, stale);
  ASSERT_EQ(s.sets.size(), 2u);
  EXPECT_EQ(s.sets[0].w, 0);
  for (double p : s.pres) EXPECT_EQ(p, 0);
  EXPECT_EQ(s.used, (std::vector<int>{7}));
  // The caller's map is rescaled in place.
  EXPECT_EQ(stale.At(7).W, 0.015625);
  EXPECT_EQ(stale.Keys(), (std::vector<int>{7, 3}));
}

TEST(NewSolver, AtMost160Sets) {
  std::vector<std::pair<int, double>> tiles;
  for (int m = 1; m <= 200; m++) tiles.push_back({m, 1.0});
  Solver s = solverOf(tiles);
  ASSERT_EQ(s.sets.size(), 160u);
  EXPECT_EQ(s.sets[0].colors, (std::vector<int>{0}));
  EXPECT_EQ(s.sets[159].colors, (std::vector<int>{5, 7}));  // mask 160
}

TEST(NewSolver, RarestTilesDropped) {
  // 0.1 % of the time is below the cut; the heavier tile comes first.
  Solver s = solverOf({{0b1, 1}, {0b10, 999}});
  ASSERT_EQ(s.sets.size(), 1u);
  EXPECT_EQ(s.sets[0].colors, (std::vector<int>{1}));
}

TEST(NewSolver, PriorityOrder) {
  StaleMap stale;
  stale.Set(9, staleEnt{1, {}, 64});
  stale.Set(4, staleEnt{1, {}, 128});
  Solver s = newSolver(testPalette(), {{0b1000, 1}, {0b0110, 4}}, {}, stale);
  // Colours 1 and 2 have the most presence, then 3; 4 and 9 only stale
  // weight, the heavier first.
  EXPECT_EQ(s.used, (std::vector<int>{1, 2, 3, 4, 9}));
}

TEST(NewSolver, SubstitutionCosts) {
  Solver s = solverOf({{1, 1}});
  awbase::Palette p = testPalette();
  for (int i = 0; i <= 16; i++) EXPECT_EQ(s.D[i][i], 0);
  for (int j = 0; j < 16; j++) {
    double dg = std::sqrt(WeightedDist({0, 0, 0}, p[j]));
    double dn = std::sqrt(WeightedDist({0, 0, 0}, NesColour(NesChoices(p[j], 0.7)[0].I)));
    EXPECT_DOUBLE_EQ(s.D[16][j], dg + 0.45 * std::max(0.0, dn - dg));
    EXPECT_GE(s.D[j][16], std::sqrt(WeightedDist(p[j], {0, 0, 0})));
  }
}

TEST(Cost, TileTerms) {
  Solver s = solverOf({{0b0110, 2}, {0, 1}});
  move m = blank();
  m.idx[1] = 1;
  m.idx[2] = 2;
  m.slot[3][1] = 1;
  m.slot[3][2] = 2;
  // Both colours stand at their own pixel values in sub-palette 3; the
  // empty tile costs nothing.
  EXPECT_EQ(s.cost(16, m), 0);
  // With every slot unassigned the fallbacks are the colours themselves.
  EXPECT_GT(s.cost(16, blank()), 0);
  move f = blank();
  f.idx[1] = 1;
  f.idx[2] = 2;
  EXPECT_EQ(s.cost(16, f), 0);
  f.idx[2] = 1;  // both on pixel value 1: colour 2 shows the fallback 1
  EXPECT_DOUBLE_EQ(s.cost(16, f), s.sets[0].w * s.D[2][1] + s.D[2][1] * (s.pres[2] * 0.25));
}

TEST(Cost, StaleTerms) {
  StaleMap stale;
  stale.Set(5, staleEnt{2, {0, 1}, 64});
  stale.Set(6, staleEnt{1, {}, 64});
  Solver s = newSolver(testPalette(), {{0, 1}}, {}, stale);
  double W = s.stale.At(5).W;
  move m = blank();
  EXPECT_DOUBLE_EQ(s.cost(16, m), 2 * (W * 160 * 2));
  m.idx[5] = 2;
  m.idx[6] = 1;  // matching pixel value, no sub-palettes: free
  EXPECT_DOUBLE_EQ(s.cost(16, m), (W * 160) * 2 / 2);
  m.slot[1][2] = 5;
  EXPECT_DOUBLE_EQ(s.cost(16, m), (W * 160) * 1 / 2);
  m.slot[0][2] = 5;
  EXPECT_EQ(s.cost(16, m), 0);
}

TEST(Cost, MatchesTheWrittenDefinition) {
  StaleMap stale;
  stale.Set(3, staleEnt{1, {0, 2}, 3.0});
  stale.Set(11, staleEnt{2, {1}, 1.0});
  std::vector<std::pair<int, double>> tiles;
  lcg r{7};
  for (int i = 0; i < 60; i++) tiles.push_back({r.next(1 << 16), double(1 + r.next(50))});
  Solver s = newSolver(testPalette(), tiles, {}, stale);
  for (int trial = 0; trial < 500; trial++) {
    move m = blank();
    for (int c = 0; c < 16; c++) m.idx[c] = int8_t(r.next(4));
    for (int p = 0; p < 4; p++)
      for (int k = 1; k < 4; k++) m.slot[p][k] = int8_t(r.next(18) - 1);
    int b = trial % 3 == 0 ? r.next(17) : 16;
    ASSERT_EQ(s.cost(b, m), referenceCost(s, b, m)) << trial;
  }
}

TEST(Search, Bands) {
  using B = std::array<std::pair<int, int>, 3>;
  EXPECT_EQ(restartBands(5), (B{{{1, 3}, {1, 3}, {2, 3}}}));
  EXPECT_EQ(restartBands(1), (B{{{0, 0}, {1, 0}, {0, 1}}}));
  EXPECT_EQ(restartBands(12), (B{{{4, 8}, {3, 8}, {6, 9}}}));
}

TEST(Search, EmptySolverPlan) {
  Solver s = solverOf({});
  ASSERT_TRUE(s.used.empty());
  Plan p = s.Solve(nullptr);
  EXPECT_EQ(p.Backdrop, 16);
  EXPECT_EQ(p.Cost, 0);
  for (int c = 0; c < 16; c++) {
    EXPECT_EQ(p.Idx[c], 0);
    EXPECT_EQ(p.Home[c], 0);
    for (int j = 0; j < 4; j++) EXPECT_EQ(p.Nxt[j][c], j);
  }
  for (const auto& row : p.Slot)
    for (int x : row) EXPECT_EQ(x, 16);
}

// A solver over a realistic spread of tiles: 12 colours in overlapping sets.
Solver busySolver(std::vector<int> zero = {}, StaleMap stale = {}, uint32_t seed = 99) {
  std::vector<std::pair<int, double>> tiles;
  lcg r{seed};
  for (int i = 0; i < 90; i++) {
    int mask = 0;
    int n = 1 + r.next(4);
    for (int j = 0; j < n; j++) mask |= 1 << r.next(12);
    tiles.push_back({mask, double(1 + r.next(100))});
  }
  return newSolver(testPalette(), tiles, zero, stale);
}

void checkPlan(const Solver& s, const Plan& p) {
  for (int c = 0; c < 16; c++) {
    EXPECT_GE(p.Idx[c], 0);
    EXPECT_LE(p.Idx[c], 3);
    EXPECT_GE(p.Home[c], 0);
    EXPECT_LE(p.Home[c], 3);
    for (int j = 0; j < 4; j++) EXPECT_TRUE(p.Nxt[j][c] >= 0 && p.Nxt[j][c] <= 3);
  }
  for (int q = 0; q < 4; q++) {
    EXPECT_EQ(p.Slot[q][0], 16);
    for (int k = 1; k < 4; k++) EXPECT_TRUE(p.Slot[q][k] >= 0 && p.Slot[q][k] <= 16);
  }
  EXPECT_EQ(p.Pres, s.pres);
}

TEST(Search, SolveIsTheBestOfItsRuns) {
  Solver s = busySolver();
  auto [m, c] = s.climb(16, s.greedy(16, nullptr));
  EXPECT_LE(c, s.cost(16, s.greedy(16, nullptr)));
  Plan p = s.Solve(nullptr);
  checkPlan(s, p);
  EXPECT_LE(p.Cost, c);
  EXPECT_EQ(p, s.Solve(nullptr));  // same inputs, same plan
}

TEST(Search, RestartsOnlyWithoutSeedAndStale) {
  // Tiles on which the banded restarts find a far better plan than the
  // greedy start.
  Solver s = busySolver({}, {}, 1);
  auto [m0, c0] = s.climb(16, s.greedy(16, nullptr));
  Plan best = s.Solve(nullptr);
  EXPECT_LT(best.Cost, c0 * 0.6);

  // Seeded with the weaker plan, the solve keeps to its single run.
  Plan weak = s.finish(16, m0);
  auto [m1, c1] = s.climb(16, s.greedy(16, &weak));
  Plan seeded = s.Solve(&weak);
  EXPECT_EQ(seeded, s.finish(16, m1));
  EXPECT_GT(seeded.Cost, best.Cost);

  // Likewise with a (negligible) stale constraint.
  StaleMap stale;
  stale.Set(2, staleEnt{0, {}, 0.000001});
  Solver t = busySolver({}, stale, 1);
  auto [mt, ct] = t.climb(16, t.greedy(16, nullptr));
  EXPECT_EQ(t.Solve(nullptr), t.finish(16, mt));
  EXPECT_GT(ct, best.Cost);
}

TEST(Search, ClimbEndsInALocalOptimum) {
  Solver s = busySolver();
  auto [m, c] = s.climb(16, s.greedy(16, nullptr));
  auto [m2, c2] = s.climb(16, m);
  EXPECT_EQ(c, s.cost(16, m));
  EXPECT_LE(c2, c);
}

TEST(Search, ZeroColoursStayBlack) {
  Solver s = busySolver({0, 5});
  Plan p = s.Solve(nullptr);
  checkPlan(s, p);
  EXPECT_EQ(p.Idx[0], 0);
  EXPECT_EQ(p.Idx[5], 0);
  move g = s.greedy(16, nullptr);
  for (const auto& row : g.slot)
    for (int x : row) EXPECT_TRUE(x != 0 && x != 5);
}

TEST(Search, UnusedColoursFollowTheirNearestUsedColour) {
  Solver s = solverOf({{0b11, 1}});
  move g = s.greedy(16, nullptr);
  for (int i = 2; i < 16; i++) {
    int u = s.D[i][0] <= s.D[i][1] ? 0 : 1;
    EXPECT_EQ(g.idx[i], g.idx[u]) << i;
  }
}

TEST(Search, HomelessColourTakesTheBestScore) {
  Solver s = solverOf({{0b11, 3}, {0b10, 1}});
  move m = blank();
  m.idx[0] = 1;
  m.idx[1] = 1;
  m.slot[2][1] = 0;  // colour 1 has pixel value 1 but no slot
  Plan p = s.finish(16, m);
  EXPECT_EQ(p.Home[0], 2);
  // Colour 1 is the first used colour on pixel value 1, so the unassigned
  // slots fall back to it: every sub-palette but 2 shows it exactly, and
  // the lowest of those wins.
  EXPECT_EQ(s.used, (std::vector<int>{1, 0}));
  EXPECT_EQ(p.Slot[0][1], 1);
  EXPECT_EQ(p.Slot[2][1], 0);
  EXPECT_EQ(p.Home[1], 0);
  m.slot[0][1] = 0;
  m.slot[1][1] = 0;
  m.slot[3][1] = 0;
  // Now colour 1 shows as 0 everywhere: all scores tie.
  EXPECT_EQ(s.finish(16, m).Home[1], 0);
  m.slot[1][1] = 1;
  EXPECT_EQ(s.finish(16, m).Home[1], 1);
}

}  // namespace
}  // namespace polycart::colourplan
