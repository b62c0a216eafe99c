// Script tuning: first-improvement coordinate search over the operands of
// a script's items, each operand tried at a few values around its own that
// keep its meaning (a level stays a level, a duty a duty).
#include "tune.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "sfx/script.h"

namespace sfxtool {
namespace {

using polycart::Bytes;
namespace sfx = polycart::sfx;

int s8(uint8_t b) { return static_cast<int8_t>(b); }
uint8_t u8(int v) { return static_cast<uint8_t>(v); }

// Kinds of operand, by what a change of them means.
enum Kind { kWait, kLength, kPitch, kStep, kVolume, kVolStep, kPeriod, kFlags, kControl, kKeep };

// arg counts operands from 0 after the opcode. The arrays are indexed unchecked, so it must stay
// below the operand count of the item.
Kind kindOf(uint8_t op, int arg) {
  switch (op) {
    case sfx::opTriangle:
      return arg == 0 ? kPitch : arg == 1 ? kLength : kStep;
    case sfx::opNoise: {
      const Kind k[6] = {kPeriod, kStep, kFlags, kLength, kVolume, kVolStep};
      return k[arg];
    }
    case sfx::opPulse: {
      const Kind k[6] = {kPitch, kLength, kStep, kControl, kVolume, kVolStep};
      return k[arg];
    }
    case sfx::opNoiseSet: {
      // The first operand is kept as it is, so the search leaves it alone.
      const Kind k[4] = {kKeep, kPeriod, kStep, kVolStep};
      return k[arg];
    }
    case sfx::opTriStep:
      return kStep;
    case sfx::opPulseStep:
      return arg == 0 ? kStep : kVolStep;
    case sfx::opNoiseVol:
    case sfx::opPulseVol:
      return arg == 0 ? kVolume : kVolStep;
    default:
      return kKeep;
  }
}

// The values an operand of a kind is tried at.
std::vector<int> valuesFor(Kind k, uint8_t b) {
  std::vector<int> v;
  // Clamps first, then drops the present value and repeats, so an operand at its limit yields
  // fewer candidates.
  auto add = [&](int x, int lo, int hi) {
    x = std::clamp(x, lo, hi);
    if (x != b && std::find(v.begin(), v.end(), x) == v.end()) v.push_back(x);
  };
  switch (k) {
    case kWait:
    case kLength: {
      // Small steps refine and the two scalings jump further: 10 is tried at 9, 11, 8, 12, 6, 14
      // and 13, the scaled 8 being a repeat.
      int lo = 1, hi = k == kWait ? 127 : 255;
      for (int d : {-1, 1, -2, 2, -4, 4}) add(b + d, lo, hi);
      add(static_cast<int>(std::lround(b * 0.8)), lo, hi);
      add(static_cast<int>(std::lround(b * 1.25)), lo, hi);
      break;
    }
    case kPitch:
      for (int d : {-1, 1, -2, 2, -4, 4, -12, 12}) add(b + d, 0, 0x67);
      break;
    case kStep:
    case kVolStep: {
      // Steps are signed, so they are clamped as signed numbers and compared as bytes. 0xFE is -2
      // and is tried at -3, -1, -4, 0, -6, 2, -10 and 6; stopping and reversing the slide are
      // already among these.
      int s = s8(b);
      std::vector<int> vals;
      for (int d : {-1, 1, -2, 2, -4, 4, -8, 8}) vals.push_back(s + d);
      vals.push_back(0);
      vals.push_back(-s);
      for (int x : vals) {
        x = std::clamp(x, -128, 127);
        if (u8(x) != b && std::find(v.begin(), v.end(), u8(x)) == v.end()) v.push_back(u8(x));
      }
      break;
    }
    case kVolume:
      for (int d : {-1, 1, -2, 2, -4, 4}) {
        // The level is the low four bits; the high four are carried over unchanged.
        int x = std::clamp((b & 15) + d, 0, 15);
        if (x != (b & 15)) add((b & 0xF0) | x, 0, 255);
      }
      break;
    case kPeriod:
      if (b == 0xFF) break;
      // Moves the high four bits, with bounds that share the low four so that clamping cannot
      // alter them: 0x18 is tried at 0x08, 0x28 and 0x38.
      for (int d : {-0x10, 0x10, -0x20, 0x20}) add(b + d, b & 0x0F, 0xF0 | (b & 0x0F));
      break;
    case kFlags:
      add(b ^ 0x80, 0, 255);
      break;
    case kControl:
      // Duty, wobble mode, signed volume steps.
      for (int x : {b ^ 0x40, b ^ 0x80, b ^ 0xC0, b ^ 0x02, b ^ 0x04, b ^ 0x06, b ^ 0x01}) add(x, 0, 255);
      break;
    case kKeep:
      break;
  }
  return v;
}

bool valid(const Bytes& s, const Limits& lim) {
  // The checks run from cheap to costly, and the script is played only after CheckPatch has
  // accepted it.
  if (s.size() > lim.maxBytes) return false;
  sfx::patch p{0, lim.atOnce ? sfx::kModeAtOnce : sfx::kModeRunning, s};
  if (!sfx::CheckPatch(p).ok()) return false;
  int frames = sfx::AudibleFrames(sfx::PlayScript(s, {}));
  return frames >= lim.minFrames && frames <= lim.maxFrames;
}

// Every script one step away: one operand changed, or one item dropped.
std::vector<Bytes> neighbours(const Bytes& s, const Limits& lim) {
  std::vector<Bytes> out;
  auto items = sfx::ParseScript(s);
  if (!items.ok()) return out;
  for (const sfx::ScriptItem& it : *items) {
    if (it.op == sfx::opEnd) continue;
    if (it.isWait()) {
      // A wait is a single byte that serves as both opcode and count, so the new value replaces
      // the opcode itself.
      for (int x : valuesFor(kWait, it.op)) {
        Bytes t = s;
        t[it.offset] = u8(x);
        out.push_back(t);
      }
    }
    for (size_t a = 0; a < it.args.size(); a++) {
      for (int x : valuesFor(kindOf(it.op, static_cast<int>(a)), it.args[a])) {
        Bytes t = s;
        t[it.offset + 1 + a] = u8(x);
        out.push_back(t);
      }
    }
    // Voice starts keep their place and have just their operands varied. Other items, waits
    // included, are also tried with the opcode and its operands cut out.
    if (it.op == sfx::opTriangle || it.op == sfx::opNoise || it.op == sfx::opPulse) continue;
    Bytes t = s;
    t.erase(t.begin() + it.offset, t.begin() + it.offset + 1 + static_cast<long>(it.args.size()));
    out.push_back(t);
  }
  std::vector<Bytes> ok;
  for (Bytes& t : out)
    if (valid(t, lim)) ok.push_back(std::move(t));
  return ok;
}

}  // namespace

double Score(const Measures& orig, const Measures& r, const Agreement& a, size_t bytes) {
  // A silent render gets a score no audible one should reach, and returns before the logarithm of
  // a zero length ratio.
  if (a.frames == 0) return 1e9;
  // Logarithms make half and double the length cost the same.
  double dl = std::fabs(std::log(a.lengthRatio));
  double dc = std::fabs(std::log(a.centroidRatio));
  double de = 1 - a.envelope;
  double s = 2 * dl + dc + de + a.loudnessDb / 10;
  // Steep penalties set in shortly before the 20% and 25% tolerances of Agreement, pushing the
  // search inside them. A length ratio of 1.25 costs about 0.45 from the base term and 1.32 more
  // here.
  s += 20 * std::max(0.0, dl - std::log(1.17)) + 20 * std::max(0.0, dc - std::log(1.22)) +
       4 * std::max(0.0, 0.82 - a.envelope);
  // Tone against noise matters for voiced sounds.
  if (orig.profile.voiced > 0.35) {
    s += 0.5 * std::fabs(r.profile.noisiness - orig.profile.noisiness) +
         0.25 * std::fabs(r.profile.voiced - orig.profile.voiced);
  }
  // Ten bytes cost 0.02, so the shorter of two nearly equal scripts wins.
  return s + 0.002 * static_cast<double>(bytes);
}

Scored Evaluate(const Bytes& script, const Measures& orig) {
  Scored sc;
  sc.script = script;
  // Periodicity is analysed under the same condition by which Score reads noisiness and voiced
  // share; the two thresholds have to change together.
  Measures r = Measure(RenderScript(script), orig.profile.voiced > 0.35);
  sc.agreement = Compare(orig, r);
  sc.score = Score(orig, r, sc.agreement, script.size());
  return sc;
}

Scored Tune(const std::vector<Bytes>& starts, const Measures& orig, const Limits& lim,
            int maxRounds) {
  // Rendering is the costly part, and neighbouring scripts lead back to the same candidates, so
  // scores are shared across all starts and rounds.
  std::map<Bytes, double> seen;
  auto eval = [&](const Bytes& s) {
    auto it = seen.find(s);
    if (it != seen.end()) return it->second;
    double v = Evaluate(s, orig).score;
    seen[s] = v;
    return v;
  };
  // A few rounds from every start, then the two best go on until no step
  // improves them.
  auto climb = [&](Bytes& cur, double& curScore, int rounds) {
    for (int round = 0; round < rounds; round++) {
      bool moved = false;
      // The candidates come from the script as it stood when the round began. A later, better one
      // replaces an accepted one instead of building on it, so a round moves by one step at most.
      for (const Bytes& t : neighbours(cur, lim)) {
        double v = eval(t);
        // The margin keeps rounding noise from passing as progress and using up rounds.
        if (v < curScore - 1e-9) {
          cur = t;
          curScore = v;
          moved = true;
        }
      }
      if (!moved) break;
    }
  };
  std::vector<std::pair<double, Bytes>> runs;
  for (const Bytes& s : starts) {
    // A start outside the limits is dropped; if none is left, the result is an empty Scored.
    if (!valid(s, lim)) continue;
    Bytes cur = s;
    double curScore = eval(cur);
    climb(cur, curScore, 3);
    runs.push_back({curScore, cur});
  }
  std::stable_sort(runs.begin(), runs.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  Bytes best;
  double bestScore = 1e18;
  for (size_t k = 0; k < runs.size() && k < 2; k++) {
    // Climbs in place, so the runner-up can still overtake the leader; the comparison therefore
    // follows the climb.
    climb(runs[k].second, runs[k].first, maxRounds);
    if (runs[k].first < bestScore) {
      bestScore = runs[k].first;
      best = runs[k].second;
    }
  }
  // The cache holds bare scores, so the winner is evaluated once more to fill in its agreement.
  return best.empty() ? Scored{} : Evaluate(best, orig);
}

}  // namespace sfxtool
