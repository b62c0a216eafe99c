// Effect scripts: item format checks and the frame model of the engine.
#include "sfx/script.h"

#include <algorithm>
#include <cmath>

namespace polycart::sfx {
namespace {

// Script volume by game volume / 4.
constexpr int kCurve[16] = {0, 3, 5, 7, 8, 9, 10, 11, 11, 12, 13, 13, 14, 14, 15, 15};

int clampi(int x, int lo, int hi) { return std::max(lo, std::min(hi, x)); }
int s8(uint8_t b) { return static_cast<int8_t>(b); }

// The runtime's per-frame decrement factor for a record of k frames
// (its table sfx_rcp): min(255, nearest(256 / k)), 0 for k = 0.
int decayFactor(int k) {
  // Lengths over 32 also give 0, so a long tone record gets no decrement from here; PlayTone then
  // raises it to 1 for decay shapes 1 and 3.
  if (k <= 0 || k > 32) return 0;
  // For 10 frames 256 / 10 = 25.6 gives 26; for 1 frame 256 is cut to 255.
  return std::min(255, static_cast<int>(std::nearbyint(256.0 / k)));
}

// Timer of a pitch byte at the request's pitch.
int pitchTimer(int pitchByte, int gamePitch) {
  // The game pitch is capped before the byte is added, the sum after it: byte 0x2C at pitch 20 is
  // note 20 + 44 - 32 = 32.
  return sfxTimer(clampi(std::min(gamePitch, 39) + pitchByte - 32, 0, 71));
}

// A voice sounds while len is above 0. vol16 holds the level times 16, so steps can move it by
// sixteenths; control carries the duty in bits 6-7 and the timer wobble in bits 1-2.
struct Pulse {
  int len = 0, timer = 0, step = 0, control = 0, vol16 = 0, volStep = 0;
  bool signedStep = false;
};
struct Triangle {
  int len = 0, timer = 0, step = 0;
};
// The period is in sixteenths too: regs() shows period >> 4, so a step of 8 changes the audible
// period every second frame.
struct Noise {
  int len = 0, period = 0, step = 0, vol16 = 0, volStep = 0;
  bool shortMode = false;
};

// The engine's voices while one request plays.
class Engine {
 public:
  explicit Engine(Request req) : req_(req), s_(ScriptLevel(req.volume)) {}

  // Runs items from pc until a wait or the end; returns the wait (0 at end).
  int run(const std::vector<ScriptItem>& items, size_t& pc) {
    // pc belongs to the caller and is left after the wait, so the next call resumes there. At the
    // end item it stays put. Waits are 1 to 127, so 0 can only mean the end.
    for (; pc < items.size(); pc++) {
      const ScriptItem& it = items[pc];
      if (it.op == opEnd) return 0;
      if (it.isWait()) return items[pc++].op;
      apply(it);
    }
    return 0;
  }

  void apply(const ScriptItem& it) {
    // The operands are indexed without a length check; ParseScript has already given each item the
    // count its opcode needs.
    const Bytes& a = it.args;
    switch (it.op) {
      case opTriangle:
        // A zero length or script level leaves a sounding triangle as it is, whereas the noise and
        // pulse items clear their voice first.
        if (s_ > 0 && a[1] > 0) tri_ = {a[1], pitchTimer(a[0], req_.pitch), s8(a[2])};
        break;
      case opNoise: {
        int level = VoiceLevel(a[4], s_);
        noise_ = {};
        if (level > 0 && a[3] > 0) {
          noise_ = {a[3], a[0], s8(a[1]), level * 16, s8(a[5]), (a[2] & 0x80) != 0};
        }
        break;
      }
      case opPulse: {
        int level = VoiceLevel(a[4], s_);
        pulse_ = {};
        if (level > 0 && a[1] > 0) {
          // The volume step stays a raw byte here, because control bit 0 decides in advance()
          // whether it is signed.
          pulse_ = {a[1],           pitchTimer(a[0], req_.pitch), s8(a[2]), a[3], level * 16, a[5],
                    (a[3] & 1) != 0};
        }
        break;
      }
      case opNoiseSet:
        // 0xFF means keep for these two operands only; in the two steps below it is simply -1.
        if (a[0] != 0xFF) noise_.shortMode = (a[0] & 0x80) != 0;
        if (a[1] != 0xFF) noise_.period = a[1];
        noise_.step = s8(a[2]);
        noise_.volStep = s8(a[3]);
        break;
      case opTriStep:
        tri_.step = s8(a[0]);
        break;
      case opPulseStep:
        pulse_.step = s8(a[0]);
        pulse_.volStep = a[1];
        break;
      case opNoiseVol:
        // The length is not touched, so this changes a sounding voice but cannot restart one that
        // has run out.
        noise_.vol16 = VoiceLevel(a[0], s_) * 16;
        noise_.volStep = s8(a[1]);
        break;
      case opPulseVol:
        pulse_.vol16 = VoiceLevel(a[0], s_) * 16;
        pulse_.volStep = a[1];
        break;
      default:
        break;
    }
  }

