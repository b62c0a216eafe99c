/*
 * Measures how far shown NES pictures are from the game's colours and how close they could have
 * come. Add gives each pixel an OKLab error and a floor, sums both and counts them in histograms;
 * the means and medians are read from these over all displays added so far.
 */
#include "nespicture/fidelity.h"

#include <algorithm>
#include <cmath>

#include "colourplan/colour.h"

namespace polycart::nespicture {

namespace {

using colourplan::Lab;

Lab gameLab(const awbase::RGB& g) { return colourplan::oklab(g.R, g.G, g.B); }

// Distances of 1 and more share the last bin; 0.0012 falls in bin 2.
int bin(double d) { return std::min(1999, int(d / 0.0005)); }

}  // namespace

double LabDistance(const Lab& x, const Lab& y) {
  double dl = x.L - y.L, da = x.a - y.a, db = x.b - y.b;
  return std::sqrt(dl * dl + da * da + db * db);
}

Lab NesLab(int n) {
  const auto& c = colourplan::nesRGB[size_t(n & 0x3F)];
  return colourplan::oklab(c[0], c[1], c[2]);
}

double Distance(const awbase::RGB& game, int n) { return LabDistance(gameLab(game), NesLab(n)); }

double FloorDistance(const awbase::RGB& game) { return FloorDistance(gameLab(game)); }

double FloorDistance(const Lab& g) {
  double best = LabDistance(g, NesLab(0x0F));
  for (int n : colourplan::nesCandidates()) best = std::min(best, LabDistance(g, NesLab(n)));
  return best;
}

void Fidelity::Add(const Shown& shown, std::span<const uint8_t> page,
                   const awbase::Palette& palette) {
  std::array<double, 16> fl;
  for (int c = 0; c < 16; c++) fl[size_t(c)] = FloorDistance(palette[size_t(c)]);
  // Distances by (colour, NES colour): few pairs per display.
  std::array<std::array<double, 64>, 16> memo;
  // A distance can't be negative, so -1 marks a pair not computed yet.
  for (auto& m : memo) m.fill(-1);
  displays_++;
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      int c = page[size_t(kWidth * y + x)] & 15, n = shown.Nes(x, y) & 0x3F;
      double& e = memo[size_t(c)][size_t(n)];
      if (e < 0) e = Distance(palette[size_t(c)], n);
      pixels_++;
      err_ += e;
      floor_ += fl[size_t(c)];
      hErr_[size_t(bin(e))]++;
      hFloor_[size_t(bin(fl[size_t(c)]))]++;
    }
  }
}

// Gives the middle of the bin where the running count reaches half of n. With no pixels the first
// bin already qualifies, giving 0.00025.
double Fidelity::median(const std::vector<double>& h, double n) {
  double acc = 0;
  for (int i = 0; i < kBins; i++) {
    acc += h[size_t(i)];
    if (acc >= n / 2) return (i + 0.5) * 0.0005;
  }
  return 1;
}

// The divisor is at least 1, so the mean is 0 before the first display.
double Fidelity::Mean() const { return err_ / std::max(1.0, pixels_); }
double Fidelity::Median() const { return median(hErr_, pixels_); }
double Fidelity::FloorMean() const { return floor_ / std::max(1.0, pixels_); }
double Fidelity::FloorMedian() const { return median(hFloor_, pixels_); }

}  // namespace polycart::nespicture
