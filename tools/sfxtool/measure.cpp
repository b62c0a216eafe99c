/*
 * Reduces a sampled signal to a few figures and scores how closely two signals agree. Measure
 * first packs the signal with AsResource so that the frame analysis finds the active frames, then
 * averages the spectrum over them by energy. Compare sets two such results side by side, and
 * Summary gathers the comparisons over many sounds. NoiseIndexFor runs Measure over rendered noise
 * to find the period that matches a crossing rate.
 */
#include "measure.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "sfx/analysis.h"
#include "sfx/apu.h"
#include "sfx/dpcm.h"
#include "sfx/sfx.h"

namespace sfxtool {
namespace {

using polycart::Bytes;
using polycart::sfx::kFrameRate;
using polycart::sfx::kSampleRate;

// Spectral centroid of a 512-sample Hann window starting at `at`, and the
// share of the window's power in its strongest peak (the loudest bin and
// its two neighbours).
std::pair<double, double> spectrum(const std::vector<double>& x, size_t at) {
  const size_t n = 512;
  std::vector<std::complex<double>> a(n);
  for (size_t k = 0; k < n; k++) {
    double v = at + k < x.size() ? x[at + k] : 0;
    a[k] = v * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(k) / n));
  }
  polycart::sfx::FFT(a);
  double fv = 0, v = 0, power = 0, peak = 0;
  size_t top = 1;
  // Bin 0 is skipped so that a constant offset counts for nothing; the upper half mirrors the
  // lower one for real input. The centroid weights bins by magnitude, the peak share by power.
  for (size_t b = 1; b < n / 2; b++) {
    double m = std::abs(a[b]);
    fv += m * (kSampleRate * static_cast<double>(b) / n);
    v += m;
    power += m * m;
    if (m > std::abs(a[top])) top = b;
  }
  for (size_t b = std::max<size_t>(1, top - 1); b <= top + 1 && b < n / 2; b++) {
    peak += std::norm(a[b]);
  }
  return {v > 0 ? fv / v : 0, power > 0 ? peak / power : 0};
}

}  // namespace

Bytes AsResource(const std::vector<double>& pcm) {
  // The tiny floor keeps the division defined for silence, which becomes zero bytes. With a peak
  // of 0.5, a sample of -0.25 gives -63.5, rounded to -64 and stored as 0xC0.
  double peak = 1e-12;
  for (double v : pcm) peak = std::max(peak, std::fabs(v));
  Bytes b(8, 0);
  for (double v : pcm) {
    b.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(v / peak * 127))));
  }
  return b;
}

Measures Measure(const std::vector<double>& pcm, bool periodicity) {
  Measures m;
  m.profile = polycart::sfx::AnalyseSound(AsResource(pcm), periodicity);
  const auto& fr = m.profile.frames;
  double perFrame = kSampleRate / kFrameRate;
  double wsum = 0, csum = 0, tsum = 0;
  for (int f = m.profile.first; f < m.profile.first + m.profile.active; f++) {
    // Weighting by energy lets loud frames dominate: one at twice the level counts four times as
    // much.
    double w = fr[f].rms * fr[f].rms;
    size_t at = static_cast<size_t>(f * perFrame);
    // The window starts 168 samples before the frame, or at 0 near the beginning, where the
    // unsigned subtraction would wrap.
    auto [hz, share] = spectrum(pcm, at > 168 ? at - 168 : 0);
    csum += w * hz;
    tsum += w * share;
    wsum += w;
  }
  m.centroidHz = wsum > 0 ? csum / wsum : 0;
  m.tonality = wsum > 0 ? tsum / wsum : 0;
  return m;
}

std::vector<double> RenderScript(const Bytes& script) {
  std::vector<double> hi =
      polycart::sfx::RenderFrames(polycart::sfx::PlayScript(script, {}), 44100);
  return polycart::sfx::resampleSinc(hi, 44100, kSampleRate);
}