  void startPulse(int len, int timer, int step, int duty, int level, int decrement) {
    // The low control bits are 0, so a tone record has no wobble, and its decrement is subtracted
    // as an unsigned amount.
    pulse_ = {len, timer, step, (duty << 6) | 0x30, level * 16, decrement, false};
  }
  void startTriangle(int len, int timer, int step) { tri_ = {len, timer, step}; }

  FrameRegs regs(int frame) const {
    FrameRegs r;
    if (pulse_.len > 0) {
      r.pulseVol = pulse_.vol16 >> 4;
      r.pulseDuty = pulse_.control >> 6;
      int wobble = 0;
      switch ((pulse_.control >> 1) & 3) {
        case 1:
          wobble = (frame & 2) ? 3 : 0;
          break;
        case 2:
          wobble = (frame & 2) ? 12 : 0;
          break;
        case 3:
          wobble = (frame & 1) ? 0x16 : 0;
          break;
      }
      // The wobble changes the low byte without a carry into the high bits: timer 0x1FE plus 3
      // gives 0x101, not 0x201.
      r.pulseTimer = (pulse_.timer & 0x700) | ((pulse_.timer + wobble) & 0xFF);
    }
    if (tri_.len > 0) {
      r.triOn = true;
      r.triTimer = tri_.timer;
    }
    if (noise_.len > 0) {
      r.noiseVol = noise_.vol16 >> 4;
      r.noisePeriod = noise_.period >> 4;
      r.noiseShort = noise_.shortMode;
    }
    return r;
  }

  // One frame later: lengths count down, steps are added.
  void advance() {
    if (pulse_.len > 0) {
      pulse_.len--;
      pulse_.timer = clampi(pulse_.timer + pulse_.step, 8, 0x7FF);
      // A signed step of 0xF0 adds -16, one level down per frame; unsigned, the same byte would
      // subtract 240.
      int dv = pulse_.signedStep ? s8(static_cast<uint8_t>(pulse_.volStep)) : -pulse_.volStep;
      pulse_.vol16 = clampi(pulse_.vol16 + dv, 0, 255);
    }
    if (tri_.len > 0) {
      tri_.len--;
      tri_.timer = clampi(tri_.timer + tri_.step, 8, 0x7FF);
    }
    if (noise_.len > 0) {
      noise_.len--;
      noise_.period = clampi(noise_.period + noise_.step, 0, 255);
      noise_.vol16 = clampi(noise_.vol16 + noise_.volStep, 0, 255);
    }
  }

  // Only lengths count: a voice that has faded to volume 0 stays busy until its length is used up.
  bool busy() const { return pulse_.len > 0 || tri_.len > 0 || noise_.len > 0; }
  int scriptLevel() const { return s_; }

