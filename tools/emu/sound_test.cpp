// The sound engine and the music player on the emulator, judged by the
// console's own audio output (the core's audio callback): tone records,
// scripts and DPCM samples sound at their pitch for their length, game
// channels take voices by priority, volume 0 stops a channel's sounds, a
// part load stops the effects but not the music, music rows follow the row
// length as the model VM's music does and its marks reach variable 0xF4;
// the cost of the NMI's sound update. The runtime is assembled from src/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "awbase/awbase.h"
#include "awvm/source.h"
#include "awvm/vm.h"
#include "emu.h"
#include "emutest.h"
#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "nesconvert/music.h"
#include "nesruntime/nesruntime.h"
#include "result/file.h"
#include "sfx/script.h"
#include "sfx/sfx.h"
#include "testrom.h"
#include "testrun.h"

namespace polycart::emu {
namespace {

constexpr int kIdlePass = 59;  // IDLE_PASS of frame.s (asserted there)

// Bytecode as the game encodes it; every program starts with the gate of
// the interpreter tests (thread 0 yields until variable 0xF0 is set).
constexpr uint8_t kGate[] = {0x0A, 0x01, 0xF0, 0x00, 0x00, 0x0A, 0x06, 0x07, 0x00, 0x00};
struct Code {
  Bytes b;
  Code() : b(std::begin(kGate), std::end(kGate)) {}
  Code& u8(int v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Code& u16(int v) { return u8(v >> 8).u8(v); }
  Code& yield() { return u8(0x06); }
  Code& sound(int res, int pitch, int vol, int ch) {
    return u8(0x18).u16(res).u8(pitch).u8(vol).u8(ch);
  }
  Code& music(int res, int delay, int pos) { return u8(0x1A).u16(res).u16(delay).u8(pos); }
  Code& load(int v) { return u8(0x19).u16(v); }
  // Ends the program: thread 0 yields forever (frame_end runs every frame).
  Code& idle() {
    int at = static_cast<int>(b.size());
    return yield().u8(0x07).u16(at);
  }
};

// A music module in the game's format. Cells are (note1, note2) words.
struct Module {
  Bytes m;
  Module(int delay, const std::vector<int>& orders, int patterns) : m(192 + 1024 * patterns, 0) {
    put(0, delay);
    for (int i = 0; i < 15; ++i) {
      put(2 + 4 * i, 0x50);  // instrument i + 1: a sample, volume 63
      put(4 + 4 * i, 63);
    }
    put(62, static_cast<int>(orders.size()));
    for (size_t i = 0; i < orders.size(); ++i) m[64 + i] = static_cast<uint8_t>(orders[i]);
  }
  void put(size_t at, int w) {
    m[at] = static_cast<uint8_t>(w >> 8);
    m[at + 1] = static_cast<uint8_t>(w);
  }
  void cell(int p, int row, int ch, int note1, int note2) {
    size_t at = 192 + 1024 * static_cast<size_t>(p) + 16 * static_cast<size_t>(row) +
                4 * static_cast<size_t>(ch);
    put(at, note1);
    put(at + 2, note2);
  }
  void note(int p, int row, int ch, int note1, int vol = 63) {
    int effect = vol < 63 ? 0x600 | (63 - vol) : 0;
    cell(p, row, ch, note1, 0x1000 | effect);
  }
  void mark(int p, int row, int ch, int value) { cell(p, row, ch, 0xFFFD, value); }
  void off(int p, int row, int ch) { cell(p, row, ch, 0xFFFE, 0); }
};

// Frequencies the APU makes of a timer value (console time).
double pulseHz(int timer) { return 1789773.0 / (16.0 * (timer + 1)); }
double triangleHz(int timer) { return 1789773.0 / (32.0 * (timer + 1)); }

// Audio analysis, by console frames: the core delivers 800 samples a
// frame (kAudioRate / 60), one frame being 1 / kFrameRate seconds.
struct Track {
  std::vector<double> x;  // left channel
  explicit Track(const Audio& a, size_t fromSample = 0) {
    for (size_t i = 2 * fromSample; i + 1 < a.size(); i += 2) x.push_back(a[i]);
  }
  int frames() const { return static_cast<int>(x.size() / 800); }
  // Level of frame f: root mean square around the frame's straight-line
  // trend (the output's high-pass filter lets a stopped voice's level drift
  // back to 0 over many frames; that drift is not sound).
  double rms(int f) const {
    if (f < 0 || f >= frames()) return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int i = 0; i < 800; ++i) {
      double y = x[800 * f + i];
      sx += i, sy += y, sxx += double(i) * i, sxy += i * y;
    }
    double slope = (800 * sxy - sx * sy) / (800 * sxx - sx * sx), icpt = (sy - slope * sx) / 800,
           s = 0;
    for (int i = 0; i < 800; ++i) {
      double d = x[800 * f + i] - (icpt + slope * i);
      s += d * d;
    }
    return std::sqrt(s / 800);
  }
  // Pitch over frames [f, f + n), in console Hz: rising crossings of the
  // local mean, from the first to the last (interpolated between samples).
  // A crossing counts once the signal has been a quarter of its RMS below
  // the mean since the last one: the steps of the triangle's output and the
  // filter's ringing can touch the mean twice in a period.
  double hz(int f, int n) const {
    double m = 0, a = 0;
    f = std::max(f, 0);
    n = std::min(n, frames() - f);
    if (n <= 0) return 0;
    for (int i = 0; i < 800 * n; ++i) m += x[800 * f + i];
    m /= 800 * n;
    for (int i = 0; i < 800 * n; ++i) a += (x[800 * f + i] - m) * (x[800 * f + i] - m);
    double low = m - std::sqrt(a / (800 * n)) / 4;
    double first = -1, last = -1;
    int count = 0;
    bool armed = false;
    for (int i = 800 * f + 1; i < 800 * (f + n); ++i) {
      if (x[i] < low) armed = true;
      if (armed && x[i - 1] < m && x[i] >= m) {
        double at = i - 1 + (m - x[i - 1]) / (x[i] - x[i - 1]);
        if (first < 0) first = at;
        last = at;
        ++count;
        armed = false;
      }
    }
    if (count < 2) return 0;
    return (count - 1) / (last - first) * 800 * kFrameRate;
  }
  // First and last frame louder than the level, from frame f on.
  std::pair<int, int> span(double level, int f = 0) const {
    int first = -1, last = -1;
    for (int k = f; k < frames(); ++k) {
      if (rms(k) > level) {
        if (first < 0) first = k;
        last = k;
      }
    }
    return {first, last};
  }
};

constexpr double kLoud = 150;  // rms of a sounding voice at level 4 or more, well above silence

// The test ROM's banks.
constexpr int kCodeBank = 6, kMusicBank = 9, kDpcmBank = 10, kMusic2Bank = 11;
constexpr int kPart2Bank = 12;  // part 2: thread 0 yields forever
// Directory offsets: the colour block takes 0x1000-0x12D3.
constexpr int kSoundTable = 0x1400, kDpcmTable = 0x1700, kMusicTable = 0x1780, kScripts = 0x1800;

// Cycles the NMI took from the main loop in each frame, sorted, from the
// idle passes of each frame and those of a frame without sound. A frame
// that ends between the two increments of the 16-bit pass counter reads
// 256 passes short and the next 256 over: such pairs are put right.
std::vector<int> cyclesOf(std::vector<int> idle, int base) {
  for (size_t i = 0; i + 1 < idle.size(); ++i) {
    if (base - idle[i] > 200 && idle[i + 1] - base > 200) idle[i] += 256, idle[i + 1] -= 256;
  }
  std::vector<int> cost;
  for (int v : idle) cost.push_back((base - v) * kIdlePass);
  std::sort(cost.begin(), cost.end());
  return cost;
}

class SoundTest : public GatedTest {
 protected:
  // Sound table entries: tone records, scripts (placed in the directory),
  // DPCM entries; music streams by resource.
  void tone(int res, const sfx::ToneRecord& r) {
    sounds_.push_back({static_cast<uint8_t>(res), r[0], r[1], r[2], r[3]});
  }
  void script(int res, uint8_t mode, const Bytes& s) {
    int addr = 0xA000 + kScripts + static_cast<int>(scriptBytes_.size());
    scriptBytes_.insert(scriptBytes_.end(), s.begin(), s.end());
    sounds_.push_back({static_cast<uint8_t>(res), 0x00, mode, static_cast<uint8_t>(addr),
                       static_cast<uint8_t>(addr >> 8)});
  }
  void dpcm(int res, int addr64, int len16, int flags, int rate) {
    dpcm_.push_back({static_cast<uint8_t>(res), kDpcmBank, static_cast<uint8_t>(addr64),
                     static_cast<uint8_t>(len16), static_cast<uint8_t>((flags & 0xF0) | rate)});
  }

