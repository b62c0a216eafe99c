/*
 * Runs the machine frame by frame through the intro and the level, takes a Sample after each
 * frame, and derives display rates from the samples. Drive calls the frame function and lets
 * Sampler widen the 16-bit counters in RAM. The functions after it work on the finished Trace,
 * where a range from a to b excludes b, or on lists of numbers.
 */
#include "trace.h"

#include <algorithm>
#include <cmath>

namespace polycart::consolebench {
namespace {

// Unwraps the runtime's 16-bit counters; before the main loop runs they
// are taken as they are (start-up clears them).
class Sampler {
 public:
  explicit Sampler(const RamMap& m) : m_(m) {}
  Sample take(const uint8_t* ram) {
    Sample x;
    int f = ram[m_.Frames] | (ram[m_.Frames + 1] << 8);
    int g = ram[m_.Gframe] | (ram[m_.Gframe + 1] << 8);
    x.Boot = ram[m_.BootDone] != 0;
    if (!x.Boot) {
      nmi_ = f;
      gf_ = g;
    } else {
      // The mask undoes a wrap: from 65535 to 2 the difference becomes 3. A counter must advance
      // by less than 65536 between two samples.
      nmi_ += (f - lastF_) & 0xFFFF;
      gf_ += (g - lastG_) & 0xFFFF;
    }
    lastF_ = f;
    lastG_ = g;
    x.Nmi = nmi_;
    x.Gframe = gf_;
    // A negative InputGf switches the test off; otherwise only the low byte of the game frame is
    // compared.
    x.Underway = m_.InputGf < 0 || ram[m_.InputGf] == (g & 0xFF);
    x.Part = ram[m_.CurPart];
    x.Disp = ram[m_.DispTab];
    return x;
  }

 private:
  RamMap m_;
  int lastF_ = 0, lastG_ = 0;
  int64_t nmi_ = 0, gf_ = 0;
};

}  // namespace

Trace Drive(const RamMap& m, const FrameFunc& frame, int levelFrames,
            const std::vector<Hold>& input, const std::function<int64_t()>& introGames,
            const std::function<void(int)>& mark) {
  Trace t;
  Sampler sm(m);
  bool started = false;
  for (int i = 0; i < kIntroLimit && t.IntroEnd == 0; ++i) {
    const uint8_t* ram = frame(0);
    if (ram == nullptr) {
      t.Error = "the machine stopped in the intro";
      return t;
    }
    Sample s = sm.take(ram);
    t.S.push_back(s);
    if (!started && s.Boot && s.Part == kIntroPart) {
      started = true;
      t.IntroStart = t.S.size() - 1;
      mark(0);
    }
    // The level's part counts only once the intro's part has been seen.
    if (started && s.Part == kLevelPart) {
      t.IntroEnd = t.S.size() - 1;
      mark(1);
    }
  }
  if (t.IntroEnd == 0) {
    t.Error = "part 16002 did not start within " + std::to_string(kIntroLimit) + " NES frames";
    return t;
  }
  int64_t intro = introGames();
  for (int i = 0; i < levelFrames; ++i) {
    // The reference is used up before push_back below, which may move the samples.
    const Sample& s = t.S.back();
    // The input is chosen before the frame runs, from the previous sample: Gframe 120 with intro
    // 100 gives game frame 20, or 21 when Underway is set.
    const uint8_t* ram =
        frame(InputAt(input, i, std::max<int64_t>(0, s.Gframe - intro + (s.Underway ? 1 : 0))));
    if (ram == nullptr) {
      t.Error = "the machine stopped in part 16002";
      return t;
    }
    t.S.push_back(sm.take(ram));
  }
  return t;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double P10(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // The rank is rounded up: 25 values give 3, the third smallest.
  size_t k = static_cast<size_t>(std::ceil(0.1 * static_cast<double>(v.size())));
  return v[k == 0 ? 0 : k - 1];
}

std::vector<double> PerSecond(const Trace& t, size_t a, size_t b) {
  std::vector<double> out;
  if (b <= a + 1) return out;
  int64_t n0 = t.S[a].Nmi;
  // Only full windows count; a stretch of 2.5 windows gives 2, and changes in the last half are
  // dropped below.
  int windows = static_cast<int>(static_cast<double>(t.S[b - 1].Nmi - n0) / kNesRate);
  out.assign(static_cast<size_t>(std::max(windows, 0)), 0);
  for (size_t i = a + 1; i < b; ++i) {
    if (t.S[i].Disp == t.S[i - 1].Disp) continue;
    int w = static_cast<int>(static_cast<double>(t.S[i].Nmi - n0) / kNesRate);
    if (w < windows) out[static_cast<size_t>(w)] += 1;
  }
  return out;
}

int Flips(const Trace& t, size_t a, size_t b) {
  int n = 0;
  for (size_t i = a + 1; i < b; ++i) n += t.S[i].Disp != t.S[i - 1].Disp;
  return n;
}

int64_t NmiAt(const Trace& t, size_t a, int64_t g) {
  for (size_t i = a; i < t.S.size(); ++i) {
    if (t.S[i].Gframe >= g) return t.S[i].Nmi;
  }
  // If g is never reached, the last sample stands in, so the trace must not be empty.
  return t.S.back().Nmi;
}

}  // namespace polycart::consolebench