 private:
  Request req_;
  int s_;
  Pulse pulse_;
  Triangle tri_;
  Noise noise_;
};

}  // namespace

int ScriptOperands(uint8_t op) {
  if (op <= 0x7F) return 0;
  switch (op) {
    case opTriangle:
      return 3;
    case opNoise:
      return 6;
    case opPulse:
      return 6;
    case opNoiseSet:
      return 4;
    case opTriStep:
      return 1;
    case opPulseStep:
      return 2;
    case opNoiseVol:
      return 2;
    case opPulseVol:
      return 2;
    default:
      return -1;
  }
}

Result<std::vector<ScriptItem>> ParseScript(std::span<const uint8_t> script) {
  std::vector<ScriptItem> items;
  size_t pos = 0;
  while (pos < script.size()) {
    uint8_t op = script[pos];
    int n = ScriptOperands(op);
    if (n < 0) return Errorf("unknown script item 0x%02X at offset %d", op, static_cast<int>(pos));
    // Checked before the operands are copied, so the iterators below stay inside the script; the 1
    // is the opcode byte.
    if (pos + 1 + static_cast<size_t>(n) > script.size()) {
      return Errorf("script item 0x%02X at offset %d is cut short", op, static_cast<int>(pos));
    }
    items.push_back(
        {static_cast<int>(pos), op, Bytes(script.begin() + pos + 1, script.begin() + pos + 1 + n)});
    pos += 1 + n;
    // Zero bytes among the operands were consumed with their item, so only a zero in opcode
    // position ends the script.
    if (op == opEnd) {
      if (pos != script.size()) {
        return Errorf("%d bytes after the end of the script",
                      static_cast<int>(script.size() - pos));
      }
      return items;
    }
  }
  return Errorf("script has no end");
}

Status CheckPatch(const patch& p) {
  Result<std::vector<ScriptItem>> items = ParseScript(p.script);
  if (!items.ok()) return items.error();
  if (p.script.size() < 8 || p.script.size() > 81) {
    return Errorf("script of %d bytes; scripts take 8 to 81", static_cast<int>(p.script.size()));
  }
  bool waits =
      std::any_of(items->begin(), items->end(), [](const ScriptItem& i) { return i.isWait(); });
  if (p.mode == kModeAtOnce && waits) return Errorf("mode 0xC0 script has a wait");
  if (p.mode == kModeRunning && !waits) return Errorf("mode 0x80 script has no wait");
  if (p.mode != kModeAtOnce && p.mode != kModeRunning) return Errorf("bad mode 0x%02X", p.mode);
  return Ok();
}

// Volumes 1 to 3 share index 0 with volume 0 and are therefore silent.
int ScriptLevel(int gameVolume) { return kCurve[clampi(gameVolume, 0, 63) >> 2]; }

// Multiplies by shift and add over the low four operand bits, then adds back the last bit shifted
// out as rounding. For 8 and 15 the sum is 15 at bit 3, halved to 7 with 1 dropped, giving 8.
int VoiceLevel(int operand, int s) {
  int acc = 0, dropped = 0;
  for (int bit = 0; bit < 4; bit++) {
    if (operand & (1 << bit)) acc += s;
    dropped = acc & 1;
    acc >>= 1;
  }
  return std::min(acc + dropped, 15);
}

std::vector<FrameRegs> PlayScript(std::span<const uint8_t> script, Request req, int maxFrames) {
  std::vector<FrameRegs> out;
  Result<std::vector<ScriptItem>> items = ParseScript(script);
  if (!items.ok() || req.volume <= 0) return out;
  Engine eng(req);
  if (eng.scriptLevel() == 0) return out;
  size_t pc = 0;
  int wait = 0;
  bool ended = false;
  for (int f = 0; f < maxFrames; f++) {
    // Counting down before the run makes a wait of 3 read in frame 0 resume in frame 3.
    if (!ended && wait > 0) wait--;
    if (!ended && wait == 0) {
      wait = eng.run(*items, pc);
      ended = wait == 0;
    }
    // Voices may outlast the script, and a pending wait keeps silent frames coming.
    if (ended && !eng.busy()) break;
    // Settings are taken before the step, so frame 0 shows the starting values and a length of n
    // gives n frames.
    out.push_back(eng.regs(f));
    eng.advance();
  }
  return out;
}

std::vector<FrameRegs> PlayTone(const ToneRecord& rec, Request req) {
  std::vector<FrameRegs> out;
  int shape = (rec[3] >> 4) & 3;
  int voice = rec[3] >> 6;
  // The low four bits of the last byte are the volume: 63 * 12 >> 6 = 11. Shape 3 halves the
  // result before the cap at 11.
  int level = (std::min(req.volume, 63) * (rec[3] & 0x0F)) >> 6;
  if (shape == 3) level >>= 1;
  level = std::min(level, 11);
  if (level == 0 || rec[1] == 0) return out;
  int index = clampi(std::min(req.pitch, 39) + rec[0] - 32, 0, 71);
  int len = rec[1], step = s8(rec[2]);
  Engine eng(req);
  // The triangle has no volume setting, so below level 3 the note goes to the pulse voice instead,
  // with duty 2 and twelve notes lower.
  if (voice == 3 && level >= 3) {
    eng.startTriangle(len, sfxTimer(index), step);
  } else {
    int duty = voice;
    if (voice == 3) {
      duty = 2;
      index = std::max(index - 12, 0);
    }
    // Level 11 over 10 frames gives 176 * 26 >> 8 = 17 a frame, which uses up nearly all of the
    // 176. Shape 0 doubles this and shape 2 halves it.
    int d = ((level * 16) * decayFactor(len)) >> 8;
    if (shape == 0) d = std::min(d * 2, 255);
    if (shape == 2) d >>= 1;
    if (shape == 1 || shape == 3) d = std::max(d, 1);
    eng.startPulse(len, sfxTimer(index), step, duty, level, d);
  }
  for (int f = 0; eng.busy(); f++) {
    out.push_back(eng.regs(f));
    eng.advance();
  }
  return out;
}

// Looks at the starting items alone, so a voice counts even if its length or volume is 0; a script
// that does not parse reports no voices.
Voices ScriptVoices(std::span<const uint8_t> script) {
  Voices v;
  Result<std::vector<ScriptItem>> items = ParseScript(script);
  if (!items.ok()) return v;
  for (const ScriptItem& it : *items) {
    v.pulse |= it.op == opPulse;
    v.triangle |= it.op == opTriangle;
    v.noise |= it.op == opNoise;
  }
  return v;
}

int AudibleFrames(const std::vector<FrameRegs>& frames) {
  int last = 0;
  for (size_t f = 0; f < frames.size(); f++) {
    const FrameRegs& r = frames[f];
    // Silent gaps before the last audible frame are included in the count.
    if (r.pulseVol > 0 || r.triOn || r.noiseVol > 0) last = static_cast<int>(f) + 1;
  }
  return last;
}

}  // namespace polycart::sfx
