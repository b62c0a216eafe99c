#include "colourplan/colour.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace polycart::colourplan {

const std::array<std::array<uint8_t, 3>, 64> nesRGB = {{
    {0x54, 0x54, 0x54}, {0x00, 0x1E, 0x74}, {0x08, 0x10, 0x90}, {0x30, 0x00, 0x88},
    {0x44, 0x00, 0x64}, {0x5C, 0x00, 0x30}, {0x54, 0x04, 0x00}, {0x3C, 0x18, 0x00},
    {0x20, 0x2A, 0x00}, {0x08, 0x3A, 0x00}, {0x00, 0x40, 0x00}, {0x00, 0x3C, 0x00},
    {0x00, 0x32, 0x3C}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},
    {0x98, 0x96, 0x98}, {0x08, 0x4C, 0xC4}, {0x30, 0x32, 0xEC}, {0x5C, 0x1E, 0xE4},
    {0x88, 0x14, 0xB0}, {0xA0, 0x14, 0x64}, {0x98, 0x22, 0x20}, {0x78, 0x3C, 0x00},
    {0x54, 0x5A, 0x00}, {0x28, 0x72, 0x00}, {0x08, 0x7C, 0x00}, {0x00, 0x76, 0x28},
    {0x00, 0x66, 0x78}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},
    {0xEC, 0xEE, 0xEC}, {0x4C, 0x9A, 0xEC}, {0x78, 0x7C, 0xEC}, {0xB0, 0x62, 0xEC},
    {0xE4, 0x54, 0xEC}, {0xEC, 0x58, 0xB4}, {0xEC, 0x6A, 0x64}, {0xD4, 0x88, 0x20},
    {0xA0, 0xAA, 0x00}, {0x74, 0xC4, 0x00}, {0x4C, 0xD0, 0x20}, {0x38, 0xCC, 0x6C},
    {0x38, 0xB4, 0xCC}, {0x3C, 0x3C, 0x3C}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},
    {0xEC, 0xEE, 0xEC}, {0xA8, 0xCC, 0xEC}, {0xBC, 0xBC, 0xEC}, {0xD4, 0xB2, 0xEC},
    {0xEC, 0xAE, 0xEC}, {0xEC, 0xAE, 0xD4}, {0xEC, 0xB4, 0xB0}, {0xE4, 0xC4, 0x90},
    {0xCC, 0xD2, 0x78}, {0xB4, 0xDE, 0x78}, {0xA8, 0xE2, 0x90}, {0x98, 0xE2, 0xB4},
    {0xA0, 0xD6, 0xE4}, {0xA0, 0xA2, 0xA0}, {0x00, 0x00, 0x00}, {0x00, 0x00, 0x00},
}};

RGB NesColour(int n) {
  const auto& c = nesRGB[n & 63];
  return RGB{double(c[0]), double(c[1]), double(c[2])};
}

double lin(double c) {
  double v = c / 255;
  if (v <= 0.04045) return v / 12.92;
  return std::pow((v + 0.055) / 1.055, 2.4);
}

