// The palette-plan search: greedy start, hill climb, banded restarts and the
// finishing of a plan.
#include <algorithm>
#include <limits>

#include "colourplan/solver.h"

namespace polycart::colourplan {

using awbase::PySum;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// In a move, pixel value 0 means the backdrop and -1 marks a free slot.
move emptyMove() {
  move m;
  m.idx.fill(0);
  for (auto& row : m.slot) row.fill(-1);
  return m;
}

bool inSlots(const move& m, int c) {
  for (const auto& row : m.slot)
    for (int x : row)
      if (x == c) return true;
  return false;
}

void clearSlots(move& m, int c) {
  for (auto& row : m.slot)
    for (auto& x : row)
      if (x == c) x = -1;
}

double luma(const awbase::RGB& x) { return (0.299 * x.R + 0.587 * x.G) + 0.114 * x.B; }

// The fallback colours f[0..3] of a move (as the cost function defines them).
std::array<int, 4> fallbacks(const Solver& s, int b, const move& m) {
  // This must pick the same colours as the cost function, or the finished plan would differ from
  // the one that was scored. The first match in used wins, and a pixel value without a colour
  // falls back to the backdrop.
  std::array<int, 4> f = {b, b, b, b};
  for (int k = 1; k <= 3; k++) {
    for (int c : s.used) {
      if (m.idx[c] == k && c != b) {
        f[k] = c;
        break;
      }
    }
  }
  return f;
}

}  // namespace

// Each pair splits n colours, sorted by brightness, into three runs: below the first bound, below
// the second, and the rest. For n = 9 the pairs are 3 and 6, 2 and 6, 4 and 6.
std::array<std::pair<int, int>, 3> restartBands(int n) {
  return {{{n / 3, 2 * n / 3},
           {std::max(1, n / 4), 2 * n / 3},
           {n / 2, std::max(n / 2 + 1, 3 * n / 4)}}};
}

// Builds a start in stages: seed, stale constraints, then the remaining used colours one by one at
// their cheapest place. Later stages fill only free slots, so inherited slots survive.
move Solver::greedy(int b, const Plan* seed) const {
  move m = emptyMove();
  if (seed) {
    for (int c = 0; c < 16; c++) m.idx[c] = int8_t(seed->Idx[c] & 3);
    for (int i = 0; i < 4; i++) {
      for (int j = 1; j <= 3; j++) {
        int c = seed->Slot[i][j];
        // Seed colours that this palette neither shows nor inherits are dropped, which frees their
        // slots. The bound of 16 also skips slots filled with the backdrop.
        if (c >= 0 && c < 16 && (pres[c] > 0 || hasStale(c))) m.slot[i][j] = int8_t(c);
      }
    }
  }
  for (const fastStale& st : staleList) {
    if (st.k == b || st.idx < 1 || st.idx > 3) continue;
    // The inherited pixel value overrides the seed's, but a slot that is already occupied keeps
    // its colour.
    m.idx[st.k] = int8_t(st.idx);
    for (int i = st.ksBegin; i < st.ksEnd; i++) {
      int j = staleKs[i];
      if (j >= 0 && j <= 3 && m.slot[j][st.idx] < 0) m.slot[j][st.idx] = int8_t(st.k);
    }
  }
  for (int c : used) {
    if (c == b || isZero[c] || inSlots(m, c)) continue;
    double best = kInf;
    int bestK = 1, bestL = -1;
    for (int k = 1; k <= 3; k++) {
      // For each pixel value the colour is tried without a slot first, then in each free one. A
      // slot must be strictly cheaper to be taken, so ties leave it free.
      move t = m;
      t.idx[c] = int8_t(k);
      double v = cost(b, t);
      if (v < best) {
        best = v;
        bestK = k;
        bestL = -1;
      }
      for (int l = 0; l < 4; l++) {
        if (m.slot[l][k] >= 0) continue;
        move u = t;
        u.slot[l][k] = int8_t(c);
        double w = cost(b, u);
        if (w < best) {
          best = w;
          bestK = k;
          bestL = l;
        }
      }
    }
    m.idx[c] = int8_t(bestK);
    if (bestL >= 0) m.slot[bestL][bestK] = int8_t(c);
  }
  // Colours the profile never showed are drawn like their nearest used one.
  for (int i = 0; i < 16; i++) {
    if (isZero[i] || i == b) {
      m.idx[i] = 0;
    } else if (!inUse[i] && !used.empty()) {
      // On equal distance the earlier entry of used wins, which is the more present colour.
      int u = used[0];
      for (int x : used)
        if (D[i][x] < D[i][u]) u = x;
      m.idx[i] = u == b ? 0 : m.idx[u];
    }
  }
  return m;
}

