#include "sfx/apu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sfx/analysis.h"

namespace polycart::sfx {
namespace {

constexpr double kCPUHz = 1789773;

// One second of a held setting.
std::vector<double> hold(const FrameRegs& r, double rate) {
  return RenderFrames(std::vector<FrameRegs>(60, r), rate);
}

// Frequency from the rising zero crossings after the first 0.1 s (the
// output high-pass settles there), each crossing placed by linear
// interpolation between the two samples around it.
double crossingHz(const std::vector<double>& x, double rate) {
  std::vector<double> at;
  for (size_t k = static_cast<size_t>(rate / 10); k < x.size(); k++) {
    if (x[k - 1] < 0 && x[k] >= 0) at.push_back(k - 1 + x[k - 1] / (x[k - 1] - x[k]));
  }
  if (at.size() < 3) return 0;
  return (at.size() - 1) * rate / (at.back() - at.front());
}

// Frequency of a periodic signal from its autocorrelation: the first lag
// that comes within 2% of the best one gives the period roughly; the best
// lag near eight periods, refined by a parabola through it and its
// neighbours, gives it to a fraction of a sample.
double periodHz(const std::vector<double>& x, double rate, int minLag, int maxLag) {
  size_t from = static_cast<size_t>(rate / 10), n = x.size() - from - 9 * maxLag - 2;
  auto r = [&](int lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t k = from; k < from + n; k++) {
      xy += x[k] * x[k + lag];
      xx += x[k] * x[k];
      yy += x[k + lag] * x[k + lag];
    }
    return xy / std::sqrt(xx * yy + 1e-30);
  };
  double best = 0;
  for (int lag = minLag; lag <= maxLag; lag++) best = std::max(best, r(lag));
  int rough = 0;
  for (int lag = minLag; lag <= maxLag && !rough; lag++) {
    if (r(lag) >= 0.98 * best && r(lag) >= r(lag - 1) && r(lag) >= r(lag + 1)) rough = lag;
  }
  if (!rough) return 0;
  int at = 8 * rough - rough / 2;
  for (int lag = at; lag <= 8 * rough + rough / 2; lag++)
    if (r(lag) > r(at)) at = lag;
  double a = r(at - 1), b = r(at), c = r(at + 1), den = a - 2 * b + c;
  return rate / ((at + (den != 0 ? 0.5 * (a - c) / den : 0)) / 8);
}

// A timer value renders at the console's frequency for it: 1789773 /
// (16 (t + 1)) for the pulse, 1789773 / (32 (t + 1)) for the triangle, at
// the tool's own rate and at the game's sample rate alike.
TEST(ApuTest, PulseAndTriangleFrequencies) {
  for (double rate : {44100.0, 10559.0}) {
    for (int t : {0x0FD, 0x1FC, 0x3F8, 150, 60}) {
      FrameRegs pulse;
      pulse.pulseVol = 12;
      pulse.pulseDuty = 2;
      pulse.pulseTimer = t;
      double want = kCPUHz / (16.0 * (t + 1));
      EXPECT_NEAR(crossingHz(hold(pulse, rate), rate), want, want * 0.002)
          << "pulse t=" << t << " at " << rate;
      FrameRegs tri;
      tri.triOn = true;
      tri.triTimer = t;
      want = kCPUHz / (32.0 * (t + 1));
      EXPECT_NEAR(crossingHz(hold(tri, rate), rate), want, want * 0.002)
          << "triangle t=" << t << " at " << rate;
    }
  }
}

// The noise channel's short mode repeats its 93-step sequence: the period
// of the rendered noise is 93 times the period table's entry in CPU cycles.
TEST(ApuTest, NoisePeriods) {
  const int periods[16] = {4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068};
  for (double rate : {44100.0, 10559.0}) {
    for (int idx : {3, 4, 6, 8}) {
      FrameRegs r;
      r.noiseVol = 10;
      r.noisePeriod = idx;
      r.noiseShort = true;
      double want = kCPUHz / (93.0 * periods[idx]);
      int lag = static_cast<int>(rate / want);
      double got = periodHz(hold(r, rate), rate, lag * 3 / 4, lag * 5 / 4);
      EXPECT_NEAR(got, want, want * 0.002) << "noise index " << idx << " at " << rate;
    }
  }
}

// Settings held over many frames keep the channels' phases: a pulse whose
// frames all carry the same timer is one unbroken tone, and a timer change
// between frames moves the measured frequency with it.
TEST(ApuTest, FrameChanges) {
  FrameRegs a;
  a.pulseVol = 12;
  a.pulseDuty = 2;
  a.pulseTimer = 0x0FD;
  FrameRegs b = a;
  b.pulseTimer = 0x1FC;
  std::vector<FrameRegs> frames(60, a);
  frames.insert(frames.end(), 60, b);
  std::vector<double> x = RenderFrames(frames, 44100);
  ASSERT_EQ(x.size(), static_cast<size_t>(120 * 44100 / kFrameRate));
  std::vector<double> first(x.begin(), x.begin() + 44000), second(x.begin() + 44100, x.end());
  EXPECT_NEAR(crossingHz(first, 44100), kCPUHz / (16.0 * 0x0FE), 1.0);
  EXPECT_NEAR(crossingHz(second, 44100), kCPUHz / (16.0 * 0x1FD), 0.5);
  // Silence renders as silence.
  std::vector<double> quiet = RenderFrames(std::vector<FrameRegs>(10, FrameRegs{}), 44100);
  for (double v : quiet) ASSERT_EQ(v, 0);
}

}  // namespace
}  // namespace polycart::sfx
