#include "colourplan/solver.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "colourplan/colour.h"

namespace polycart::colourplan {

using awbase::PySum;
using awbase::RGB;

Solver newSolver(const awbase::Palette& rgb, const std::vector<std::pair<int, double>>& tiles,
                 const std::vector<int>& zero, StaleMap& stale) {
  Solver s;
  s.rgb = rgb;
  s.zero.insert(zero.begin(), zero.end());
  for (int c : s.zero)
    if (c >= 0 && c <= 16) s.isZero[c] = true;

  std::vector<double> weights;
  for (const auto& t : tiles) weights.push_back(t.second);
  double T = PySum(weights);
  if (T == 0) T = 1;

  // The heaviest tiles first; the rarest 0.2 % of screen time is dropped.
  std::vector<std::pair<int, double>> sorted = tiles;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& x, const auto& y) { return x.second > y.second; });
  double run = 0;
  for (const auto& [mask, w] : sorted) {
    // 160 sets keep the cost's tables fixed-size and the search fast; the
    // rarest 0.2 % of screen time changes no plan that anyone would see.
    if (s.sets.size() >= 160 || run > 0.998 * T) break;
    colorSet cs;
    for (int c = 0; c < 16; c++)
      if (mask & (1 << c)) cs.colors.push_back(c);
    cs.w = w / T;
    s.sets.push_back(std::move(cs));
    run += w;
  }

  std::vector<double> roots;
  for (const auto& cs : s.sets) roots.push_back(std::sqrt(cs.w));
  double S = PySum(roots);
  if (S == 0) S = 1;
  for (auto& cs : s.sets) {
    cs.w = std::sqrt(cs.w) / S;
    for (int c : cs.colors) s.pres[c] += cs.w;
  }

  for (int k : stale.Keys()) {
    staleEnt& e = *stale.Find(k);
    // 1/64: a stale colour (left on screen by a palette change) is seen for
    // a frame or two, far less than a colour of the palette itself.
    e.W = 0.015625 * e.W / T;
  }
  s.stale = stale;

  auto staleW = [&](int c) {
    const staleEnt* e = s.stale.Find(c);
    return e ? e->W : 0.0;
  };
  std::array<int, 16> order;
  for (int c = 0; c < 16; c++) order[c] = c;
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    if (s.pres[x] != s.pres[y]) return s.pres[x] > s.pres[y];
    return staleW(x) > staleW(y);
  });
  for (int c : order) {
    const staleEnt* e = s.stale.Find(c);
    // Colours below 0.05 % presence are not worth a slot; the stale bound
    // only tells a real (if tiny) weight from none.
    if (s.pres[c] > 0.0005 || (e && e->W > 0.000001)) {
      s.used.push_back(c);
      s.inUse[c] = true;
    }
  }

  std::array<RGB, 17> g{}, n{};
  for (int i = 0; i < 16; i++) {
    g[i] = rgb[i];
    n[i] = NesColour(BestNes(rgb[i]));
  }
  for (int i = 0; i <= 16; i++) {
    for (int j = 0; j <= 16; j++) {
      double dg = std::sqrt(WeightedDist(g[i], g[j]));
      double dn = std::sqrt(WeightedDist(n[i], n[j]));
      // Confusing two colours costs their distance, plus 0.45 of what their
      // NES renderings lie further apart: enough to keep colours apart that
      // the NES shows differently, not so much that it outweighs the game's
      // own colours.
      s.D[i][j] = dg + 0.45 * std::max(0.0, dn - dg);
    }
  }

  for (const auto& cs : s.sets) {
    for (int c : cs.colors) s.setCols.push_back(uint8_t(c));
    s.setEnd.push_back(uint32_t(s.setCols.size()));
  }
  for (int k : s.stale.Keys()) {
    if (k < 0 || k > 15) continue;  // not a game colour: no move can meet it
    const staleEnt& e = s.stale.At(k);
    Solver::fastStale f{k, e.Idx, int(s.staleKs.size()), 0, e.W};
    s.staleKs.insert(s.staleKs.end(), e.Ks.begin(), e.Ks.end());
    f.ksEnd = int(s.staleKs.size());
    s.staleList.push_back(f);
  }
  return s;
}

Solver NewSolver(const awbase::Palette& rgb, const awvm::Stats& stats, const std::vector<int>& zero,
                 StaleMap& stale) {
  std::vector<std::pair<int, double>> tiles;
  tiles.reserve(stats.Tiles.Len());
  for (uint16_t mask : stats.Tiles) tiles.emplace_back(mask, stats.Tiles.At(mask));
  return newSolver(rgb, tiles, zero, stale);
}

double Solver::cost(int b, const move& m) const {
  // Fallback colours: what an unassigned slot of each pixel value shows.
  int f[4] = {b, b, b, b};
  for (int k = 1; k <= 3; k++) {
    for (int c : used) {
      if (m.idx[c] == k && c != b) {
        f[k] = c;
        break;
      }
    }
  }
  // dt[c][p]: the cost of game colour c as sub-palette p shows it.
  double dt[16][4];
  for (int c = 0; c < 16; c++) {
    int k = m.idx[c];
    for (int p = 0; p < 4; p++) {
      int t = b;
      if (k != 0) {
        int x = m.slot[p][k];
        t = x >= 0 ? x : f[k];
      }
      dt[c][p] = D[c][t];
    }
  }

  double total = 0;
  // Tile term: every tile takes its best sub-palette. The sums are never
  // negative, so the first minimum (and the stop at an exact 0) is the
  // plain minimum of the four.
  const uint8_t* cols = setCols.data();
  uint32_t begin = 0;
  for (size_t i = 0; i < setEnd.size(); i++) {
    uint32_t end = setEnd[i];
    double e0 = 0, e1 = 0, e2 = 0, e3 = 0;
    for (uint32_t j = begin; j < end; j++) {
      const double* d = dt[cols[j]];
      e0 += d[0];
      e1 += d[1];
      e2 += d[2];
      e3 += d[3];
    }
    double e = e0;
    if (e1 < e) e = e1;
    if (e2 < e) e = e2;
    if (e3 < e) e = e3;
    total += sets[i].w * e;
    begin = end;
  }

  // Stale term: constraints inherited from neighbouring palettes.
  for (const fastStale& st : staleList) {
    if (m.idx[st.k] != st.idx) {
      total += st.w * 160 * 2;
    } else if (st.idx != 0 && st.ksEnd > st.ksBegin) {
      int miss = 0;
      for (int i = st.ksBegin; i < st.ksEnd; i++) {
        int j = staleKs[i];
        if (j < 0 || j > 3 || m.slot[j][st.idx] != st.k) miss++;
      }
      total += (st.w * 160) * miss / (st.ksEnd - st.ksBegin);
    }
  }

  // Homeless term: a colour owning a pixel value but no slot shows whatever
  // that pixel value shows; charge the worst case.
  for (int c : used) {
    int k = m.idx[c];
    if (k == 0 || !(pres[c] >= 0.01)) continue;
    bool placed = false;
    for (int j = 0; j < 4; j++) placed = placed || m.slot[j][k] == c;
    if (placed) continue;
    double worst = -std::numeric_limits<double>::infinity();
    for (int j = 0; j < 4; j++) {
      int x = m.slot[j][k];
      double d = D[c][x >= 0 ? x : f[k]];
      if (d > worst) worst = d;
    }
    // A quarter: the colour is shown as whatever its pixel value shows in
    // the tile's sub-palette, which is often better than the worst case
    // charged here.
    total += worst * (pres[c] * 0.25);
  }
  return total;
}

}  // namespace polycart::colourplan