// Improves a move by local changes until a whole pass finds nothing better, or after 8 passes.
// Each visit to a colour accepts at most one change.
std::pair<move, double> Solver::climb(int b, const move& start) const {
  move cur = start;
  double curCost = cost(b, cur);
  for (int pass = 0; pass < 8; pass++) {
    bool improved = false;
    for (int c : used) {
      if (c == b || isZero[c]) continue;
      // Candidates in their fixed order; the first strict improvement wins.
      auto tryMove = [&](const move& t) {
        double v = cost(b, t);
        // The small margin keeps rounding noise from counting as progress.
        if (v < curCost - 0.000000001) {
          cur = t;
          curCost = v;
          improved = true;
          return true;
        }
        return false;
      };
      // This has to be a copy, because a successful tryMove overwrites cur.
      const move base = cur;
      int f = base.idx[c];
      bool done = false;
      if (f != 0) {
        for (int k = 0; k < 4 && !done; k++) {
          move t = base;
          // Toggles the colour in one slot: it leaves a slot it holds, or else takes it over from
          // whatever was there.
          t.slot[k][f] = t.slot[k][f] == c ? -1 : int8_t(c);
          done = tryMove(t);
        }
      }
      for (int k = 0; k < 4 && !done; k++) {
        if (k == f) continue;
        move t = base;
        t.idx[c] = int8_t(k);
        // Slots are tied to a pixel value's column, so the old ones must go when the value
        // changes.
        clearSlots(t, c);
        done = tryMove(t);
        for (int l = 0; l < 4 && k != 0 && !done; l++) {
          move u = t;
          u.slot[l][k] = int8_t(c);
          done = tryMove(u);
        }
      }
      for (int d : used) {
        if (done) break;
        // Requiring d above c tries each pair once per pass.
        if (d == b || d <= c || isZero[d]) continue;
        move t = base;
        std::swap(t.idx[c], t.idx[d]);
        // Exchanging the slots along with the pixel values keeps every slot of the pair in its
        // colour's column.
        for (auto& row : t.slot) {
          for (auto& x : row) {
            if (x == c) {
              x = int8_t(d);
            } else if (x == d) {
              x = int8_t(c);
            }
          }
        }
        done = tryMove(t);
      }
    }
    if (!improved) break;
  }
  return {cur, curCost};
}

Plan Solver::Solve(const Plan* seed) const {
  if (used.empty()) return finish(16, emptyMove());
  std::vector<cand> results;
  auto [m0, c0] = climb(16, greedy(16, seed));
  results.push_back(cand{c0, 16, m0});
  // The banded starts ignore seed and stale constraints, so they run only when there is nothing to
  // inherit.
  if (!seed && stale.Len() == 0) {
    std::vector<int> L;
    for (int c : used)
      if (!isZero[c]) L.push_back(c);
    // S is sorted by brightness to form the bands, while L keeps the order of used, so the more
    // present colours get first choice of slots.
    std::vector<int> S = L;
    std::stable_sort(S.begin(), S.end(), [&](int x, int y) { return luma(rgb[x]) < luma(rgb[y]); });
    int n = int(S.size());
    for (const auto& [lo, hi] : restartBands(n)) {
      move m = emptyMove();
      for (int i = 0; i < n; i++) m.idx[S[i]] = int8_t(i < lo ? 1 : i < hi ? 2 : 3);
      for (int c : L) {
        int d = m.idx[c];
        double e = cost(16, m);
        double best = kInf;
        int bestQ = -1;
        for (int q = 0; q < 4; q++) {
          if (m.slot[q][d] >= 0) continue;
          move t = m;
          t.slot[q][d] = int8_t(c);
          double v = cost(16, t);
          if (v < best) {
            best = v;
            bestQ = q;
          }
        }
        // A colour takes its cheapest free slot only if that beats having none.
        if (bestQ >= 0 && best < e) m.slot[bestQ][d] = int8_t(c);
      }
      auto [mr, cr] = climb(16, m);
      results.push_back(cand{cr, 16, mr});
    }
  }
  size_t pick = 0;
  // The strict comparison keeps the greedy result on a tie.
  for (size_t i = 1; i < results.size(); i++)
    if (results[i].cost < results[pick].cost) pick = i;
  return finish(results[pick].b, results[pick].m);
}