  // Boots the program as part 1 (part 2 present too) with the tables.
  void boot(const Code& code) {
    std::array<uint8_t, 16> skips;
    skips.fill(0xFF);
    std::array<uint8_t, 8> rec = {kCodeBank, 8, 0, 5, 0x00, 0xB0, 0xF0, 0xAF}, rec2 = rec;
    rec2[0] = kPart2Bank;
    Bytes d = DirectoryBank(1, {{1, rec}, {2, rec2}}, skips);
    d[0xFF0] = 0xFF;  // no bitmaps
    auto put16 = [&](size_t at, int v) {
      d[at] = static_cast<uint8_t>(v), d[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    size_t at = kSoundTable;
    for (const auto& e : sounds_) {
      std::copy(e.begin(), e.end(), d.begin() + at);
      at += 5;
    }
    d[at] = 0xFF;
    ASSERT_LE(kSoundTable + 5 * sounds_.size() + 1, static_cast<size_t>(kDpcmTable));
    ASSERT_LE(kScripts + scriptBytes_.size(), kBank);
    std::copy(scriptBytes_.begin(), scriptBytes_.end(), d.begin() + kScripts);
    at = kDpcmTable;
    for (const auto& e : dpcm_) {
      std::copy(e.begin(), e.end(), d.begin() + at);
      at += 5;
    }
    d[at] = 0xFF;
    at = kMusicTable;
    std::map<int, Bytes> banks;
    int bank = kMusicBank;
    for (const auto& [res, stream] : music_) {
      put16(at, res);
      d[at + 2] = static_cast<uint8_t>(bank);
      at += 3;
      Bytes b = stream;
      b.resize(kBank, 0);
      banks[bank] = b;
      bank = kMusic2Bank;
    }
    d[at] = d[at + 1] = 0xFF;
    put16(12, 0xA000 + kMusicTable);
    put16(0x90, 0xA000 + kSoundTable);
    put16(0xA2, 0xA000 + kDpcmTable);
    Bytes c0 = code.b;
    c0.resize(kBank, 0x11);
    banks[kCodeBank] = c0;
    banks[kCodeBank + 1] = Bytes(kBank, 0x11);
    banks[8] = Bytes(kBank, 0);
    banks[kPart2Bank] = Bytes(kBank, 0x11);
    banks[kPart2Bank + 1] = Bytes(kBank, 0x11);
    banks[kPart2Bank][0] = 0x06;  // yield, jump to 0
    banks[kPart2Bank][1] = 0x07;
    banks[kPart2Bank][2] = 0x00;
    banks[kPart2Bank][3] = 0x00;
    if (!dpcmBank_.empty()) banks[kDpcmBank] = dpcmBank_;
    Result<Bytes> rom = TestRom(build().rt, d, banks);
    ASSERT_TRUE(rom.ok()) << rom.error().message();
    start(*rom);
    if (HasFatalFailure()) return;
    openGate();
  }
  // Lets the interpreter run freely.
  void release() { stopAt(0); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) emu_->RunFrame(0);
  }
  size_t samples() const { return emu_->audio().size() / 2; }
  // Boots the program and returns the sound from there through game frame
  // 1 and n NES frames more; empty after a failure (check HasFatalFailure()).
  Track play(const Code& code, int n) {
    boot(code);
    if (HasFatalFailure()) return Track(Audio());
    size_t from = samples();
    [&] { ASSERT_TRUE(runTo(1)); }();
    if (HasFatalFailure()) return Track(Audio());
    frames(n);
    return Track(emu_->audio(), from);
  }
  // With POLYCART_WAVS=DIR, the audio so far into DIR/name.wav.
  void dump(const std::string& name) {
    if (const char* d = std::getenv("POLYCART_WAVS"); d != nullptr) {
      EXPECT_TRUE(WriteWav(std::string(d) + "/" + name + ".wav", emu_->audio()).ok());
    }
  }

  std::vector<std::array<uint8_t, 5>> sounds_, dpcm_;
  Bytes scriptBytes_, dpcmBank_;
  std::map<int, Bytes> music_;
};

int timerOf(int index) { return sfx::sfxTimer(std::clamp(index, 0, 71)); }

// Tone records on the pulse and the triangle, and a quiet triangle record
// that plays as a pulse an octave lower: each at its pitch, for its length
// (the engine model's audible frames), the game pitch shifting the note.
TEST_F(SoundTest, ToneRecordsSoundAtTheirPitchForTheirLength) {
  struct Case {
    const char* name;
    sfx::ToneRecord rec;
    int pitch, volume;
    bool triangle;
    int index;  // note index of the timer table
  };
  std::vector<Case> cases = {
      {"pulse duty 2", {40, 20, 0, 0x80 | 0x20 | 15}, 20, 63, false, 28},
      {"pulse, pitch 30", {40, 20, 0, 0x80 | 0x20 | 15}, 30, 63, false, 38},
      {"triangle", {30, 24, 0, 0xC0 | 0x10 | 15}, 20, 63, true, 18},
      {"quiet triangle: pulse an octave down",
       {50, 24, 0, 0xC0 | 0x20 | 15},
       20,
       10,
       false,
       38 - 12},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sounds_.clear();
    tone(1, k.rec);
    Code c;
    c.sound(1, k.pitch, k.volume, 0).idle();
    Track t = play(c, 60);
    if (HasFatalFailure()) return;
    double level = k.volume < 16 ? 40 : kLoud;
    auto [first, last] = t.span(level);
    ASSERT_GE(first, 0) << "silent";
    int want = sfx::AudibleFrames(sfx::PlayTone(k.rec, {k.volume, k.pitch}));
    EXPECT_NEAR(last - first + 1, want, 1) << "frames sounding";
    double hz = t.hz(first + 2, want - 4);
    double expect = k.triangle ? triangleHz(timerOf(k.index)) : pulseHz(timerOf(k.index));
    EXPECT_NEAR(hz / expect, 1.0, 0.02) << hz << " Hz for " << expect;
    EXPECT_EQ(peek16("snd_reqs"), 1);
    EXPECT_EQ(peek16("snd_taken"), 1);
  }
}

// A script with a wait: the triangle first, silence, then a pulse that
// starts after the wait; voices, waits and lengths as the engine model
// plays the script; pitch bytes follow the game pitch.
TEST_F(SoundTest, ScriptsPlayTheirItemsFrameByFrame) {
  // Triangle pitch byte 0x30 for 12 frames; wait 18; pulse 0x3C for 14
  // frames, duty 2, volume 15, no decrement.
  Bytes s = {0x80, 0x30, 12, 0x00, 18, 0x82, 0x3C, 14, 0x00, 0xB0, 0x0F, 0x00, 0x00};
  script(2, sfx::kModeRunning, s);
  Code c;
  c.sound(2, 20, 63, 1).idle();
  Track t = play(c, 60);
  if (HasFatalFailure()) return;
  auto [first, last] = t.span(kLoud);
  ASSERT_GE(first, 0) << "silent";
  std::vector<sfx::FrameRegs> model = sfx::PlayScript(s, {63, 20});
  ASSERT_EQ(model.size(), 32u);
  EXPECT_NEAR(last - first + 1, sfx::AudibleFrames(model), 1);
  // Triangle frames 0-11, silence 12-17, pulse 18-31 (from the first).
  EXPECT_NEAR(t.hz(first + 2, 8) / triangleHz(model[0].triTimer), 1.0, 0.02);
  for (int f = 13; f <= 16; ++f)
    EXPECT_LT(t.rms(first + f), kLoud) << "frame " << f << " of the wait";
  EXPECT_GT(t.rms(first + 19), kLoud);
  EXPECT_NEAR(t.hz(first + 20, 10) / pulseHz(model[20].pulseTimer), 1.0, 0.02);
  EXPECT_EQ(model[0].triTimer, timerOf(20 + 0x30 - 32));
  EXPECT_EQ(model[20].pulseTimer, timerOf(20 + 0x3C - 32));
}

// A DPCM sample at its rate, shifted by the game pitch, for its length;
// below volume 4 a sample-only sound falls back to its synthesised record.
TEST_F(SoundTest, DpcmSamplesPlayAtTheShiftedRate) {
  // 16 x 100 + 1 bytes: two bytes of ones, two of zeros: a triangle-like
  // wave of 32 bits.
  dpcmBank_.assign(kBank, 0x55);
  for (int i = 0; i < 1601; ++i) dpcmBank_[i] = (i & 2) ? 0x00 : 0xFF;
  dpcm(3, 0, 100, 0x80, 12);
  tone(3, {40, 20, 0, 0x80 | 0x20 | 15});
  const double period[16] = {428, 380, 340, 320, 286, 254, 226, 214,
                             190, 160, 142, 128, 106, 84,  72,  54};
  struct Case {
    int pitch, volume, rate;  // rate -1: the synthesised record plays
  };
  for (const Case& k :
       std::vector<Case>{{20, 63, 12}, {30, 63, 14}, {14, 63, 11}, {5, 63, 10}, {20, 3, -1}}) {
    SCOPED_TRACE("pitch " + std::to_string(k.pitch) + " volume " + std::to_string(k.volume));
    Code c;
    c.sound(3, k.pitch, k.volume, 2).idle();
    Track t = play(c, 90);
    if (HasFatalFailure()) return;
    auto [first, last] = t.span(k.rate < 0 ? 20 : kLoud);
    if (k.volume < 4) {
      // Not the sample; the record's level (3 x 15) >> 6 is 0: silence.
      EXPECT_LT(first, 0) << "the sample played at volume " << k.volume;
      EXPECT_EQ(peek16("snd_taken"), 0);
      continue;
    }
    ASSERT_GE(first, 0) << "silent";
    if (k.rate < 0) {
      int want =
          sfx::AudibleFrames(sfx::PlayTone({40, 20, 0, 0x80 | 0x20 | 15}, {k.volume, k.pitch}));
      EXPECT_NEAR(last - first + 1, want, 1);
      EXPECT_NEAR(t.hz(first + 2, want - 4) / pulseHz(timerOf(k.pitch + 8)), 1.0, 0.02);
      continue;
    }
    double bitRate = 1789772.7272727273 / period[k.rate];
    double frames = 1601 * 8 / bitRate * kFrameRate;
    EXPECT_NEAR(last - first + 1, frames, 1.5) << "frames sounding";
    EXPECT_NEAR(t.hz(first + 2, static_cast<int>(frames) - 4) / (bitRate / 32), 1.0, 0.02);
    dump("dpcm_" + std::to_string(k.pitch));
  }
  // Flags 0x40: the sample and the record at half the volume (63 -> 31:
  // level (31 x 15) >> 6 = 7).
  dpcm_.clear();
  dpcm(3, 0, 100, 0x40, 12);
  Code c;
  c.sound(3, 20, 63, 2).idle();
  boot(c);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(runTo(1));
  EXPECT_GT(peek("v_len"), 10) << "the record's pulse";
  EXPECT_LE(peek("p_vol"), 7 * 16);
  EXPECT_GT(peek("p_vol"), 5 * 16);
  EXPECT_EQ(peek("v_ch", 3), 2) << "the DMC's channel";
}

// The joypad while a DPCM sample plays: its fetches can clock the pad's
// shift register once more during a read, so the NMI reads until two reads
// agree; with none playing it reads once. Every frame's buttons, a new
// combination each frame, reach pad either way.
TEST_F(SoundTest, TheJoypadReadsTrueWhileASamplePlays) {
  // 4081 bytes at the highest rate (54 cycles a bit): a fetch every 432
  // cycles for about 60 frames, asked for again every 40 game frames.
  dpcmBank_.assign(kBank, 0x55);
  dpcm(3, 0, 255, 0x80, 15);
  tone(3, {40, 20, 0, 0x80 | 0x20 | 15});
  Code c;
  int loop = static_cast<int>(c.b.size());
  c.sound(3, 20, 63, 2);
  for (int i = 0; i < 40; ++i) c.yield();
  c.u8(0x07).u16(loop);
  boot(c);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(runTo(1));
  release();
  const std::pair<uint16_t, int> keys[8] = {{kA, 0x80},     {kB, 0x40},    {kSelect, 0x20},
                                            {kStart, 0x10}, {kUp, 0x08},   {kDown, 0x04},
                                            {kLeft, 0x02},  {kRight, 0x01}};
  auto readsTrue = [&](int n, const char* when) {
    for (int f = 0; f < n; ++f) {
      int combo = (f * 37 + 11) & 0xFF;
      uint16_t buttons = 0;
      for (int k = 0; k < 8; ++k) {
        if (combo & keys[k].second) buttons |= keys[k].first;
      }
      if ((combo & 0x0C) == 0x0C) combo &= ~0x04, buttons &= ~kDown;   // the core drops
      if ((combo & 0x03) == 0x03) combo &= ~0x01, buttons &= ~kRight;  // opposite pairs
      emu_->RunFrame(buttons);
      ASSERT_EQ(peek("pad"), combo) << when << ", frame " << f;
    }
  };
  size_t from = samples();
  readsTrue(300, "samples playing");
  if (HasFatalFailure()) return;
  Track t(emu_->audio(), from);
  auto [first, last] = t.span(kLoud);
  ASSERT_EQ(first, 0) << "no sample played";
  ASSERT_EQ(last, t.frames() - 1) << "the samples ended";
  stopAt(peek16("gframe") + 1);  // the program held: the last sample ends
  frames(120);
  readsTrue(60, "no sample");
}

// Priorities between game channels: a quieter tone of another channel
// leaves the pulse to the louder one; the same channel, or a sound as loud,
// takes it over. A running script of another channel that is louder keeps
// running; volume 0 stops only what its own channel started.
TEST_F(SoundTest, ChannelsTakeVoicesByPriorityAndVolumeZeroStopsThem) {
  sfx::ToneRecord high = {50, 28, 0, 0x80 | 0x20 | 15}, low = {38, 28, 0, 0x80 | 0x20 | 15};
  tone(4, high);
  tone(5, low);
  tone(6, {30, 28, 0, 0xC0 | 0x10 | 15});  // triangle
  Code c;
  c.sound(4, 20, 63, 0).yield();     // frame 1: channel 0, level 11
  c.sound(5, 20, 32, 1).yield();     // frame 2: channel 1, level 7: ignored
  c.sound(5, 20, 63, 1).yield();     // frame 3: channel 1, level 11: takes it
  c.sound(4, 20, 20, 1).yield();     // frame 4: channel 1 again, level 4: its own
  c.sound(6, 20, 63, 2).yield();     // frame 5: triangle on channel 2
  c.sound(6, 20, 0, 3).yield();      // frame 6: volume 0 on channel 3: nothing
  c.sound(6, 20, 0, 2).yield();      // frame 7: volume 0 on channel 2: the triangle stops
  c.sound(0x104, 20, 63, 0).idle();  // frame 8: above 255 (its low byte names 4): ignored
  boot(c);
  if (HasFatalFailure()) return;
  auto step = [&](int frame, int hold) {
    size_t from = samples();
    EXPECT_TRUE(runTo(frame));
    frames(hold);
    return Track(emu_->audio(), from);
  };
  double hiHz = pulseHz(timerOf(20 + 50 - 32)), loHz = pulseHz(timerOf(20 + 38 - 32));
  Track t1 = step(1, 5);
  EXPECT_NEAR(t1.hz(2, 4) / hiHz, 1.0, 0.02) << "channel 0's tone";
  Track t2 = step(2, 5);
  EXPECT_NEAR(t2.hz(1, 5) / hiHz, 1.0, 0.02) << "channel 1's quieter tone is ignored";
  Track t3 = step(3, 5);
  EXPECT_NEAR(t3.hz(2, 4) / loHz, 1.0, 0.02) << "as loud: channel 1 takes the pulse";
  Track t4 = step(4, 5);
  EXPECT_NEAR(t4.hz(2, 4) / hiHz, 1.0, 0.02) << "channel 1 replaces its own sound";
  EXPECT_EQ(peek16("snd_taken"), 3);
  // Let the pulse end, then the triangle.
  frames(30);
  Track t5 = step(5, 6);
  EXPECT_GT(t5.rms(3), kLoud);
  Track t6 = step(6, 6);
  EXPECT_GT(t6.rms(4), kLoud) << "volume 0 on another channel leaves the triangle";
  Track t7 = step(7, 6);
  EXPECT_LT(t7.rms(4), 20) << "volume 0 on its channel stops it";
  Track t8 = step(8, 6);
  EXPECT_LT(t8.rms(4), 20) << "resource 0x104 is not resource 4";
  dump("priorities");
  EXPECT_EQ(peek16("snd_reqs"), 8);
  EXPECT_EQ(peek16("snd_taken"), 6) << "three tones, the triangle, the two volume-0 requests";
  EXPECT_EQ(peek("snd_log", 4 * 3 + 3), 0x80) << "the log marks the resource above 255, not taken";
}

// Scripts: a running script of a louder other channel is not replaced by
// a quieter one; an at-once script plays beside it.
TEST_F(SoundTest, RunningScriptsKeepPriority) {
  // Long triangle with waits (volume curve 15 at game volume 63).
  script(7, sfx::kModeRunning, {0x80, 0x30, 40, 0x00, 30, 0x80, 0x30, 40, 0x00, 0x00});
  // A pulse after a wait, on channel 1.
  script(8, sfx::kModeRunning, {0x01, 0x82, 0x3C, 30, 0x00, 0xB0, 0x0F, 0x00, 0x00});
  // At once: a pulse.
  script(9, sfx::kModeAtOnce, {0x82, 0x44, 30, 0x00, 0xB0, 0x0F, 0x00, 0x00});
  Code c;
  c.sound(7, 20, 63, 0).yield();
  c.sound(8, 20, 30, 1).yield();  // quieter: dropped
  c.sound(9, 20, 30, 1).idle();   // at once: plays
  boot(c);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(runTo(1));
  frames(2);
  EXPECT_EQ(peek("scr_on"), 1);
  EXPECT_EQ(peek("scr_ch"), 0);
  ASSERT_TRUE(runTo(2));
  frames(4);
  EXPECT_EQ(peek("scr_ch"), 0) << "the louder script runs on";
  EXPECT_EQ(peek("v_len"), 0) << "the dropped script's pulse never starts";
  size_t from = samples();
  ASSERT_TRUE(runTo(3));
  frames(10);
  EXPECT_GT(peek("v_len"), 0) << "the at-once script's pulse";
  EXPECT_EQ(peek("scr_ch"), 0);
  Track t(emu_->audio(), from);
  EXPECT_GT(t.rms(5), kLoud);
  EXPECT_EQ(peek16("snd_taken"), 2);
}

// The voices as the engine holds them after a frame's update, as the APU
// settings of the next frame (the engine model's FrameRegs).
sfx::FrameRegs voices(const uint8_t* ram, const std::map<std::string, int>& at, int f) {
  auto r = [&](const char* n, int i = 0) { return ram[at.at(n) + i]; };
  sfx::FrameRegs g;
  if (r("v_len", 0) > 0) {
    g.pulseVol = r("p_vol") >> 4;
    g.pulseDuty = r("p_ctrl") >> 6;
    int timer = r("v_tlo", 0) | r("v_thi", 0) << 8, wobble = 0;
    switch ((r("p_ctrl") >> 1) & 3) {
      case 1:
        wobble = (f & 2) ? 3 : 0;
        break;
      case 2:
        wobble = (f & 2) ? 12 : 0;
        break;
      case 3:
        wobble = (f & 1) ? 0x16 : 0;
        break;
    }
    g.pulseTimer = (timer & 0x700) | ((timer + wobble) & 0xFF);
  }
  if (r("v_len", 1) > 0) {
    g.triOn = true;
    g.triTimer = r("v_tlo", 1) | r("v_thi", 1) << 8;
  }
  if (r("v_len", 2) > 0) {
    g.noiseVol = r("n_vol") >> 4;
    g.noisePeriod = r("n_per") >> 4;
    g.noiseShort = r("n_mode") != 0;
  }
  return g;
}

bool same(const sfx::FrameRegs& a, const sfx::FrameRegs& b) {
  return a.pulseVol == b.pulseVol &&
         (a.pulseVol == 0 || (a.pulseDuty == b.pulseDuty && a.pulseTimer == b.pulseTimer)) &&
         a.triOn == b.triOn && (!a.triOn || a.triTimer == b.triTimer) && a.noiseVol == b.noiseVol &&
         (a.noiseVol == 0 || (a.noisePeriod == b.noisePeriod && a.noiseShort == b.noiseShort));
}

std::string text(const sfx::FrameRegs& g) {
  char b[96];
  std::snprintf(b, sizeof b, "pulse %d/%d/%d tri %d/%d noise %d/%d/%d", g.pulseVol, g.pulseDuty,
                g.pulseTimer, g.triOn, g.triTimer, g.noiseVol, g.noisePeriod, g.noiseShort);
  return b;
}

// Every script of the patch table and a set of tone records, at two game
// pitches and volumes: the engine's voices follow the engine model (the
// one the scripts are tuned with) frame by frame, to the end.
TEST_F(SoundTest, VoicesFollowTheEngineModelFrameByFrame) {
  struct Sound {
    int res;
    bool isScript;
    Bytes script;
    sfx::ToneRecord rec;
  };
  std::vector<Sound> all;
  int res = 1;
  for (const auto& [key, p] : sfx::Patches()) {
    script(res, p.mode, p.script);
    all.push_back({res++, true, p.script, {}});
    (void)key;
  }
  for (int voice = 0; voice < 4; ++voice) {
    for (int shape = 0; shape < 4; ++shape) {
      sfx::ToneRecord rec = {static_cast<uint8_t>(20 + 11 * shape + 7 * voice),
                             static_cast<uint8_t>(2 + 6 * shape + voice),
                             static_cast<uint8_t>(voice & 1 ? 0xF0 + 5 * shape : 3 * shape),
                             static_cast<uint8_t>(voice << 6 | shape << 4 | (15 - 2 * shape))};
      tone(res, rec);
      all.push_back({res++, false, {}, rec});
    }
  }
  ASSERT_LT(res, 255);
  struct Play {
    int pitch, volume;
  };
  const std::vector<Play> plays = {{20, 63}, {27, 30}};
  Code c;
  for (const Play& pl : plays)
    for (const Sound& k : all) c.sound(k.res, pl.pitch, pl.volume, 1).yield();
  c.idle();
  ASSERT_LT(c.b.size(), kBank);
  boot(c);
  if (HasFatalFailure()) return;
  int frame = 0, checked = 0;
  for (const Play& pl : plays) {
    for (const Sound& k : all) {
      SCOPED_TRACE("resource " + std::to_string(k.res) + " at pitch " + std::to_string(pl.pitch));
      std::vector<sfx::FrameRegs> model = k.isScript
                                              ? sfx::PlayScript(k.script, {pl.volume, pl.pitch})
                                              : sfx::PlayTone(k.rec, {pl.volume, pl.pitch});
      ++frame;
      int n = frame + base_;
      stopAt(n);
      std::vector<sfx::FrameRegs> got;
      for (int i = 0; i < 100 && peek16("gframe") != n; ++i) emu_->RunFrame(0);
      ASSERT_EQ(peek16("gframe"), n);
      // After the frame that ran the request the engine holds the voices of
      // the sound's frame 0 (the request came after that frame's update) or
      // already those of frame 1; the pulse's wobble counts frames from the
      // request (snd_clk - p_base).
      int lead = static_cast<uint8_t>(peek("snd_clk") - peek("cx_base"));
      ASSERT_LE(lead, 1);
      for (size_t i = 0; i < model.size() + 4; ++i) {
        got.push_back(voices(emu_->ram(), build().ram, static_cast<int>(i) + lead));
        emu_->RunFrame(0);
      }
      for (size_t f = 0; f < got.size(); ++f) {
        size_t m = f + lead;
        if (m < model.size()) {
          ASSERT_TRUE(same(got[f], model[m]))
              << "frame " << m << ": console " << text(got[f]) << ", model " << text(model[m]);
          ++checked;
        } else {
          EXPECT_TRUE(same(got[f], {})) << "still sounding at frame " << m << ": " << text(got[f]);
        }
      }
      for (int i = 0; i < 40 && peek("snd_active"); ++i) emu_->RunFrame(0);
      ASSERT_EQ(peek("snd_active"), 0) << "the engine went quiet";
    }
  }
  std::printf("%d frames of %zu sounds compared\n", checked, 2 * all.size());
}

// A two-pattern module: a note on each channel in turn, marks at known
// rows, a note off, the order list [0, 1, 0].
Module testModule(int delay) {
  Module m(delay, {0, 1, 0}, 2);
  m.note(0, 0, 0, 428);  // period 427: MMC5 pulse 1
  m.mark(0, 2, 3, 11);
  m.off(0, 10, 0);
  m.note(0, 12, 1, 320);  // MMC5 pulse 2
  m.off(0, 20, 1);
  m.note(0, 22, 2, 254);  // console pulse 1
  m.off(0, 30, 2);
  m.note(0, 32, 3, 190);  // console pulse 2
  m.mark(0, 40, 1, 12);
  m.off(0, 42, 3);
  m.mark(0, 63, 0, -5);
  m.mark(1, 0, 2, 21);
  m.note(1, 1, 0, 600);
  m.off(1, 9, 0);
  return m;
}

// Rows at the row length (11750 is exactly 6 frames a row), as the model
// VM's music counts them; notes on all four pulses at their periods; marks
// into variable 0xF4; the order list to its end.
TEST_F(SoundTest, MusicRowsFollowTheRowLengthAndMarksReachF4) {
  Module mod = testModule(11750);
  Result<Bytes> stream = nesconvert::ConvertMusic(mod.m);
  ASSERT_TRUE(stream.ok());
  ASSERT_EQ((*stream)[1] | ((*stream)[2] << 8), 1536);
  music_[0x30] = *stream;
  Code c;
  c.music(0x30, 0, 0).idle();
  boot(c);
  if (HasFatalFailure()) return;
  size_t from = samples();
  int start = emu_->frames();
  ASSERT_TRUE(runTo(1));
  release();
  awvm::Music model;
  model.Start(std::make_shared<const Bytes>(mod.m), 0, 0);
  std::array<int32_t, 256> vars{};
  int done = 0, checked = 0, lastMark = 0;
  std::vector<std::pair<int, int>> marks;  // (music frame, value) as the model has them
  for (int i = 0; i < 3 * 64 * 6 + 30; ++i) {
    frames(1);
    int n = peek16("mus_frames");
    for (; done < n; ++done) {
      int before = vars[0xF4];
      vars[0xF4] = 0x7FFF;
      model.Advance(vars, 1);
      if (vars[0xF4] != 0x7FFF) marks.push_back({done + 1, vars[0xF4]});
      if (vars[0xF4] == 0x7FFF) vars[0xF4] = before;
    }
    if (!peek("mus_on")) break;
    ASSERT_TRUE(model.Mod) << "the model's music ended first, at frame " << n;
    if (n % 6 != 0) {  // between rows: no rounding question
      ASSERT_EQ(peek("mus_order"), model.Order) << "music frame " << n;
      ASSERT_EQ(peek("mus_row"), model.Row) << "music frame " << n;
      ++checked;
    }
    if (var(0xF4) != lastMark) lastMark = var(0xF4);
  }
  EXPECT_EQ(peek("mus_on"), 0) << "the order list played to its end";
  EXPECT_FALSE(model.Mod);
  EXPECT_GT(checked, 900);
  EXPECT_EQ(peek16("mus_frames"), 3 * 64 * 6 + 6) << "the end comes a row after the last";
  // Marks: the model's values in order; the console stored each (11, 12,
  // -5, 21 and again 11, 12, -5) and the last is in 0xF4.
  ASSERT_EQ(marks.size(), 7u);
  EXPECT_EQ(marks[0], std::make_pair(3 * 6, 11));
  EXPECT_EQ(peek("mus_marks"), 7);
  EXPECT_EQ(var(0xF4), -5);
  // Notes: the first row plays one row length after the start.
  Track t(emu_->audio(), from);
  int first = t.span(kLoud).first;
  EXPECT_NEAR(first, 6 + (emu_->frames() - start - t.frames()), 2);
  struct Note {
    int row, note1;
  };
  for (const Note& k : std::vector<Note>{{0, 428}, {12, 320}, {22, 254}, {32, 190}}) {
    int f = first + 6 * k.row + 3;
    double want = pulseHz(nesconvert::MusicPeriod(k.note1));
    EXPECT_NEAR(t.hz(f, 48) / want, 1.0, 0.02) << "row " << k.row;
  }
  EXPECT_LT(t.rms(first + 6 * 44), 20) << "silent after the note offs";
  dump("music");
}

// The music instruction: a start position, an explicit delay, a delay
// change while playing, a stop; a position past the order list stops at
// the first row; an unknown resource stops the music.
TEST_F(SoundTest, MusicStartsAtPositionsAndChangesItsDelay) {
  Module mod = testModule(11750);
  Result<Bytes> stream = nesconvert::ConvertMusic(mod.m);
  ASSERT_TRUE(stream.ok());
  music_[0x30] = *stream;
  Code c;
  c.music(0x30, 5875, 2).yield();  // frame 1: 3 frames a row, from order 2
  c.music(0, 23500, 0).yield();    // frame 2: 12 frames a row
  c.music(0, 0, 0).yield();        // frame 3: stop
  c.music(0x30, 0, 3).yield();     // frame 4: past the end
  c.music(0x30, 0, 0).yield();     // frame 5: start ...
  c.music(0x31, 0, 0).idle();      // frame 6: ... an unknown module stops it
  boot(c);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(runTo(1));
  EXPECT_EQ(peek16("mus_len"), 768);
  int n0 = peek16("mus_frames");
  frames(3 * 20);
  int rows = peek("mus_row");
  EXPECT_EQ(peek("mus_order"), 2);
  EXPECT_NEAR(rows, (n0 + 60) / 3, 1);
  ASSERT_TRUE(runTo(2));
  EXPECT_EQ(peek16("mus_len"), 3072);
  rows = peek("mus_row");
  frames(12 * 5);
  EXPECT_NEAR(peek("mus_row") - rows, 5, 1) << "rows of 12 frames";
  ASSERT_TRUE(runTo(3));
  EXPECT_EQ(peek("mus_on"), 0);
  ASSERT_TRUE(runTo(4));
  EXPECT_EQ(peek("mus_on"), 1);
  frames(8);
  EXPECT_EQ(peek("mus_on"), 0) << "order 3 of 3: the first row ends it";
  ASSERT_TRUE(runTo(5));
  EXPECT_EQ(peek("mus_on"), 1);
  ASSERT_TRUE(runTo(6));
  EXPECT_EQ(peek("mus_on"), 0);
}

// A part load stops the effects (their voices and the DMC) and keeps the
// music; an effect on the console's second pulse hands it back to the
// music's note.
TEST_F(SoundTest, PartLoadStopsEffectsAndKeepsTheMusic) {
  Module mod(11750, {0}, 1);
  mod.note(0, 0, 3, 190);  // console pulse 2, shared with the effects
  mod.note(0, 0, 0, 428);
  mod.off(0, 8, 3);  // then the music is silent, its rows go on
  mod.off(0, 8, 0);
  Result<Bytes> stream = nesconvert::ConvertMusic(mod.m);
  ASSERT_TRUE(stream.ok());
  music_[0x30] = *stream;
  tone(6, {30, 28, 0, 0xC0 | 0x10 | 15});  // triangle
  tone(4, {50, 20, 0, 0x80 | 0x20 | 15});  // pulse
  dpcmBank_.assign(kBank, 0x55);
  for (int i = 0; i < 4081; ++i) dpcmBank_[i] = (i & 2) ? 0x00 : 0xFF;
  dpcm(7, 0, 255, 0x80, 12);  // about 115 frames
  Code c;
  c.music(0x30, 0, 0).yield();
  c.sound(4, 20, 63, 0).yield();  // frame 2: the pulse over the music's channel 3
  c.sound(6, 20, 63, 1).sound(7, 20, 63, 2).yield();  // frame 3: a long triangle and a long sample
  c.load(16002);                                      // part 2
  boot(c);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(runTo(1));
  frames(12);
  ASSERT_TRUE(runTo(2));
  frames(3);
  EXPECT_EQ(peek("p_own"), 1) << "the effect holds the pulse";
  frames(25);
  EXPECT_EQ(peek("p_own"), 0) << "and hands it back";
  EXPECT_EQ(peek("m_hiw", 3), nesconvert::MusicPeriod(190) >> 8) << "the music's note again";
  EXPECT_GT(peek("m_vol", 3), 0);
  frames(20);
  EXPECT_EQ(peek("m_vol", 3), 0) << "the note offs have played";
  size_t from = samples();
  ASSERT_TRUE(runTo(3));
  frames(10);
  EXPECT_GT(peek("v_len", 1), 0);
  EXPECT_GT(Track(emu_->audio(), from).rms(8), kLoud) << "the triangle and the sample";
  ASSERT_TRUE(runTo(5));
  EXPECT_EQ(peek("cur_part"), 2);
  EXPECT_EQ(peek("v_len", 1), 0) << "the part load stopped the triangle";
  EXPECT_EQ(peek("mus_on"), 1) << "the music plays on";
  int order = peek("mus_order"), row = peek("mus_row");
  from = samples();
  frames(30);
  EXPECT_EQ(peek("mus_order") * 64 + peek("mus_row"), order * 64 + row + 5) << "rows go on";
  Track t(emu_->audio(), from);
  for (int f = 2; f < 30; ++f)
    ASSERT_LT(t.rms(f), 20) << "frame " << f << " after the load: the sample stopped too";
}

// A note that a second channel of the same pulse pair starts while the
// first still sounds it plays in phase with it: the two add up (two square
// waves of one period half a period apart would cancel). For both pairs
// (MMC5 pulses 0 and 1, console pulses 2 and 3) and several start rows,
// which put the second note at other points of the first one's wave.
TEST_F(SoundTest, OneNoteOnTwoChannelsAddsUp) {
  for (auto [first, second] : {std::pair{0, 1}, {1, 0}, {2, 3}}) {
    for (int row : {1, 2, 3, 5}) {
      Module mod(11750, {0}, 1);
      mod.note(0, 0, first, 428, 40);
      mod.note(0, row, second, 428, 40);
      Result<Bytes> stream = nesconvert::ConvertMusic(mod.m);
      ASSERT_TRUE(stream.ok());
      music_.clear();
      music_[0x30] = *stream;
      Code c;
      c.music(0x30, 0, 0).idle();
      boot(c);
      if (HasFatalFailure()) return;
      ASSERT_TRUE(runTo(1));
      for (int i = 0; i < 200 && peek("mus_row") < 1; ++i) frames(1);
      size_t from = samples();
      int len = peek16("mus_len");
      frames(3 + 3 * (row + 1) * len / 256);
      Track t(emu_->audio(), from);
      double one = t.rms(2), two = t.rms(t.frames() - 1);
      EXPECT_GT(one, kLoud) << first << " alone";
      EXPECT_GT(two, 1.5 * one) << "channels " << first << ", " << second << " from row " << row;
    }
  }
}

// The NMI's sound update: cycles taken from the main loop's idle passes
// (the interpreter held), per frame, while a heavy module (every row a note
// on every channel and a mark, rows about a frame long) and a script that
// starts all three voices every frame play. Printed for the record.
TEST_F(SoundTest, MeasuresTheSoundUpdate) {
  Module mod(2000, {0, 1, 0, 1, 0, 1}, 2);
  for (int p = 0; p < 2; ++p) {
    for (int r = 0; r < 64; ++r) {
      for (int ch = 0; ch < 4; ++ch) mod.note(p, r, ch, 200 + 37 * ((r + ch) % 11) + p, 40 + ch);
      mod.mark(p, r, 3 - r % 4, r);
    }
  }
  Result<Bytes> stream = nesconvert::ConvertMusic(mod.m);
  ASSERT_TRUE(stream.ok());
  music_[0x30] = *stream;
  Bytes heavy = {0x82, 0x30, 10,   0x05, 0xB6, 0x0F, 0x03, 0x81, 0x50, 0x01, 0x80, 10,   0x0F,
                 0xFF, 0x80, 0x30, 10,   0xFB, 0x85, 0x02, 0x01, 0x86, 0x0C, 0xFF, 0x01, 0x00};
  script(2, sfx::kModeRunning, heavy);
  Code c;
  c.yield().music(0x30, 0, 0).sound(2, 20, 63, 0).idle();
  boot(c);
  if (HasFatalFailure()) return;
  auto perFrame = [&](int n) {
    std::vector<int> idle;
    int last = peek16("idle");
    for (int i = 0; i < n; ++i) {
      frames(1);
      int now = peek16("idle");
      idle.push_back((now - last) & 0xFFFF);
      last = now;
      // Keep the script running its first items every frame.
      emu_->ram()[ram("scr_on")] = 1;
      emu_->ram()[ram("scr_wait")] = 1;
      int addr = 0xA000 + kScripts;
      emu_->ram()[ram("scr_pos")] = addr & 0xFF;
      emu_->ram()[ram("scr_pos") + 1] = addr >> 8;
    }
    return idle;
  };
  ASSERT_TRUE(runTo(1));
  frames(2);
  std::vector<int> quiet = perFrame(60);
  ASSERT_EQ(peek("snd_active"), 0);
  ASSERT_TRUE(runTo(2));
  frames(2);
  std::vector<int> busy = perFrame(240);
  ASSERT_EQ(peek("mus_on"), 1);
  std::sort(quiet.begin(), quiet.end());
  int base = quiet[quiet.size() / 2];
  std::vector<int> cost = cyclesOf(busy, base);
  int median = cost[cost.size() / 2], worst = cost.back();
  std::printf("sound update, heavy: median %d cycles, worst %d\n", median, worst);
  EXPECT_GT(median, 300) << "the update runs";
  EXPECT_LT(worst, 3000);
}

// The demo's intro: its music starts in the game frame in which the
// bytecode starts it (the model VM's music starts in the same frame), is
// heard from then on, and its marks reach variable 0xF4; the sound update's
// cycles while it plays (the interpreter held) are printed.
// The demo converted with the runtime assembled from src/, or empty when
// there is no demo data.
Bytes demoRom(const Runtime& rt, nesconvert::Config* cfg) {
  std::string dir = DataDir() + "/awdemo";
  if (!HaveData("awdemo")) return {};
  Result<std::optional<nesconvert::Config>> preset = nesconvert::PresetConfig("demo");
  EXPECT_TRUE(preset.ok() && preset->has_value());
  if (!preset.ok() || !preset->has_value()) return {};
  *cfg = **preset;
  cfg->StringsPath = dir + "/strings.json";
  Result<Bytes> rom = ConvertedRom(rt, dir, *cfg);
  EXPECT_TRUE(rom.ok()) << rom.error().message();
  return rom.ok() ? *rom : Bytes{};
}

// Every sound request of the demo's intro with a volume of 4 or more is
// taken by the engine (below 4 the script volume curve and the tone level
// are 0: the contract plays nothing), read from the engine's request log a
// frame after each was counted.
TEST_F(SoundTest, TheIntroHasEveryAudibleRequestTaken) {
  nesconvert::Config cfg;
  Bytes rom = demoRom(build().rt, &cfg);
  if (HasFatalFailure()) return;
  if (rom.empty()) GTEST_SKIP() << "no demo data under " << DataDir();
  emu_.reset();
  auto e = Emulator::Open(DefaultCorePath(), rom);
  ASSERT_TRUE(e.ok());
  emu_ = std::move(*e);
  for (int i = 0; i < 3; ++i) emu_->RunFrame(0);
  int seen = 0, counted = 0, audible = 0, quiet = 0;
  for (int i = 0; i < 2400; ++i) {
    emu_->RunFrame(0);
    if (!peek("boot_done")) continue;
    ASSERT_LE(counted - seen, 4) << "more requests than the log keeps";
    for (; seen < counted; ++seen) {
      int at = 4 * (seen & 3);
      int vol = peek("snd_log", at + 2), flags = peek("snd_log", at + 3);
      if (vol >= 4 && !(flags & 0x80)) {
        ++audible;
        EXPECT_TRUE(flags & 0x40) << "request " << seen << " (resource " << int(peek("snd_log", at))
                                  << ", volume " << vol << ") was not taken";
      } else {
        ++quiet;
      }
    }
    counted = peek16("snd_reqs");
  }
  EXPECT_GE(audible, 10) << "the intro's requests";
  std::printf("intro: %d audible requests taken, %d below volume 4\n", audible, quiet);
}

TEST_F(SoundTest, TheIntroStartsItsMusic) {
  std::string dir = DataDir() + "/awdemo";
  nesconvert::Config cfg;
  Bytes romBytes = demoRom(build().rt, &cfg);
  if (HasFatalFailure()) return;
  if (romBytes.empty()) GTEST_SKIP() << "no demo data under " << DataDir();
  Result<Bytes> rom = romBytes;
  // The model VM: the game frame of its first music start.
  Result<std::unique_ptr<awbase::Data>> data = awbase::OpenData(dir);
  ASSERT_TRUE(data.ok());
  awvm::PartMap parts;
  for (const auto& [n, r] : cfg.Parts) parts[n] = awbase::PartRes{n, r[0], r[1], r[2], r[3]};
  awvm::DataSource src(**data);
  awvm::VM vm = awvm::New(src, parts, cfg.InitialVars, nullptr, nullptr, nullptr);
  ASSERT_TRUE(vm.LoadPart(16001).ok());
  int modelStart = -1;
  for (int f = 1; f <= 2000 && modelStart < 0; ++f) {
    Result<bool> r = vm.Frame();
    ASSERT_TRUE(r.ok() && *r);
    if (vm.Music.Mod) modelStart = f;
  }
  ASSERT_GT(modelStart, 0) << "the intro starts music";

  emu_.reset();
  auto e = Emulator::Open(DefaultCorePath(), *rom);
  ASSERT_TRUE(e.ok());
  emu_ = std::move(*e);
  for (int i = 0; i < 3; ++i) emu_->RunFrame(0);
  int start = -1;
  for (int i = 0; i < 6000 && start < 0; ++i) {
    emu_->RunFrame(0);
    if (peek("mus_on")) {
      start = peek16("gframe");
    }
  }
  ASSERT_GE(start, 0) << "the console's music never started";
  // The music is started by the frame after modelStart - 1 frames ran.
  EXPECT_NEAR(start, modelStart, 1) << "game frame of the start";
  // Its first pattern is empty: the notes begin with the second order,
  // 64 rows later, with the first mark.
  int len = peek16("mus_len");
  int rowsAt = emu_->frames();
  for (int i = 0; i < 2000 && peek("mus_order") == 0; ++i) emu_->RunFrame(0);
  EXPECT_NEAR(emu_->frames() - rowsAt, 64.0 * len / 256, 2) << "frames of the first pattern";
  size_t before = emu_->audio().size() / 2;
  for (int i = 0; i < 600; ++i) emu_->RunFrame(0);
  Track t(emu_->audio(), before);
  int loud = 0;
  for (int f = 0; f < t.frames(); ++f) loud += t.rms(f) > kLoud;
  dump("intro");
  EXPECT_GT(loud, t.frames() * 3 / 4) << "frames with music";
  EXPECT_GT(peek("mus_marks"), 0) << "marks reached 0xF4";
  std::printf("intro music from game frame %d (the model's %d), %d of %d frames loud, %d marks\n",
              start, modelStart, loud, t.frames(), peek("mus_marks"));
  // Cycles of the update while the intro's music plays, the interpreter held.
  int g = peek16("gframe");
  stopAt(g + 1);
  for (int i = 0; i < 3000 && peek16("gframe") != ((g + 1) & 0xFFFF); ++i) emu_->RunFrame(0);
  for (int i = 0; i < 30; ++i) emu_->RunFrame(0);
  std::vector<int> with, without;
  int last = peek16("idle");
  for (int i = 0; i < 300; ++i) {
    emu_->RunFrame(0);
    int now = peek16("idle");
    with.push_back((now - last) & 0xFFFF);
    last = now;
  }
  int saved = emu_->ram()[ram("snd_active")];
  for (int i = 0; i < 60; ++i) {
    emu_->ram()[ram("snd_active")] = 0;  // the NMI leaves the sound alone
    emu_->RunFrame(0);
    int now = peek16("idle");
    without.push_back((now - last) & 0xFFFF);
    last = now;
  }
  emu_->ram()[ram("snd_active")] = static_cast<uint8_t>(saved);
  std::sort(without.begin(), without.end());
  int base = without[without.size() / 2];
  std::vector<int> cost = cyclesOf(with, base);
  std::printf("sound update, intro music: median %d cycles, worst %d\n", cost[cost.size() / 2],
              cost.back());
  EXPECT_LT(cost.back(), 3000);
}

}  // namespace
}  // namespace polycart::emu