namespace {

// Frame levels from the first active frame on, n of them, relative to the
// loudest frame.
std::vector<double> levels(const Measures& m, int n) {
  const auto& fr = m.profile.frames;
  double peak = 1e-12;
  for (const auto& f : fr) peak = std::max(peak, f.rms);
  std::vector<double> v(n, 0);
  for (int i = 0; i < n; i++) {
    size_t at = static_cast<size_t>(m.profile.first + i);
    // Positions past the last analysed frame stay 0, as does the whole sequence of a sound without
    // active frames.
    if (m.profile.active > 0 && at < fr.size()) v[i] = fr[at].rms / peak;
  }
  return v;
}

}  // namespace

Agreement Compare(const Measures& orig, const Measures& r) {
  Agreement a;
  a.origFrames = orig.profile.active;
  a.frames = r.profile.active;
  a.origHz = orig.centroidHz;
  a.hz = r.centroidHz;
  a.lengthRatio = a.origFrames > 0 ? static_cast<double>(a.frames) / a.origFrames : 0;
  // Adding 1 keeps the ratio finite when the original has a centroid of 0; two silent sounds give
  // 1.
  a.centroidRatio = (a.hz + 1) / (a.origHz + 1);
  a.origTonal = orig.tonality;
  a.tonal = r.tonality;
  int n = std::max(a.origFrames, a.frames);
  if (n == 0) return a;
  std::vector<double> x = levels(orig, n), y = levels(r, n);
  double mx = 0, my = 0;
  for (int i = 0; i < n; i++) {
    mx += x[i] / n;
    my += y[i] / n;
  }
  double sxy = 0, sxx = 0, syy = 0, db = 0;
  for (int i = 0; i < n; i++) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
    // 0.0316 is -30 dB, so a silent frame against one at full level counts 30 dB, not infinity.
    auto dB = [](double v) { return 20 * std::log10(std::max(v, 0.0316227766)); };
    db += std::fabs(dB(x[i]) - dB(y[i])) / n;
  }
  // Two flat envelopes of the same length agree; a flat one and a moving
  // one do not.
  if (sxx < 1e-12 || syy < 1e-12) {
    a.envelope = sxx < 1e-12 && syy < 1e-12 ? 1 : 0;
  } else {
    a.envelope = sxy / std::sqrt(sxx * syy);
  }
  a.loudnessDb = db;
  return a;
}

void Summary::add(const Agreement& a) {
  // The sound goes in first because the medians are taken again from the whole list, while the
  // counts just grow.
  sounds.push_back(a);
  lengthOk += a.lengthOk();
  centroidOk += a.centroidOk();
  envelopeLow += a.envelope < 0.5;
  envelopeHigh += a.envelope >= 0.8;
  std::vector<double> env, db;
  for (const Agreement& x : sounds) {
    env.push_back(x.envelope);
    db.push_back(x.loudnessDb);
  }
  std::stable_sort(env.begin(), env.end());
  std::stable_sort(db.begin(), db.end());
  envelopeMedian = env[env.size() / 2];
  loudnessMedianDb = db[db.size() / 2];
}

int NoiseIndexFor(double crossings) {
  // Built on the first call and kept, since it renders and measures 30 frames for each of the 16
  // periods.
  static const std::vector<double> table = [] {
    std::vector<double> t;
    for (int i = 0; i < 16; i++) {
      polycart::sfx::FrameRegs r;
      r.noiseVol = 15;
      r.noisePeriod = i;
      std::vector<polycart::sfx::FrameRegs> frames(30, r);
      t.push_back(Measure(polycart::sfx::RenderFrames(frames, kSampleRate)).profile.brightness);
    }
    return t;
  }();
  int best = 0;
  double bestd = 1e300;
  for (int i = 0; i < 16; i++) {
    // The distance is a ratio: for 999 crossings, table entries of 1999 and 499 are equally far.
    // On a tie the lower index stays.
    double d = std::fabs(std::log((table[i] + 1) / (crossings + 1)));
    if (d < bestd) {
      bestd = d;
      best = i;
    }
  }
  return best;
}

}  // namespace sfxtool
