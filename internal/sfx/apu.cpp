// APU channel model. Each channel steps at the CPU clock divided as on the
// console; each output sample is the exact time average of the mixer over
// its span.
#include "sfx/apu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "result/file.h"
#include "sfx/analysis.h"

namespace polycart::sfx {
namespace {

constexpr double kCPU = 1789773.0;
constexpr int kNoisePeriod[16] = {4,   8,   16,  32,  64,  96,   128,  160,
                                  202, 254, 380, 508, 762, 1016, 2034, 4068};
constexpr int kDuty[4][8] = {{0, 1, 0, 0, 0, 0, 0, 0},
                             {0, 1, 1, 0, 0, 0, 0, 0},
                             {0, 1, 1, 1, 1, 0, 0, 0},
                             {1, 0, 0, 1, 1, 1, 1, 1}};
constexpr int kTriangle[32] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,  4,  3,  2,  1,  0,
                               0,  1,  2,  3,  4,  5,  6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

double mix(int p1, int t, int n, int d) {
  double pulse = p1 > 0 ? 95.88 / (8128.0 / p1 + 100) : 0;
  double tnd_in = t / 8227.0 + n / 12241.0 + d / 22638.0;
  double tnd = tnd_in > 0 ? 159.79 / (1 / tnd_in + 100) : 0;
  return pulse + tnd;
}

// Time inside the renderer counts in units of 1/rate CPU cycle, so that one
// output sample is exactly kCPUHz units and every channel period (a whole
// number of CPU cycles) is a whole number of units: no rounding anywhere.
constexpr int64_t kCPUHz = 1789773;

// One channel's sequencer: units left until its next step, and the step.
struct Divider {
  int64_t left = 0;
  int step = 0;
  // Counts dt units down; a period set while counting takes effect at the
  // next reload, as the console's timers do.
  bool run(int64_t dt, int64_t period) {
    left -= dt;
    if (left > 0) return false;
    left = period;
    step++;
    return true;
  }
};

}  // namespace

std::vector<double> RenderFrames(const std::vector<FrameRegs>& frames, double rate) {
  std::vector<double> out;
  const int64_t q = std::llround(rate);
  Divider pulse, tri, noise;
  unsigned lfsr = 1;
  double samplesPerFrame = static_cast<double>(q) / kFrameRate;
  for (size_t f = 0; f < frames.size(); f++) {
    const FrameRegs& r = frames[f];
    bool pulseOn = r.pulseVol > 0 && r.pulseTimer >= 8;
    bool triOn = r.triOn && r.triTimer >= 2;
    bool noiseOn = r.noiseVol > 0;
    // Periods in units: the pulse sequencer steps every 2 (t + 1) CPU
    // cycles (its timer runs at the APU clock), the triangle's every t + 1.
    int64_t pulsePeriod = 2 * (static_cast<int64_t>(r.pulseTimer) + 1) * q;
    int64_t triPeriod = (static_cast<int64_t>(r.triTimer) + 1) * q;
    int64_t noisePeriod = static_cast<int64_t>(kNoisePeriod[r.noisePeriod & 15]) * q;
    if (pulseOn && pulse.left <= 0) pulse.left = pulsePeriod;
    if (triOn && tri.left <= 0) tri.left = triPeriod;
    if (noiseOn && noise.left <= 0) noise.left = noisePeriod;
    size_t end = static_cast<size_t>(static_cast<double>(f + 1) * samplesPerFrame);
    while (out.size() < end) {
      // The exact time average of the mixer output over one sample: the
      // sample is cut wherever a channel steps.
      double acc = 0;
      for (int64_t left = kCPUHz; left > 0;) {
        int64_t dt = left;
        if (pulseOn) dt = std::min(dt, pulse.left);
        if (triOn) dt = std::min(dt, tri.left);
        if (noiseOn) dt = std::min(dt, noise.left);
        int p = pulseOn ? kDuty[r.pulseDuty & 3][pulse.step & 7] * r.pulseVol : 0;
        int t = r.triOn ? kTriangle[tri.step & 31] : 0;
        int n = noiseOn && !(lfsr & 1) ? r.noiseVol : 0;
        acc += static_cast<double>(dt) * mix(p, t, n, 0);
        left -= dt;
        if (pulseOn) pulse.run(dt, pulsePeriod);
        if (triOn) tri.run(dt, triPeriod);
        if (noiseOn && noise.run(dt, noisePeriod)) {
          unsigned bit = (lfsr ^ (lfsr >> (r.noiseShort ? 6 : 1))) & 1;
          lfsr = (lfsr >> 1) | (bit << 14);
        }
      }
      out.push_back(acc / static_cast<double>(kCPUHz));
    }
  }
  // The console's output stage: a first-order high-pass at 90 Hz removes
  // the offset of the unipolar mixer, so silence is 0.
  double k = std::exp(-2 * M_PI * 90 / rate), prevIn = 0, prevOut = 0;
  for (double& v : out) {
    double y = k * (prevOut + v - prevIn);
    prevIn = v;
    prevOut = y;
    v = y;
  }
  return out;
}

std::vector<double> RenderDPCM(const DPCMSample& s, double rate) {
  std::vector<double> out;
  double cyclesPerBit = kDMCPeriod[std::clamp(s.RateIdx, 0, 15)];
  double cyclesPerSample = kCPU / rate;
  int level = 64;
  size_t bit = 0, nbits = s.Data.size() * 8;
  double phase = 0;
  while (bit < nbits) {
    phase += cyclesPerSample;
    double acc = 0;
    int n = 0;
    while (phase >= cyclesPerBit && bit < nbits) {
      phase -= cyclesPerBit;
      bool up = (s.Data[bit / 8] >> (bit % 8)) & 1;
      if (up && level <= 125) level += 2;
      if (!up && level >= 2) level -= 2;
      bit++;
      acc += mix(0, 0, 0, level);
      n++;
    }
    out.push_back(n ? acc / n : mix(0, 0, 0, level));
  }
  double base = mix(0, 0, 0, 64);
  for (double& v : out) v -= base;
  return out;
}

std::vector<double> SoundPCM(const Bytes& res) {
  std::vector<double> out;
  for (size_t k = 8; k < res.size(); k++) out.push_back(static_cast<int8_t>(res[k]) / 128.0);
  return out;
}

Status WriteWav(const std::string& path, const std::vector<double>& pcm, double rate) {
  double peak = 1e-9;
  for (double v : pcm) peak = std::max(peak, std::fabs(v));
  double gain = peak > 1 ? 1 / peak : 1;
  Bytes b;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put(36 + data, 4);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(static_cast<uint32_t>(rate), 4);
  put(static_cast<uint32_t>(rate) * 2, 4);
  put(2, 2);
  put(16, 2);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  for (double v : pcm) {
    int s = static_cast<int>(std::lround(std::clamp(v * gain, -1.0, 1.0) * 32767));
    put(static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(s))), 2);
  }
  return WriteFileAtomic(path, b);
}

}  // namespace polycart::sfx
