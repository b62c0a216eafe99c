#include "nesconvert/colourmap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "colourplan/colour.h"

namespace polycart::nesconvert {

using awbase::RGB;
using colourplan::WeightedDist;

int nearestNes(const RGB& colour) {
  double best = std::numeric_limits<double>::infinity();
  int result = 0x0F;
  for (int n : awbase::NesUsable()) {
    double d = WeightedDist(colourplan::NesColour(n), colour);
    if (d < best) {
      best = d;
      result = n;
    }
  }
  const auto& c = colourplan::nesRGB[result];
  if (c[0] == 0 && c[1] == 0 && c[2] == 0) return 0x0F;
  return result;
}

namespace {

using Group = std::vector<int>;

double luma(const RGB& x) { return 0.114 * x.B + (0.587 * x.G + 0.299 * x.R); }

// The mean of the members' average colours, each component a compensated sum.
RGB meanOf(const Group& g, const std::array<RGB, 16>& avg) {
  std::vector<double> r, gr, b;
  for (int c : g) {
    r.push_back(avg[c].R);
    gr.push_back(avg[c].G);
    b.push_back(avg[c].B);
  }
  double n = double(g.size());
  return RGB{awbase::PySum(r) / n, awbase::PySum(gr) / n, awbase::PySum(b) / n};
}

// The palettes whose colours are averaged: the selected ones that are not
// all black, or palette 0 alone.
std::vector<int> consideredPalettes(const std::set<int>& set, const awbase::Palettes& pals) {
  std::vector<int> out;
  for (int j = 0; j < 32; j++) {
    if (!set.empty() && !set.count(j)) continue;
    bool lit = false;
    for (const RGB& c : pals[j]) lit = lit || c.R != 0 || c.G != 0 || c.B != 0;
    if (lit) out.push_back(j);
  }
  if (out.empty()) out.push_back(0);
  return out;
}

// Up to 12 clusters of the light colours by their look across palettes,
// sorted by luma of their mean.
std::vector<Group> clusters(const std::vector<int>& light,
                            const std::array<std::vector<double>, 16>& vec,
                            const std::array<RGB, 16>& avg) {
  std::vector<int> s = light;
  std::stable_sort(s.begin(), s.end(), [&](int x, int y) { return luma(avg[x]) < luma(avg[y]); });
  int n = int(s.size());
  int k = std::min(n, 12);
  int inter = std::max(1, k - 1);
  std::vector<std::vector<double>> centre(k);
  for (int e = 0; e < k; e++) {
    int r = int(std::nearbyint(double(e) * double(n - 1) / double(inter)));
    centre[e] = vec[s[r]];
  }
  std::vector<Group> members(k);
  for (int round = 0; round < 20; round++) {
    for (auto& m : members) m.clear();
    for (int c : light) {
      int best = 0;
      double bestD = std::numeric_limits<double>::infinity();
      for (int e = 0; e < k; e++) {
        double d = 0;
        for (size_t i = 0; i < vec[c].size(); i++) {
          double x = vec[c][i] - centre[e][i];
          d += x * x;
        }
        if (d < bestD) {
          bestD = d;
          best = e;
        }
      }
      members[best].push_back(c);
    }
    for (int e = 0; e < k; e++) {
      if (members[e].empty()) continue;
      for (size_t i = 0; i < centre[e].size(); i++) {
        double sum = 0;
        for (int c : members[e]) sum += vec[c][i];
        centre[e][i] = sum / double(members[e].size());
      }
    }
  }
  std::vector<Group> groups;
  for (auto& m : members)
    if (!m.empty()) groups.push_back(m);
  std::stable_sort(groups.begin(), groups.end(), [&](const Group& x, const Group& y) {
    return luma(meanOf(x, avg)) < luma(meanOf(y, avg));
  });
  return groups;
}

// Sorts a column's groups by hue and merges the closest neighbours until at
// most four remain.
void shapeColumn(std::vector<Group>& col, const std::array<RGB, 16>& avg) {
  std::stable_sort(col.begin(), col.end(), [&](const Group& x, const Group& y) {
    RGB a = meanOf(x, avg), b = meanOf(y, avg);
    double ha = awbase::Hue(a.R, a.G, a.B), hb = awbase::Hue(b.R, b.G, b.B);
    if (ha != hb) return ha < hb;
    return luma(a) < luma(b);
  });
  while (col.size() > 4) {
    size_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < col.size(); i++) {
      RGB a = meanOf(col[i], avg), b = meanOf(col[i + 1], avg);
      double dr = a.R - b.R, dg = a.G - b.G, db = a.B - b.B;
      std::array<double, 3> sq = {dr * dr, dg * dg, db * db};
      double d = awbase::PySum(sq);
      if (d < bestD) {
        bestD = d;
        best = i;
      }
    }
    col[best].insert(col[best].end(), col[best + 1].begin(), col[best + 1].end());
    col.erase(col.begin() + long(best) + 1);
  }
}

}  // namespace

