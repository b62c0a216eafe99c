// Sound analysis: per frame, the level, the strongest periodicity found by
// normalised autocorrelation (40 Hz to 2 kHz), and the zero-crossing rate.
#include "sfx/analysis.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "sfx/sfx.h"

namespace polycart::sfx {
namespace {

constexpr int kMinLag = 5;    // 2.1 kHz
constexpr int kMaxLag = 264;  // 40 Hz
constexpr int kWindow = 400;  // autocorrelation window, samples
constexpr double kPeriodic = 0.6;
// A frame is active while its level is at least this share of the loudest.
constexpr double kActiveShare = 0.1;

FrameStat frameStat(const std::vector<double>& s, size_t from, size_t to, bool periodicity) {
  FrameStat st;
  double sum = 0;
  int crossings = 0;
  for (size_t k = from; k < to; k++) {
    sum += s[k] * s[k];
    if (k > from && (s[k] >= 0) != (s[k - 1] >= 0)) crossings++;
  }
  st.rms = std::sqrt(sum / static_cast<double>(to - from));
  st.crossings = crossings * kSampleRate / static_cast<double>(to - from);
  if (!periodicity) return st;

  // Autocorrelation over a window centred on the frame.
  size_t mid = (from + to) / 2;
  size_t w0 = mid > kWindow / 2 ? mid - kWindow / 2 : 0;
  size_t w1 = std::min(s.size(), w0 + kWindow);
  size_t n = w1 - w0;
  if (n < 2 * kMinLag) return st;
  // The best lag after the autocorrelation first turns negative: a lag
  // inside the main lobe only says that the signal is smooth. Multiples of
  // the period correlate almost as well as the period itself, so the
  // shortest lag that comes within 10% of the best gives the pitch.
  std::vector<double> r(kMaxLag + 1, 0);
  int lobeEnd = 0;
  for (int lag = 1; lag <= kMaxLag && static_cast<size_t>(lag) * 2 < n; lag++) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t k = w0; k + lag < w1; k++) {
      xy += s[k] * s[k + lag];
      xx += s[k] * s[k];
      yy += s[k + lag] * s[k + lag];
    }
    r[lag] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
    if (lobeEnd == 0 && r[lag] < 0) lobeEnd = lag;
  }
  double best = 0;
  int bestLag = 0;
  if (lobeEnd > 0) {
    for (int lag = std::max(lobeEnd, kMinLag); lag <= kMaxLag; lag++) best = std::max(best, r[lag]);
    for (int lag = std::max(lobeEnd, kMinLag); lag < kMaxLag; lag++) {
      if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
        bestLag = lag;
        break;
      }
    }
  }
  st.periodic = best;
  if (best >= kPeriodic && bestLag > 0) st.pitchHz = kSampleRate / bestLag;
  return st;
}

}  // namespace

SoundProfile AnalyseSound(std::span<const uint8_t> bytes, bool periodicity) {
  SoundProfile p;
  if (bytes.size() < kMinSound) return p;
  p.looping = ((bytes[2] << 8) | bytes[3]) != 0;
  p.peak = SoundPeak(bytes);
  std::vector<double> s;
  for (size_t k = 8; k < bytes.size(); k++) s.push_back(static_cast<int8_t>(bytes[k]));
  double perFrame = kSampleRate / kFrameRate;
  int nf = static_cast<int>(std::ceil(static_cast<double>(s.size()) / perFrame));
  double loudest = 0;
  for (int f = 0; f < nf; f++) {
    size_t from = static_cast<size_t>(f * perFrame);
    size_t to = std::min(s.size(), static_cast<size_t>((f + 1) * perFrame));
    if (to <= from) break;
    p.frames.push_back(frameStat(s, from, to, periodicity));
    loudest = std::max(loudest, p.frames.back().rms);
  }
  if (loudest <= 0) return p;
  int first = -1, last = -1;
  for (int f = 0; f < static_cast<int>(p.frames.size()); f++) {
    if (p.frames[f].rms >= kActiveShare * loudest) {
      if (first < 0) first = f;
      last = f;
    }
  }
  p.first = first;
  p.active = last - first + 1;

  double wsum = 0, noisy = 0, bright = 0, voiced = 0;
  std::vector<std::pair<double, double>> pitches;  // (Hz, weight)
  for (int f = first; f <= last; f++) {
    const FrameStat& st = p.frames[f];
    double w = st.rms * st.rms;
    wsum += w;
    noisy += w * (1 - st.periodic);
    bright += w * st.crossings;
    if (st.pitchHz > 0) {
      voiced += w;
      pitches.push_back({st.pitchHz, w});
    }
  }
  p.noisiness = noisy / wsum;
  p.brightness = bright / wsum;
  p.voiced = voiced / wsum;
  if (!pitches.empty()) {
    std::stable_sort(pitches.begin(), pitches.end());
    double half = 0;
    for (const auto& [hz, w] : pitches) half += w;
    half /= 2;
    for (const auto& [hz, w] : pitches) {
      half -= w;
      if (half <= 0) {
        p.pitchHz = hz;
        break;
      }
    }
  }
  return p;
}

void FFT(std::vector<std::complex<double>>& a) {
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

}  // namespace polycart::sfx