namespace {

double cbrtSigned(double x) {
  double r = std::pow(std::fabs(x), 1.0 / 3);
  return x < 0 ? -r : r;
}

struct tables {
  std::vector<int> candidates;
  std::array<Lab, 64> lab{};
  std::array<double, 64> chroma{};  // hypot(a, b) of every candidate
  std::array<double, 64> hue{};     // atan2(b, a) of every candidate
};

const tables& tab() {
  static const tables t = [] {
    tables t;
    const auto& usable = awbase::NesUsable();
    for (int n = 0; n < 64; n++) {
      bool isCand = n == 0x0F || std::find(usable.begin(), usable.end(), n) != usable.end();
      if (!isCand) continue;
      t.candidates.push_back(n);
      RGB c = NesColour(n);
      t.lab[n] = oklab(c.R, c.G, c.B);
      t.chroma[n] = std::hypot(t.lab[n].a, t.lab[n].b);
      t.hue[n] = std::atan2(t.lab[n].b, t.lab[n].a);
    }
    return t;
  }();
  return t;
}

bool isBlack(int n) { return nesRGB[n][0] == 0 && nesRGB[n][1] == 0 && nesRGB[n][2] == 0; }

// The tuned constants of the distance, all in OKLab units (L 0..1, chroma
// up to about 0.3) and radians. They bend the plain OKLab distance where it
// serves the game's colours badly on the NES: warm colours (skin, fire,
// sand) would go to a duller or neighbouring hue, light colours to grey.
//
// Warm: clearly coloured (chroma above 0.025, well clear of grey) with a
// hue from just below red (-0.3) to yellow (1.6).
constexpr double kWarmChroma = 0.025, kWarmHueLow = -0.3, kWarmHueHigh = 1.6;
// A candidate counts as the same hue within 0.6 rad (about 34 degrees, the
// NES palette's step between neighbouring hues is about 30).
constexpr double kSameHue = 0.6;
// Such a candidate's chroma is compared as if it had only a third of its
// excess over the colour: a more saturated NES colour of the right hue is
// the better rendering of a warm colour, not a worse one.
constexpr double kChromaPull = 0.33;
// Greying penalty: a light (L above 0.3) coloured (chroma above 0.02)
// colour against a candidate with less than half its chroma pays 1.5 times
// the squared chroma it would lose, so a grey NES colour does not win on
// lightness alone.
constexpr double kGreyLight = 0.3, kGreyChroma = 0.02, kGreyShare = 0.5, kGreyWeight = 1.5;

// Fills d[i] with the distance of candidate i (in candidate order).
void distances(const RGB& colour, double w, std::array<double, 64>& d) {
  const tables& t = tab();
  Lab c = oklab(colour.R, colour.G, colour.B);
  double C = std::hypot(c.a, c.b);
  double h = std::atan2(c.b, c.a);
  bool warm = C > kWarmChroma && h > kWarmHueLow && h < kWarmHueHigh;
  for (size_t i = 0; i < t.candidates.size(); i++) {
    int n = t.candidates[i];
    double Ln = t.lab[n].L, An = t.lab[n].a, Bn = t.lab[n].b, Cn = t.chroma[n];
    if (warm && Cn > C &&
        std::fabs(awbase::PMod(t.hue[n] - h + std::numbers::pi, 2 * std::numbers::pi) -
                  std::numbers::pi) < kSameHue) {
      double s = (kChromaPull * (Cn - C) + C) / Cn;
      An = An * s;
      Bn = Bn * s;
    }
    double dL = (c.L - Ln) * w;
    double da = c.a - An, db = c.b - Bn;
    double D = dL * dL + da * da + db * db;
    if (c.L > kGreyLight && C > kGreyChroma && kGreyShare * C > Cn) {
      double g = C - Cn;
      D += (g * g) * kGreyWeight;
    }
    d[i] = D;
  }
}

}  // namespace

const std::vector<int>& nesCandidates() { return tab().candidates; }
const std::array<Lab, 64>& nesLab() { return tab().lab; }

Lab oklab(double r, double g, double b) {
  double R = lin(r), G = lin(g), B = lin(b);
  double l = 0.0514459929 * B + (0.5363325363 * G + 0.4122214708 * R);
  double m = 0.1073969566 * B + (0.6806995451 * G + 0.2119034982 * R);
  double s = 0.6299787005 * B + (0.2817188376 * G + 0.0883024619 * R);
  double l_ = cbrtSigned(l), m_ = cbrtSigned(m), s_ = cbrtSigned(s);
  Lab o;
  o.L = 0.2104542553 * l_ + 0.7936177850 * m_ - 0.0040720468 * s_;
  o.a = 1.9779984951 * l_ - 2.4285922050 * m_ + 0.4505937099 * s_;
  o.b = 0.0259040371 * l_ + 0.7827717662 * m_ - 0.8086757660 * s_;
  return o;
}

std::vector<choice> NesChoices(const RGB& colour, double w) {
  const tables& t = tab();
  std::array<double, 64> d;
  distances(colour, w, d);
  std::vector<choice> out(t.candidates.size());
  for (size_t i = 0; i < out.size(); i++) out[i] = choice{d[i], t.candidates[i]};
  std::stable_sort(out.begin(), out.end(),
                   [](const choice& x, const choice& y) { return x.D < y.D; });
  if (!out.empty() && isBlack(out[0].I)) out[0].I = 0x0F;
  return out;
}

int BestNes(const RGB& colour) {
  const tables& t = tab();
  std::array<double, 64> d;
  // Lightness counts 0.7 of hue and chroma: the NES has few lightness
  // steps per hue, so matching lightness exactly would cost the hue.
  distances(colour, 0.7, d);
  size_t best = 0;
  for (size_t i = 1; i < t.candidates.size(); i++)
    if (d[i] < d[best]) best = i;
  int n = t.candidates[best];
  return isBlack(n) ? 0x0F : n;
}

}  // namespace polycart::colourplan
