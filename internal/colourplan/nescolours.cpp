// NES colour numbers of a finished plan: each planned game colour's best
// candidate, with clashes inside a sub-palette resolved in order of presence.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "colourplan/colour.h"
#include "colourplan/solver.h"

namespace polycart::colourplan {

namespace {

double luma(const RGB& x) { return (0.299 * x.R + 0.587 * x.G) + 0.114 * x.B; }

double hueDist(int n, double h) {
  const Lab& x = nesLab()[n];
  double hn = std::atan2(x.b, x.a);
  return std::fabs(awbase::PMod(hn - h + std::numbers::pi, 2 * std::numbers::pi) -
                   std::numbers::pi);
}

double chroma(int n) { return std::hypot(nesLab()[n].a, nesLab()[n].b); }

// The NES colour for c when its best candidate clashes with a companion.
int resolveClash(const RGB& colour, const std::vector<choice>& ch, const std::set<int>& taken,
                 const RGB& firstClash) {
  int best = ch[0].I;
  double D0 = ch[0].D;
  Lab lab = oklab(colour.R, colour.G, colour.B);
  double C = std::hypot(lab.a, lab.b);
  double h = std::atan2(lab.b, lab.a);
  // The thresholds below (OKLab units) pick an alternative NES colour that
  // still reads as the same colour: close in distance (0.004 + 4 times the
  // best's), in lightness (0.16) and hue (0.45 rad), and not much more
  // saturated (1.8 times, at least 0.06); greys (chroma under 0.03) may
  // only become greys. The wider round (0.03 + 8 times, 0.28, 0.5 rad) is
  // for colours that have no such neighbour on the NES.
  double Cmax = std::max(0.06, 1.8 * C);
  double Lbest = nesLab()[best].L;
  bool up = luma(colour) > luma(firstClash);
  auto sameSide = [&](const choice& x) { return (nesLab()[x.I].L > Lbest) == up; };

  std::vector<choice> F;
  for (const choice& x : ch) {
    if (taken.count(x.I)) continue;
    double Lx = nesLab()[x.I].L, Cx = chroma(x.I);
    if (!(x.D < 0.004 + 4 * D0) || !(std::fabs(Lx - lab.L) < 0.16)) continue;
    bool hueOk = C < 0.03 ? Cx < 0.06 : (hueDist(x.I, h) < 0.45 && 0.02 < Cx && Cx < Cmax);
    if (hueOk && sameSide(x)) F.push_back(x);
  }
  if (F.empty()) {
    std::vector<choice> R2;
    for (const choice& x : ch) {
      if (taken.count(x.I)) continue;
      double Lx = nesLab()[x.I].L, Cx = chroma(x.I);
      if (!(x.D < 0.03 + 8 * D0) || !(std::fabs(Lx - lab.L) < 0.28)) continue;
      if (Cx < 0.05 || (C >= 0.04 && hueDist(x.I, h) < 0.5)) R2.push_back(x);
    }
    for (const choice& x : R2)
      if (sameSide(x)) F.push_back(x);
    if (F.empty()) F = R2;
  }
  return F.empty() ? best : F[0].I;
}

}  // namespace

std::array<std::array<int, 4>, 4> NesColours(const awbase::Palette& rgb, const Plan& plan) {
  std::vector<int> P;
  std::array<std::set<int>, 16> companions;
  for (int c = 0; c < 16; c++) {
    bool planned = false;
    for (int p = 0; p < 4; p++) {
      bool inRow = false;
      for (int k = 0; k < 4; k++) inRow = inRow || plan.Slot[p][k] == c;
      if (!inRow) continue;
      planned = true;
      for (int k = 0; k < 4; k++) {
        int e = plan.Slot[p][k];
        if (e != c && e >= 0 && e < 16) companions[c].insert(e);
      }
    }
    if (planned) P.push_back(c);
  }
  std::stable_sort(P.begin(), P.end(), [&](int x, int y) { return plan.Pres[x] > plan.Pres[y]; });

  std::map<int, int> nes;
  for (int c : P) {
    std::vector<choice> ch = NesChoices(rgb[c], 0.7);
    int best = ch[0].I;
    int firstClash = -1;
    std::set<int> taken;
    for (int e : companions[c]) {
      auto it = nes.find(e);
      if (it == nes.end() || rgb[e] == rgb[c]) continue;
      taken.insert(it->second);
      if (it->second == best && firstClash < 0) firstClash = e;
    }
    nes[c] = firstClash < 0 ? best : resolveClash(rgb[c], ch, taken, rgb[firstClash]);
  }

  // A colour without a slot shows whatever its pixel value shows in the
  // tile's sub-palette; where the column's colours are close, make them one.
  for (int k = 1; k <= 3; k++) {
    std::vector<int> H;
    for (int i = 0; i < 16; i++) {
      if (plan.Idx[i] != k || !(plan.Pres[i] > 0.01)) continue;
      bool slotted = false;
      for (int p = 0; p < 4; p++)
        for (int j = 1; j <= 3; j++) slotted = slotted || plan.Slot[p][j] == i;
      if (!slotted) H.push_back(i);
    }
    std::set<int> Vset;
    for (int p = 0; p < 4; p++)
      if (plan.Slot[p][k] >= 0 && plan.Slot[p][k] < 16) Vset.insert(plan.Slot[p][k]);
    std::vector<int> V(Vset.begin(), Vset.end());
    if (H.empty()) continue;
    std::set<int> codes;
    for (int x : V) codes.insert(nes[x]);
    if (codes.size() < 2) continue;
    bool apart = false, far = false;
    for (int x : V) {
      for (int y : V) {
        if (x == y) continue;
        apart = apart || companions[x].count(y);
        far = far || std::sqrt(WeightedDist(rgb[x], rgb[y])) > 65;
      }
    }
    if (apart || far) continue;
    std::vector<int> list = V;
    list.insert(list.end(), H.begin(), H.end());
    std::vector<double> ws, r, g, b;
    for (int x : list) {
      double w = plan.Pres[x] + 0.000001;
      ws.push_back(w);
      r.push_back(rgb[x].R * w);
      g.push_back(rgb[x].G * w);
      b.push_back(rgb[x].B * w);
    }
    double W = awbase::PySum(ws);
    RGB blend{awbase::PySum(r) / W, awbase::PySum(g) / W, awbase::PySum(b) / W};
    int code = BestNes(blend);
    for (int x : V) nes[x] = code;
  }

  std::array<std::array<int, 4>, 4> out;
  for (int p = 0; p < 4; p++) {
    for (int k = 0; k < 4; k++) {
      int c = plan.Slot[p][k];
      out[p][k] = (c >= 0 && c < 16) ? nes[c] : 0x0F;
    }
  }
  return out;
}

}  // namespace polycart::colourplan
