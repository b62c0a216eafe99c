// Tone records: a single voice, one pitch glide and one volume shape chosen
// from the spectra of a sound's first, loudest and last windows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "awbase/awbase.h"
#include "sfx/sfx.h"

namespace polycart::sfx {
namespace {

constexpr double kTwoPi = 6.283185307179586;

double clampf(double x, double lo, double hi) { return std::max(lo, std::min(hi, x)); }
int clampi(int x, int lo, int hi) { return std::max(lo, std::min(hi, x)); }
// Ties go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int nearest(double x) { return static_cast<int>(std::nearbyint(x)); }

// The decimated, mean-free, Hann-windowed samples of a window; empty when
// the window is too short or silent.
std::vector<double> windowed(std::span<const int> x, double rate, double* fs) {
  size_t n = x.size();
  if (n < 16) return {};
  // At most 511 samples are kept, which bounds the quadratic transform in windowSpectrum: 512
  // samples are thinned by two to 256, while 511 all stay.
  size_t step = std::max<size_t>(1, n / 256);
  std::vector<double> y;
  for (size_t k = 0; k < n; k += step) y.push_back(static_cast<double>(x[k]));
  double mean = 0;
  for (double v : y) mean += v;
  mean /= static_cast<double>(y.size());
  size_t N = y.size();
  std::vector<double> w(N), sq(N);
  for (size_t k = 0; k < N; k++) {
    double angle = (static_cast<double>(k) * kTwoPi) / static_cast<double>(N);
    w[k] = (0.5 - 0.5 * std::cos(angle)) * (y[k] - mean);
    sq[k] = w[k] * w[k];
  }
  // A constant window has nothing left once its mean is taken off, so it counts as silent too.
  // Both empty returns leave fs unset.
  if (awbase::PySum(sq) < 1e-6) return {};
  *fs = rate / static_cast<double>(step);
  return w;
}

// RMS level of a[from .. to-1].
double rms(std::span<const int> a, size_t from, size_t to) {
  double sum = 0;
  for (size_t k = from; k < to; k++) sum += static_cast<double>(a[k]) * a[k];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Rises and falls count alike. With octaves at 0.25, 200 to 240 Hz (0.263 octaves) is a glide and
// 200 to 235 Hz (0.233) is not. The floors are tested first, so log2 gets positive values as long
// as floor is not negative.
bool glides(double from, double to, double floor, double octaves) {
  return from > floor && to > floor && std::fabs(std::log2(to / from)) > octaves;
}

}  // namespace

// Works out one direct Fourier sum per bin, from bin 1 up to just below N / 2. An empty window
// makes N zero, so the result is empty as well.
std::vector<mag> windowSpectrum(std::span<const int> x, double rate) {
  double fs = 0;
  std::vector<double> w = windowed(x, rate, &fs);
  std::vector<mag> bins;
  size_t N = w.size();
  std::vector<double> re(N), im(N);
  for (size_t b = 1; b < N / 2; b++) {
    for (size_t k = 0; k < N; k++) {
      double theta =
          ((kTwoPi * static_cast<double>(b)) * static_cast<double>(k)) / static_cast<double>(N);
      re[k] = std::cos(theta) * w[k];
      im[k] = -w[k] * std::sin(theta);
    }
    bins.push_back({(fs * static_cast<double>(b)) / static_cast<double>(N),
                    std::hypot(awbase::PySum(re), awbase::PySum(im))});
  }
  return bins;
}

WindowStats windowStats(std::span<const int> x, double rate) {
  std::vector<mag> bins = windowSpectrum(x, rate);
  if (bins.empty()) return {};
  WindowStats s;
  // A bin under 50 Hz can be the peak only when no bin lies higher. Of equally strong bins the
  // lowest wins.
  bool anyHigh = std::any_of(bins.begin(), bins.end(), [](const mag& m) { return m.f >= 50; });
  double best = -1;
  for (const mag& m : bins) {
    if (anyHigh && m.f < 50) continue;
    if (m.v > best) {
      best = m.v;
      s.peakHz = m.f;
    }
  }
  std::vector<double> fv, v, p, lnp;
  for (const mag& m : bins) {
    fv.push_back(m.f * m.v);
    v.push_back(m.v);
    // The tiny addend keeps the logarithm finite for a bin without power.
    p.push_back(m.v * m.v + 1e-12);
    lnp.push_back(std::log(p.back()));
  }
  double M = static_cast<double>(bins.size());
  double psum = awbase::PySum(p);
  s.centroid = awbase::PySum(fv) / (1e-9 + awbase::PySum(v));
  // Geometric over arithmetic mean of the power: 1 when all bins are equal, near 0 when a few hold
  // almost everything.
  s.flatness = std::exp(awbase::PySum(lnp) / M) / (psum / M);
  std::vector<double> top = p;
  std::stable_sort(top.begin(), top.end(), std::greater<double>());
  top.resize(std::min<size_t>(top.size(), 4));
  s.top4 = awbase::PySum(top) / (psum + 1e-9);
  return s;
}

// Higher notes give smaller timers: note 0 (55 Hz) gives 2034 - 1 = 2033, note 12 (110 Hz) gives
// 1016.
int sfxTimer(int note) {
  double hz = 55 * std::pow(2.0, note / 12.0);
  int t = nearest(1789773 / (16 * hz)) - 1;
  return clampi(t, 8, 2047);
}

int SoundPeak(std::span<const uint8_t> bytes) {
  int peak = 0;
  // Input no longer than the 8-byte header gives 0. Widening to int before abs lets -128 count as
  // 128.
  for (size_t k = 8; k < bytes.size(); k++) {
    peak = std::max(peak, std::abs(static_cast<int>(static_cast<int8_t>(bytes[k]))));
  }
  return peak;
}

// Trims the quiet ends, measures three windows, picks a pitch range and shape from them, then
// packs four bytes. Input that is too short or too quiet gives no record.
std::optional<ToneRecord> ConvertSound(std::span<const uint8_t> bytes) {
  if (bytes.size() < kMinSound) return std::nullopt;
  bool looping = ((bytes[2] << 8) | bytes[3]) != 0;
  std::vector<int> s;
  for (size_t k = 8; k < bytes.size(); k++) s.push_back(static_cast<int8_t>(bytes[k]));
  size_t count = s.size();
  if (count < 16) return std::nullopt;
  int peak = SoundPeak(bytes);
  if (peak < 4) return std::nullopt;

  // Active span: from the first loud sample to the last, at least 16 long.
  double threshold = std::max(2.0, 0.12 * peak);
  auto loud = [&](int v) { return std::abs(v) >= threshold; };
  size_t j = static_cast<size_t>(std::find_if(s.begin(), s.end(), loud) - s.begin());
  size_t tail = static_cast<size_t>(std::find_if(s.rbegin(), s.rend(), loud) - s.rbegin());
  // count - tail is one past the last loud sample. With 100 samples, the first loud one at 90 and
  // a tail of 5, end becomes 106, which is past the data.
  size_t end = std::max(count - tail, j + 16);
  // Fewer than 16 samples after the first loud one: no span, no record.
  if (end > count) return std::nullopt;
  std::span<const int> a(s.data() + j, end - j);
  size_t o = a.size();
  double J = (static_cast<double>(o) / kSampleRate) * 1000;

  // The loudest window, first of equals.
  size_t n = std::min<size_t>(o, 512);
  size_t hop = std::max<size_t>(1, n / 2);
  size_t u = 0;
  double E = -1;
  // Windows overlap by half and start no later than o - n, so at + k stays inside the span.
  for (size_t at = 0; at < std::max<size_t>(o - n + 1, 1); at += hop) {
    double e = 0;
    for (size_t k = 0; k < n; k++) e += static_cast<double>(a[at + k]) * a[at + k];
    if (e > E) {
      E = e;
      u = at;
    }
  }
  // With 512 active samples or fewer, all three windows are the same one, so glides finds no
  // change below.
  WindowStats S0 = windowStats(a.subspan(0, n), kSampleRate);
  WindowStats S1 = windowStats(a.subspan(u, n), kSampleRate);
  size_t r = o > n ? o - n : 0;
  WindowStats S2 = windowStats(a.subspan(r), kSampleRate);

  // The sound decays when its last third has less than 65% of the RMS level of its first third,
  // such as under 39 against 60.
  size_t h = std::max<size_t>(1, o / 3);
  double G = 0.65 * rms(a, 0, h);
  size_t t0 = (2 * o) / 3;
  double g = t0 < o ? rms(a, t0, o) : 0;
  bool decays = g < G;

  double Y = std::sqrt(E / static_cast<double>(n));
  // An RMS of 110 gives 15 and one of 30 gives 7. The lower limit keeps the level above 0, which
  // the fuzz target checks.
  int Z = clampi(nearest(15 * std::pow(Y / 110, 0.55)), 1, 15);
  int c;
  if (looping) {
    c = clampi(nearest(J / 150), 8, 16);
  } else {
    // 200 ms gives 12. 500 ms gives 30, limited to 28, and then to 20 if the sound does not decay.
    c = clampi(nearest(J / 16.67), 2, 28);
    if (c > 20 && !decays) c = 20;
  }

  bool tonal = S1.flatness < 0.02 && S1.top4 > 0.85 && S1.peakHz >= 120;
  bool clear = S1.flatness < 0.08 && S1.top4 > 0.65;
  bool low = S1.centroid < 650 || (S1.peakHz < 220 && S1.top4 > 0.55);
  double f, e;
  int d, shape;
  // The order of the cases matters: looping overrides the spectrum, and tonal comes before low, so
  // a pure 150 Hz tone is still treated as a tone, while a merely clear sound gives way to low.
  if (looping) {
    double x = S1.peakHz > 300 ? 0.3 * S1.centroid : S1.peakHz;
    f = clampf(x, 55, 260);
    e = 0.94 * f;
    d = 3;
    shape = 3;
  } else if (tonal || (clear && !low)) {
    f = clampf(S1.peakHz, 80, 2800);
    e = f;
    if (glides(S0.peakHz, S2.peakHz, 60, 0.25)) {
      f = clampf(S0.peakHz, 80, 2800);
      e = clampf(S2.peakHz, 60, 2800);
    }
    shape = decays || c < 6 ? 1 : 2;
    d = S1.flatness < 0.02 ? 2 : 1;
  } else if (low) {
    double x = S1.peakHz < 45 ? 0.4 * S1.centroid : S1.peakHz;
    f = clampf(x, 45, 380);
    if (decays) {
      // With a peak of 100 Hz and a first-window centroid of 600 Hz, f rises to 210 and e falls to
      // 115.5.
      f = std::max(f, std::min(300.0, 0.35 * S0.centroid));
      e = std::max(35.0, 0.55 * f);
    } else if (glides(S0.peakHz, S2.peakHz, 40, 0.2)) {
      f = clampf(S0.peakHz, 45, 380);
      e = clampf(S2.peakHz, 35, 380);
    } else {
      e = 0.9 * f;
    }
    d = 3;
    shape = c > 5 ? 1 : 0;
  } else if (c <= 4) {
    f = clampf(0.6 * S1.centroid, 140, 2000);
    e = 0.65 * f;
    d = 0;
    shape = 0;
  } else if (decays && c >= 12 && Y >= 50) {
    f = clampf(0.15 * S1.centroid, 90, 260);
    e = std::max(38.0, 0.38 * f);
    d = 3;
    shape = 1;
  } else {
    f = clampf(0.42 * S0.centroid, 120, 1600);
    e = clampf(0.32 * S2.centroid, 70, 1600);
    // A change under 15% is replaced by a clear fall: 400 to 360 Hz becomes 400 to 260.
    if (0.15 * f > std::fabs(e - f)) e = 0.65 * f;
    d = S1.flatness > 0.25 ? 0 : 1;
    shape = c > 8 ? 1 : 0;
  }

  // With d at 3 notes are written an octave up, so 110 Hz becomes note 24 instead of 12.
  int base = d == 3 ? 12 : 0;
  int note0 = base + nearest(12 * std::log2(std::max(27.5, f) / 55));
  int note1 = base + nearest(12 * std::log2(std::max(27.5, e) / 55));
  int T0 = sfxTimer(clampi(note0, 0, 71));
  int T1 = sfxTimer(clampi(note1, 0, 71));
  // The timer change per step, positive when the pitch falls: from note 24 to 12 over 12 steps,
  // (1016 - 507) / 12 gives 42.
  int step = nearest(static_cast<double>(T1 - T0) / std::max(c, 1));
  ToneRecord rec;
  // The stored note lies in 0 to 103, the range the fuzz target accepts; note 24 is stored as 36.
  rec[0] = static_cast<uint8_t>(clampi(note0 - 20, -32, 71) + 32);
  rec[1] = static_cast<uint8_t>(c);
  rec[2] = static_cast<uint8_t>(static_cast<int8_t>(clampi(step, -64, 64)));
  // Level in bits 0-3, shape in 4-5, d in 6-7: level 7, shape 1 and d 3 give 0xD7.
  rec[3] = static_cast<uint8_t>(Z | (shape << 4) | (d << 6));
  return rec;
}

}  // namespace polycart::sfx
