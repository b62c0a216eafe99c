/*
 * Orders one part's palettes and plans them in turn, so that a later palette can follow the
 * earlier ones. Palettes that are selected but have no tile time first get synthetic statistics in
 * the profile, which the solver then reads, so the ordering must run before the planning. For each
 * palette, the stale weights shared with palettes already planned become constraints, and the plan
 * behind the heaviest stale entry becomes the seed.
 */
#include "colourplan/planpart.h"

#include <utility>

namespace polycart::colourplan {

using awbase::PySum;
using awbase::RGB;

namespace {

double luma(const RGB& x) { return 0.114 * x.B + (0.587 * x.G + 0.299 * x.R); }

double tileSum(const awvm::Stats& s) {
  std::vector<double> w;
  w.reserve(s.Tiles.Len());
  for (uint16_t m : s.Tiles) w.push_back(s.Tiles.At(m));
  return PySum(w);
}

double secondsOf(const awvm::Profile& profile, int part, int pal) {
  const auto* st = profile.Pals.Find(awvm::PartPal{part, pal});
  return (st && *st) ? (*st)->Seconds : 0;
}

// The range test lets callers use Under and Shown as indexes into 32-entry arrays.
bool stalePart(int part, const awvm::StaleKey& k) {
  return k.Part == part && k.Under >= 0 && k.Under < 32 && k.Shown >= 0 && k.Shown < 32;
}

}  // namespace

std::vector<int> planOrder(int part, awvm::Profile& profile, const std::set<int>& palettes,
                           const awbase::Palettes& pals) {
  std::vector<int> items;
  std::array<bool, 32> seen{};
  for (const awvm::PartPal& k : profile.Pals) {
    if (k.Part != part || k.Pal < 0 || k.Pal > 31 || seen[k.Pal]) continue;
    const auto& st = profile.Pals.At(k);
    // A palette whose tile weights sum to 0 stays unseen, so the loop over the wanted palettes can
    // still give it synthetic tiles.
    if (st && tileSum(*st) > 0) {
      items.push_back(k.Pal);
      seen[k.Pal] = true;
    }
  }

  // Palettes the bytecode selects but the runs never showed: one tile per
  // visible colour.
  std::set<int> wanted;
  for (int p : palettes) wanted.insert(p & 31);
  for (int q : wanted) {
    if (seen[q]) continue;
    awvm::Stats& st = profile.PalStats(part, q);
    st.Tiles = ordmap::Map<uint16_t, double>();
    for (int k = 0; k < 16; k++)
      if (luma(pals[q][k]) >= 20) st.Tiles.Set(uint16_t(1 << k), 1);
    // A token millisecond: planned, but never at the cost of a palette that
    // was really seen.
    st.Seconds = 0.001;
    // A palette with no visible colour is not ordered, though its empty statistics stay in the
    // profile.
    if (st.Tiles.Len() > 0) {
      items.push_back(q);
      seen[q] = true;
    }
  }

  // Link weights: the mean share of the page that palettes shown one after
  // the other had in common.
  std::map<std::pair<int, int>, double> links;
  for (const awvm::StaleKey& k : profile.Stale) {
    if (!stalePart(part, k) || !seen[k.Under] || !seen[k.Shown]) continue;
    const awvm::Pix16& w = profile.Stale.At(k);
    double s = PySum(w);
    double secs = 0.000001;
    if (const auto* st = profile.Pals.Find(awvm::PartPal{part, k.Shown}); st && *st)
      secs = std::max((*st)->Seconds, 0.000001);
    // With a stale sum of 1000 and 2 seconds shown, v is 1000 / 30720, about 0.033. The floor on
    // secs prevents a division by zero.
    double v = s / (secs * 15360);
    // Storing the larger value under both directions lets the lookup below ignore which palette
    // came first.
    for (auto pair : {std::pair{k.Under, k.Shown}, std::pair{k.Shown, k.Under}}) {
      double& cur = links[pair];
      if (v > cur) cur = v;
    }
  }

  std::vector<int> order;
  std::array<bool, 32> ordered{};
  for (size_t n = 0; n < items.size(); n++) {
    int pick = -1;
    double pickU = 0, pickS = 0;
    for (int k = 0; k < 32; k++) {
      if (!seen[k] || ordered[k]) continue;
      double u = 0;
      for (int o : order) {
        auto it = links.find({o, k});
        if (it != links.end() && it->second > u) u = it->second;
      }
      double s = secondsOf(profile, part, k);
      // The first pick has no links to compare, so the longest shown palette wins. On a full tie
      // the strict comparisons keep the lower number.
      if (pick < 0 || u > pickU || (u == pickU && s > pickS)) {
        pick = k;
        pickU = u;
        pickS = s;
      }
    }
    order.push_back(pick);
    ordered[pick] = true;
  }
  return order;
}

std::map<int, Plan> PlanPart(int part, awvm::Profile& profile, const std::vector<int>& zero,
                             const std::set<int>& palettes, const awbase::Palettes& pals) {
  std::vector<int> order = planOrder(part, profile, palettes, pals);
  std::map<int, Plan> plans;
  for (int q : order) {
    StaleMap st;
    const Plan* seed = nullptr;
    double seedWeight = 0;
    for (const awvm::StaleKey& k : profile.Stale) {
      if (!stalePart(part, k) || (q != k.Under && q != k.Shown)) continue;
      int o = q == k.Under ? k.Shown : k.Under;
      auto it = plans.find(o);
      if (it == plans.end()) continue;
      // References into a std::map survive later insertions, so seed can point at this plan until
      // Solve has used it.
      const Plan& P = it->second;
      const awvm::Pix16& w = profile.Stale.At(k);
      for (int m = 0; m < 16; m++) {
        double x = w[m];
        if (!(x > 0)) continue;
        staleEnt e;
        e.Idx = P.Idx[m];
        if (e.Idx != 0) {
          for (int f = 0; f < 4; f++) {
            bool holds = false;
            for (int j = 1; j <= 3; j++) holds = holds || P.Slot[f][j] == m;
            if (holds) e.Ks.push_back(f);
          }
        }
        // When several keys leave the same colour, their weights add up (1000 and 500 give 1500),
        // but the pixel value and sub-palettes come from the last key.
        if (const staleEnt* old = st.Find(m)) x = x + old->W;
        e.W = x;
        st.Set(m, std::move(e));
      }
      double sum = PySum(w);
      if (seedWeight < sum) {
        seed = &P;
        seedWeight = sum;
      }
    }
    std::vector<int> z;
    // A candidate is forced to black only where this palette makes it dark: {17, 0, 0} has a luma
    // of about 5 and qualifies.
    for (int c : zero)
      if (c >= 0 && c < 16 && luma(pals[q][c]) < 40) z.push_back(c);
    const auto* stp = profile.Pals.Find(awvm::PartPal{part, q});
    awvm::Stats empty;
    const awvm::Stats& stats = (stp && *stp) ? **stp : empty;
    // The solver rescales the weights in st in place, so each palette needs its own fresh map.
    Solver s = NewSolver(pals[q], stats, z, st);
    plans[q] = s.Solve(seed);
  }
  return plans;
}

}  // namespace polycart::colourplan
