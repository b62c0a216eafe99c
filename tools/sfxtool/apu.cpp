// APU channel model. Each channel is stepped at the CPU clock divided as on
// the console; output is box-averaged into the target rate.
#include "apu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "result/file.h"
#include "sfx/analysis.h"

namespace sfxtool {
namespace {

using polycart::sfx::FrameRegs;

constexpr double kCPU = 1789773.0;
constexpr int kNoisePeriod[16] = {4,   8,   16,  32,  64,  96,   128,  160,
                                  202, 254, 380, 508, 762, 1016, 2034, 4068};
// The rows are high for 1, 2, 4 and 6 of their 8 steps.
constexpr int kDuty[4][8] = {{0, 1, 0, 0, 0, 0, 0, 0},
                             {0, 1, 1, 0, 0, 0, 0, 0},
                             {0, 1, 1, 1, 1, 0, 0, 0},
                             {1, 0, 0, 1, 1, 1, 1, 1}};
constexpr int kTriangle[32] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5,  4,  3,  2,  1,  0,
                               0,  1,  2,  3,  4,  5,  6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The sum is not linear: a pulse level of 15 alone gives 95.88 / (8128 / 15 + 100), about 0.149.
// The tests for zero avoid dividing by it.
double mix(int p1, int t, int n, int d) {
  double pulse = p1 > 0 ? 95.88 / (8128.0 / p1 + 100) : 0;
  double tnd_in = t / 8227.0 + n / 12241.0 + d / 22638.0;
  double tnd = tnd_in > 0 ? 159.79 / (1 / tnd_in + 100) : 0;
  return pulse + tnd;
}

// Channel phases, advanced in CPU cycles.
struct State {
  double pulsePhase = 0, triPhase = 0, noisePhase = 0;
  int pulseStep = 0, triStep = 0;
  // Must not start at 0: the feedback of an all-zero register is 0, so the noise would never
  // change.
  unsigned lfsr = 1;
};

}  // namespace

std::vector<double> RenderFrames(const std::vector<FrameRegs>& frames, double rate) {
  std::vector<double> out;
  State st;
  double cyclesPerSample = kCPU / rate;
  double samplesPerFrame = rate / polycart::sfx::kFrameRate;
  for (size_t f = 0; f < frames.size(); f++) {
    const FrameRegs& r = frames[f];
    // Taken from the frame index, not added up, so rounding does not drift: at 735.5 samples a
    // frame, the first two frames end at 735 and 1471.
    size_t end = static_cast<size_t>((f + 1) * samplesPerFrame);
    while (out.size() < end) {
      // Integrate over one output sample in steps of 8 CPU cycles.
      double acc = 0;
      int steps = 0;
      for (double c = 0; c < cyclesPerSample; c += 8, steps++) {
        int p = 0, t = 0, n = 0;
        // A silent pulse keeps its phase and step, and goes on from there when it sounds again.
        if (r.pulseVol > 0 && r.pulseTimer >= 8) {
          st.pulsePhase += 8;
          double len = 2.0 * (r.pulseTimer + 1);  // APU cycles = 2 CPU cycles
          while (st.pulsePhase >= len) {
            st.pulsePhase -= len;
            st.pulseStep = (st.pulseStep + 1) & 7;
          }
          p = kDuty[r.pulseDuty & 3][st.pulseStep] * r.pulseVol;
        }
        if (r.triOn && r.triTimer >= 2) {
          st.triPhase += 8;
          // The triangle steps on CPU cycles, not APU cycles. With timer 253 its 32 steps take
          // 8128 cycles, while the pulse's 8 steps take 4064, an octave higher.
          double len = r.triTimer + 1.0;
          while (st.triPhase >= len) {
            st.triPhase -= len;
            st.triStep = (st.triStep + 1) & 31;
          }
        }
        // Read even when the step did not move: a triangle that is on with a timer below 2 holds
        // its last level.
        t = kTriangle[st.triStep];
        if (r.noiseVol > 0) {
          st.noisePhase += 8;
          double len = kNoisePeriod[r.noisePeriod & 15];
          // A loop, since a short period fits more than once into 8 cycles: period 4 shifts the
          // register twice.
          while (st.noisePhase >= len) {
            st.noisePhase -= len;
            // Bit 0 is XORed with bit 1, or with bit 6 in short mode, and the result enters at bit
            // 14. From the start value 1, the first shift gives 0x4000.
            unsigned bit = (st.lfsr ^ (st.lfsr >> (r.noiseShort ? 6 : 1))) & 1;
            st.lfsr = (st.lfsr >> 1) | (bit << 14);
          }
          n = (st.lfsr & 1) ? 0 : r.noiseVol;
        }
        acc += mix(p, r.triOn ? t : 0, n, 0);
      }
      out.push_back(acc / steps);
    }
  }
  // The console's output stage: a first-order high-pass at 90 Hz removes
  // the offset of the unipolar mixer, so silence is 0.
  double k = std::exp(-2 * M_PI * 90 / rate), prevIn = 0, prevOut = 0;
  for (double& v : out) {
    double y = k * (prevOut + v - prevIn);
    // The filter needs the unfiltered input of the last sample, so v is saved before it is
    // overwritten.
    prevIn = v;
    prevOut = y;
    v = y;
  }
  return out;
}

std::vector<double> RenderDPCM(const polycart::sfx::DPCMSample& s, double rate) {
  std::vector<double> out;
  double cyclesPerBit = polycart::sfx::kDMCPeriod[std::clamp(s.RateIdx, 0, 15)];
  double cyclesPerSample = kCPU / rate;
  int level = 64;
  size_t bit = 0, nbits = s.Data.size() * 8;
  double phase = 0;
  while (bit < nbits) {
    phase += cyclesPerSample;
    double acc = 0;
    int n = 0;
    // A sample may span several bits, which are averaged, or none, in which case the level is
    // held. With 54 cycles a bit and 40 a sample, the first sample takes no bit and the second
    // takes one, leaving 26 cycles.
    while (phase >= cyclesPerBit && bit < nbits) {
      phase -= cyclesPerBit;
      bool up = (s.Data[bit / 8] >> (bit % 8)) & 1;
      // A step that would leave the range is skipped, not clipped. Starting from 64, the level
      // stays even and within 0 to 126.
      if (up && level <= 125) level += 2;
      if (!up && level >= 2) level -= 2;
      bit++;
      acc += mix(0, 0, 0, level);
      n++;
    }
    out.push_back(n ? acc / n : mix(0, 0, 0, level));
  }
  // Subtracts the output of the starting level, so playback begins around 0.
  double base = mix(0, 0, 0, 64);
  for (double& v : out) v -= base;
  return out;
}

// Skips the first 8 bytes and reads the rest as signed: 0x80 becomes -1.0. Input of 8 bytes or
// fewer gives no samples.
std::vector<double> SoundPCM(const polycart::Bytes& res) {
  std::vector<double> out;
  for (size_t k = 8; k < res.size(); k++) out.push_back(static_cast<int8_t>(res[k]) / 128.0);
  return out;
}

polycart::Status WriteWav(const std::string& path, const std::vector<double>& pcm, double rate) {
  double peak = 1e-9;
  for (double v : pcm) peak = std::max(peak, std::fabs(v));
  // Only lowers the volume: a peak of 2 is halved, while quieter sounds keep their level.
  double gain = peak > 1 ? 1 / peak : 1;
  polycart::Bytes b;
  // Appends the low n bytes of v, lowest first, as WAV requires: 0x1234 in two bytes is 34 12.
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data header make 36.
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
  return polycart::WriteFileAtomic(path, b);
}

}  // namespace sfxtool
