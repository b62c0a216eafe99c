// Script proposals: the envelope and pitch contour are reduced to a few
// straight segments (split where the fit is worst); each segment becomes a
// wait and the volume and pitch steps that follow it.
#include "propose.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "measure.h"
#include "sfx/script.h"
#include "sfx/sfx.h"

namespace sfxtool {
namespace {

using polycart::Bytes;
using polycart::sfx::SoundProfile;

constexpr int kPulse = 1, kTri = 2, kNoise = 4;

int clampi(int x, int lo, int hi) { return std::max(lo, std::min(hi, x)); }
uint8_t sb(int v) { return static_cast<uint8_t>(static_cast<int8_t>(clampi(v, -128, 127))); }
// Pitch steps beyond this many timer units per frame sound like clicks.
int pstep(int v) { return clampi(v, -48, 48); }

// Per active frame: level 0..1, pitch in semitones above 55 Hz, noise index.
struct Contour {
  std::vector<double> level, note, noise;
};

Contour contour(const SoundProfile& p, double toneHz) {
  Contour c;
  double loud = 0;
  for (int f = p.first; f < p.first + p.active; f++) loud = std::max(loud, p.frames[f].rms);
  double held = p.pitchHz > 0 ? p.pitchHz : 220;
  for (int f = p.first; f < p.first + p.active; f++) {
    const auto& st = p.frames[f];
    c.level.push_back(loud > 0 ? st.rms / loud : 0);
    if (st.pitchHz > 0) held = st.pitchHz;
    c.note.push_back(12 * std::log2(held / 55));
    c.noise.push_back(NoiseIndexFor(st.crossings));
  }
  // A contour of at least two points keeps the segment arithmetic simple.
  while (c.level.size() < 2) {
    c.level.push_back(c.level.empty() ? 0 : c.level.back());
    c.note.push_back(c.note.empty() ? 12 * std::log2(held / 55) : c.note.back());
    c.noise.push_back(c.noise.empty() ? 8 : c.noise.back());
  }
  // The last active frame is at the activity threshold; aim a little above
  // it so that integer volume steps do not fall silent a frame early.
  c.level.back() = std::max(c.level.back(), 0.3);
  // Pitch holds back to the first voiced frame too.
  for (size_t i = 0; i < c.note.size() && p.first + i < p.frames.size(); i++) {
    if (p.frames[p.first + i].pitchHz > 0) {
      for (size_t k = 0; k < i; k++) c.note[k] = c.note[i];
      break;
    }
  }
  // Octave errors of the detector: fold each note towards the median, then
  // smooth with a five-frame median.
  std::vector<double> sorted = c.note;
  std::stable_sort(sorted.begin(), sorted.end());
  double med = sorted[sorted.size() / 2];
  for (double& n : c.note) {
    while (n - med > 6) n -= 12;
    while (med - n > 6) n += 12;
  }
  std::vector<double> sm = c.note;
  for (size_t i = 0; i < c.note.size(); i++) {
    std::vector<double> w;
    for (size_t k = i >= 2 ? i - 2 : 0; k < std::min(c.note.size(), i + 3); k++)
      w.push_back(c.note[k]);
    std::stable_sort(w.begin(), w.end());
    sm[i] = w[w.size() / 2];
  }
  c.note = sm;
  if (toneHz > 0) std::fill(c.note.begin(), c.note.end(), 12 * std::log2(toneHz / 55));
  return c;
}

// Error of the straight line from a to b at frame i, in fit units.
double lineError(const Contour& c, int a, int b, int i) {
  double t = b > a ? static_cast<double>(i - a) / (b - a) : 0;
  double lv = c.level[a] + t * (c.level[b] - c.level[a]);
  double nt = c.note[a] + t * (c.note[b] - c.note[a]);
  return std::max(std::fabs(lv - c.level[i]) / 0.12, std::fabs(nt - c.note[i]) / 1.5);
}

// Breakpoints (frame indexes into the contour, first and last included).
std::vector<int> breakpoints(const Contour& c, int maxSegments) {
  int last = static_cast<int>(c.level.size()) - 1;
  std::vector<int> pts = {0, std::max(last, 0)};
  while (static_cast<int>(pts.size()) - 1 < maxSegments) {
    double worst = 1;
    int at = -1;
    for (size_t s = 0; s + 1 < pts.size(); s++) {
      for (int i = pts[s] + 3; i + 3 <= pts[s + 1]; i++) {
        double e = lineError(c, pts[s], pts[s + 1], i);
        if (e > worst) {
          worst = e;
          at = i;
        }
      }
    }
    if (at < 0) break;
    pts.insert(std::upper_bound(pts.begin(), pts.end(), at), at);
  }
  return pts;
}

int pitchByte(double note, bool triangle) {
  int k = static_cast<int>(std::lround(note + (triangle ? 12 : 0)));
  return clampi(k, 0, 71) + 12;
}

int timerOf(double note, bool triangle) {
  return polycart::sfx::sfxTimer(pitchByte(note, triangle) - 12);
}

}  // namespace

std::string Hex(const Bytes& b) {
  std::string s;
  for (size_t i = 0; i < b.size(); i++) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", b[i]);
    if (i) s += ' ';
    s += buf;
  }
  return s;
}

