// Palette reading and the float helpers whose low bits the planner relies on.
#include <algorithm>
#include <cmath>

#include "awbase/awbase.h"

namespace polycart::awbase {

Palettes ReadPalettes(std::span<const uint8_t> bytes) {
  Palettes pals{};
  for (size_t i = 0; i < 32; i++) {
    for (size_t j = 0; j < 16; j++) {
      size_t p = i * 32 + j * 2;
      if (p + 2 > bytes.size()) continue;  // beyond the input: black
      int w = bytes[p] << 8 | bytes[p + 1];
      pals[i][j] = RGB{double((w >> 8) & 15) * 17, double((w >> 4) & 15) * 17, double(w & 15) * 17};
    }
  }
  return pals;
}

double PMod(double x, double m) {
  double r = std::fmod(x, m);
  if (r != 0 && ((r < 0) != (m < 0))) return r + m;
  return r;
}

double Hue(double r, double g, double b) {
  r /= 255;
  g /= 255;
  b /= 255;
  double mx = std::max({r, g, b});
  double mn = std::min({r, g, b});
  double d = mx - mn;
  if (d < 0.08) return -1;
  double h;
  if (r == mx) {
    h = PMod((g - b) / d, 6);
  } else if (g == mx) {
    h = 2 + (b - r) / d;
  } else {
    h = 4 + (r - g) / d;
  }
  return h * 60;
}

double PySum(std::span<const double> xs) {
  double s = 0, c = 0;
  for (double x : xs) {
    double t = s + x;
    if (std::fabs(s) >= std::fabs(x)) {
      c = c + (x + (s - t));
    } else {
      c = c + ((x - t) + s);
    }
    s = t;
  }
  // A NaN compensation is "not zero" as well.
  if (c != 0 || std::isnan(c)) return s + c;
  return s;
}

}  // namespace polycart::awbase