// Turns a move into a Plan: free slots receive their fallback colours, then Home and Nxt are
// derived from the tile sets.
Plan Solver::finish(int b, const move& m) const {
  Plan p;
  p.Backdrop = b;
  for (int c = 0; c < 16; c++) p.Idx[c] = m.idx[c];
  std::array<int, 4> f = fallbacks(*this, b, m);
  for (int i = 0; i < 4; i++) {
    p.Slot[i][0] = b;
    for (int j = 1; j <= 3; j++) p.Slot[i][j] = m.slot[i][j] >= 0 ? m.slot[i][j] : f[j];
  }
  p.Cost = used.empty() ? 0 : cost(b, m);
  p.Pres = pres;

  auto shown = [&](int c, int q) {
    int k = m.idx[c];
    if (k == 0) return b;
    int x = m.slot[q][k];
    return x >= 0 ? x : f[k];
  };
  std::vector<double> terms;

  // Home is the sub-palette that shows the sets containing this colour with the least weighted
  // error. Scores are negated costs, so -2 beats -5.
  for (int i = 0; i < 16; i++) {
    std::array<double, 4> score{};
    for (const colorSet& cs : sets) {
      if (std::find(cs.colors.begin(), cs.colors.end(), i) == cs.colors.end()) continue;
      for (int q = 0; q < 4; q++) {
        terms.clear();
        for (int c : cs.colors) terms.push_back(D[c][shown(c, q)]);
        score[q] = score[q] - PySum(terms) * cs.w;
      }
    }
    std::vector<int> candQ;
    int k = m.idx[i];
    for (int q = 0; q < 4; q++)
      if (k != 0 && m.slot[q][k] == i) candQ.push_back(q);
    // Only sub-palettes that really hold the colour compete. If none does, as for a backdrop
    // colour, all four are open.
    if (candQ.empty()) candQ = {0, 1, 2, 3};
    int best = candQ[0];
    for (int q : candQ)
      if (score[q] > score[best]) best = q;
    p.Home[i] = best;
  }

  for (int n = 0; n < 16; n++) {
    terms.clear();
    for (const colorSet& cs : sets)
      if (std::find(cs.colors.begin(), cs.colors.end(), n) != cs.colors.end())
        terms.push_back(cs.w);
    double W = PySum(terms);
    if (W == 0) W = 1;
    std::array<double, 16> co{};
    for (int k = 0; k < 16; k++) {
      terms.clear();
      for (const colorSet& cs : sets) {
        bool hasN = std::find(cs.colors.begin(), cs.colors.end(), n) != cs.colors.end();
        bool hasK = std::find(cs.colors.begin(), cs.colors.end(), k) != cs.colors.end();
        if (hasN && hasK) terms.push_back(cs.w);
      }
      // co[k] is the share of n's set weight in which k also appears: with n in sets of 0.3 and
      // 0.1 and k only in the first, it is 0.75.
      co[k] = PySum(terms) / W;
    }
    for (int j = 0; j < 4; j++) {
      // K holds the companions that sub-palette j shows exactly, so a switch is charged for what
      // it would spoil.
      std::vector<int> K;
      for (int k = 0; k < 16; k++)
        if (k != n && co[k] > 0 && shown(k, j) == k) K.push_back(k);
      int bestQ = 0;
      double bestG = kInf;
      for (int q = 0; q < 4; q++) {
        terms.clear();
        for (int k : K) terms.push_back(co[k] * D[k][shown(k, q)]);
        double g = PySum(terms) + D[n][shown(n, q)];
        // Staying in the current sub-palette wins ties and near-ties, so
        // the search does not move colours back and forth.
        if (q == j) g -= 0.5;
        // With j at 3.2 and another at 3.0, j counts as 2.7 and is kept; a rival at 2.6 would win.
        if (g < bestG) {
          bestG = g;
          bestQ = q;
        }
      }
      p.Nxt[j][n] = bestQ;
    }
  }
  return p;
}

}  // namespace polycart::colourplan