int ChooseVoices(const SoundProfile& p) {
  bool tone = p.voiced > 0.35 && p.pitchHz > 0;
  bool noise = p.noisiness > 0.45 || !tone;
  int v = noise ? kNoise : 0;
  if (tone) v |= p.pitchHz < 140 ? kTri : kPulse;
  return v;
}

Bytes Propose(const SoundProfile& p, bool atOnce, const Options& o) {
  Contour c = contour(p, o.toneHz);
  int voices = o.voices >= 0 ? o.voices : ChooseVoices(p);
  double loud = 0;
  for (int f = p.first; f < p.first + p.active; f++) loud = std::max(loud, p.frames[f].rms);
  double V = std::clamp(15 * std::sqrt(loud / 45) * o.volume, 4.0, 15.0);
  bool mixed = (voices & kNoise) && (voices & (kPulse | kTri));
  double vn = mixed ? V * std::clamp(p.noisiness * 1.3, 0.4, 1.0) : V;
  double vt = mixed ? V * std::clamp(p.voiced * 1.3, 0.4, 1.0) : V;
  int duty = o.duty >= 0 ? o.duty : (p.noisiness < 0.2 ? 2 : 1);
  int A = std::max(2, std::min(p.active, 255));

  std::vector<int> pts = atOnce ? std::vector<int>{0, A - 1} : breakpoints(c, o.maxSegments);
  // A waiting script needs at least one wait.
  if (!atOnce && pts.size() == 2) pts.insert(pts.begin() + 1, std::max(1, (A - 1) / 2));
  if (pts.back() <= pts[pts.size() - 2]) pts.back() = pts[pts.size() - 2] + 1;
  if (atOnce) {
    // One straight line from the start to the end.
    int peakAt = 0;
    for (int i = 0; i < std::min(A, 4); i++)
      if (c.level[i] > c.level[peakAt]) peakAt = i;
    // The voice starts at once at the early peak's level.
    c.level[0] = c.level[peakAt];
  }
  auto seg = [&](size_t s) { return std::max(1, pts[s + 1] - pts[s]); };
  auto volStep = [&](double from, double to, int w, double scale) {
    return static_cast<int>(std::lround(16 * scale * (to - from) / w));
  };
  auto level = [&](int i, double scale) {
    return clampi(static_cast<int>(std::lround(c.level[i] * scale)), 0, 15);
  };
  auto noiseByte = [&](int i) {
    return (clampi(static_cast<int>(c.noise[i]) + o.noiseShift, 0, 15) << 4) | 8;
  };

  Bytes s;
  bool tri = voices & kTri;
  // Voice starts.
  int a = pts[0], b = pts[1], w = seg(0);
  if (voices & kNoise) {
    int step = (noiseByte(b) - noiseByte(a)) / w;
    s.insert(s.end(), {0x81, static_cast<uint8_t>(noiseByte(a)), sb(step), 0x01,
                       static_cast<uint8_t>(A), static_cast<uint8_t>(std::max(1, level(a, vn))),
                       sb(volStep(c.level[a], c.level[b], w, vn))});
  }
  // A triangle alone makes too short a script: add a quiet pulse above it.
  if (atOnce && voices == kTri) {
    voices |= kPulse;
    vt = V * 0.4;
  }
  if (voices & kPulse) {
    int step = pstep((timerOf(c.note[b], false) - timerOf(c.note[a], false)) / w);
    s.insert(s.end(), {0x82, static_cast<uint8_t>(pitchByte(c.note[a], false)),
                       static_cast<uint8_t>(A), sb(step), static_cast<uint8_t>((duty << 6) | 0x31),
                       static_cast<uint8_t>(std::max(1, level(a, vt))),
                       sb(volStep(c.level[a], c.level[b], w, vt))});
  }
  if (tri) {
    // The triangle has no volume: it sounds while the level is fair.
    int len = 0;
    for (int i = 0; i < A; i++)
      if (c.level[i] >= 0.1) len = i + 1;
    int step = pstep((timerOf(c.note[b], true) - timerOf(c.note[a], true)) / w);
    s.insert(s.end(), {0x80, static_cast<uint8_t>(pitchByte(c.note[a], true)),
                       static_cast<uint8_t>(std::max(len, 1)), sb(step)});
  }
  if (!atOnce) {
    for (size_t k = 1; k + 1 < pts.size(); k++) {
      int wait = pts[k] - pts[k - 1];
      while (wait > 127) {
        s.push_back(127);
        wait -= 127;
      }
      if (wait > 0) s.push_back(static_cast<uint8_t>(wait));
      a = pts[k];
      b = pts[k + 1];
      w = seg(k);
      if (voices & kNoise) {
        int na = noiseByte(a), nbyte = noiseByte(b);
        s.insert(s.end(), {0x86, static_cast<uint8_t>(level(a, vn)),
                           sb(volStep(c.level[a], c.level[b], w, vn))});
        if ((na >> 4) != (nbyte >> 4) || (noiseByte(pts[k - 1]) >> 4) != (na >> 4)) {
          s.insert(s.end(), {0x83, 0xFF, static_cast<uint8_t>(na), sb((nbyte - na) / w),
                             sb(volStep(c.level[a], c.level[b], w, vn))});
        }
      }
      if (voices & kPulse) {
        int ta = timerOf(c.note[a], false), tb = timerOf(c.note[b], false);
        s.insert(s.end(), {0x87, static_cast<uint8_t>(level(a, vt)),
                           sb(volStep(c.level[a], c.level[b], w, vt))});
        int prev =
            pstep((ta - timerOf(c.note[pts[k - 1]], false)) / std::max(1, pts[k] - pts[k - 1]));
        int step = pstep((tb - ta) / w);
        if (step != prev)
          s.insert(s.end(), {0x85, sb(step), sb(volStep(c.level[a], c.level[b], w, vt))});
      }
      if (tri) {
        int ta = timerOf(c.note[a], true), tb = timerOf(c.note[b], true);
        int prev =
            pstep((ta - timerOf(c.note[pts[k - 1]], true)) / std::max(1, pts[k] - pts[k - 1]));
        if (pstep((tb - ta) / w) != prev) s.insert(s.end(), {0x84, sb(pstep((tb - ta) / w))});
      }
    }
  }
  s.push_back(0x00);
  return s;
}

}  // namespace sfxtool