PartColourMap PartColours(const std::set<int>& palettes, std::optional<int> main,
                          const awbase::Palettes& pals) {
  PartColourMap out;
  std::vector<int> considered = consideredPalettes(palettes, pals);

  std::array<std::vector<double>, 16> vec;
  for (int c = 0; c < 16; c++) {
    double r = 0, g = 0, b = 0;
    for (int p : considered) {
      const RGB& x = pals[p][c];
      vec[c].insert(vec[c].end(), {x.R, x.G, x.B});
      r += x.R;
      g += x.G;
      b += x.B;
    }
    double n = double(considered.size());
    out.Avg[c] = RGB{r / n, g / n, b / n};
  }

  std::array<bool, 16> dark{};
  std::vector<int> light;
  for (int c = 0; c < 16; c++) {
    dark[c] = luma(out.Avg[c]) < 20;
    if (!dark[c]) light.push_back(c);
  }

  // slot[s][v]: the group shown by sub-palette s at pixel value v, if any.
  std::array<std::array<std::optional<Group>, 4>, 4> slot;
  if (!light.empty()) {
    std::vector<Group> groups = clusters(light, vec, out.Avg);
    std::array<std::vector<Group>, 3> cols;
    int mainCol = -1;
    bool useMain = main && *main >= 0 && *main < 16 && !dark[*main];
    if (useMain) {
      auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
        return std::find(g.begin(), g.end(), *main) != g.end();
      });
      Group mg = *it;
      groups.erase(it);
      double l = luma(meanOf(mg, out.Avg));
      mainCol = l < 85 ? 0 : l < 170 ? 1 : 2;
      for (int s = 0; s < 4; s++) slot[s][mainCol + 1] = mg;
      for (int c : mg) out.Lut[c] = mainCol + 1;
      size_t h = groups.size() / 2;
      int first = -1, second = -1;
      for (int e = 0; e < 3; e++) {
        if (e == mainCol) continue;
        (first < 0 ? first : second) = e;
      }
      cols[first].assign(groups.begin(), groups.begin() + long(h));
      cols[second].assign(groups.begin() + long(h), groups.end());
    } else {
      size_t g = groups.size();
      for (size_t e = 0; e < 3; e++)
        cols[e].assign(groups.begin() + long(g * e / 3), groups.begin() + long(g * (e + 1) / 3));
    }
    for (int e = 0; e < 3; e++) {
      if (e == mainCol) continue;
      shapeColumn(cols[e], out.Avg);
      int count = int(cols[e].size());
      for (int i = 0; i < count; i++) {
        slot[i][e + 1] = cols[e][i];
        for (int c : cols[e][i]) out.Lut[c] = (e + 1) | (i << 6);
      }
      for (int s = count; s < 4 && count > 0; s++) slot[s][e + 1] = cols[e][count - 1];
    }
  }

  for (int c = 0; c < 16; c++) {
    if (dark[c]) out.Lut[c] = 0;
    out.Alt[c] = out.Lut[c] & 3;
  }

  // Mixes: a colour may be drawn as an even mix of two pixel values of its
  // sub-palette when that is clearly closer than its own group's colour.
  for (int c = 0; c < 16; c++) {
    if (dark[c]) continue;
    int v = out.Lut[c] & 3, s = out.Lut[c] >> 6;
    RGB own = meanOf(*slot[s][v], out.Avg);
    double best = WeightedDist(out.Avg[c], own);
    int ca = v, cb = v;
    for (int a = 0; a <= 3; a++) {
      for (int b = a + 1; b <= 3; b++) {
        if (a != 0 && !slot[s][a]) continue;
        if (!slot[s][b]) continue;
        RGB A = a == 0 ? RGB{} : meanOf(*slot[s][a], out.Avg);
        RGB B = meanOf(*slot[s][b], out.Avg);
        RGB mix{(A.R + B.R) * 0.5, (A.G + B.G) * 0.5, (A.B + B.B) * 0.5};
        // A mixed colour (dithered from two pixel values) always costs 400
        // more than a plain one, and its distance counts 1.6 times: mixing
        // is taken only when no single pixel value comes near.
        double cost = 400 + 1.6 * WeightedDist(out.Avg[c], mix);
        if (cost < best) {
          best = cost;
          ca = a;
          cb = b;
        }
      }
    }
    out.Lut[c] = (s << 6) | ca;
    out.Alt[c] = cb;
  }

  for (int p = 0; p < 32; p++) {
    for (int s = 0; s < 4; s++) {
      for (int v = 0; v < 4; v++) {
        out.Nes[p][s][v] = 0x0F;
        if (!slot[s][v] || slot[s][v]->empty()) continue;
        double r = 0, g = 0, b = 0;
        for (int c : *slot[s][v]) {
          r += pals[p][c].R;
          g += pals[p][c].G;
          b += pals[p][c].B;
        }
        double n = double(slot[s][v]->size());
        out.Nes[p][s][v] = nearestNes(RGB{r / n, g / n, b / n});
      }
    }
  }
  return out;
}

}  // namespace polycart::nesconvert
