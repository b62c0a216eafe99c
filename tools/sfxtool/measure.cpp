#include "measure.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "apu.h"
#include "sfx/sfx.h"

namespace sfxtool {
namespace {

using polycart::Bytes;
using polycart::sfx::kFrameRate;
using polycart::sfx::kSampleRate;

void fft(std::vector<std::complex<double>>& a) {
  size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; i++) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    double ang = -2 * M_PI / static_cast<double>(len);
    std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1);
      for (size_t k = 0; k < len / 2; k++) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

// Spectral centroid of a 512-sample Hann window starting at `at`.
double centroid(const std::vector<double>& x, size_t at) {
  const size_t n = 512;
  std::vector<std::complex<double>> a(n);
  for (size_t k = 0; k < n; k++) {
    double v = at + k < x.size() ? x[at + k] : 0;
    a[k] = v * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(k) / n));
  }
  fft(a);
  double fv = 0, v = 0;
  for (size_t b = 1; b < n / 2; b++) {
    double m = std::abs(a[b]);
    fv += m * (kSampleRate * static_cast<double>(b) / n);
    v += m;
  }
  return v > 0 ? fv / v : 0;
}

}  // namespace

Bytes AsResource(const std::vector<double>& pcm) {
  double peak = 1e-12;
  for (double v : pcm) peak = std::max(peak, std::fabs(v));
  Bytes b(8, 0);
  for (double v : pcm) {
    b.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(v / peak * 127))));
  }
  return b;
}

Measures Measure(const std::vector<double>& pcm) {
  Measures m;
  m.profile = polycart::sfx::AnalyseSound(AsResource(pcm));
  const auto& fr = m.profile.frames;
  double perFrame = kSampleRate / kFrameRate;
  double wsum = 0, csum = 0;
  for (int f = m.profile.first; f < m.profile.first + m.profile.active; f++) {
    double w = fr[f].rms * fr[f].rms;
    size_t at = static_cast<size_t>(f * perFrame);
    csum += w * centroid(pcm, at > 168 ? at - 168 : 0);
    wsum += w;
  }
  m.centroidHz = wsum > 0 ? csum / wsum : 0;
  return m;
}

int NoiseIndexFor(double crossings) {
  static const std::vector<double> table = [] {
    std::vector<double> t;
    for (int i = 0; i < 16; i++) {
      polycart::sfx::FrameRegs r;
      r.noiseVol = 15;
      r.noisePeriod = i;
      std::vector<polycart::sfx::FrameRegs> frames(30, r);
      t.push_back(Measure(RenderFrames(frames, kSampleRate)).profile.brightness);
    }
    return t;
  }();
  int best = 0;
  double bestd = 1e300;
  for (int i = 0; i < 16; i++) {
    double d = std::fabs(std::log((table[i] + 1) / (crossings + 1)));
    if (d < bestd) {
      bestd = d;
      best = i;
    }
  }
  return best;
}

}  // namespace sfxtool
