// The benchmark's input files and recordings, and the figures it takes from
// a run's samples: displays per second, the NES frame of a game frame, and
// the driver's split into intro and level with game-frame input.
#include "trace.h"

#include <gtest/gtest.h>

#include <array>

#include "emu.h"
#include "input.h"

namespace polycart::consolebench {
namespace {

TEST(BenchInput, ParsesNesAndGameFrameHolds) {
  Result<std::vector<Hold>> in = ParseInput(
      "# comment\n"
      "0-9 right\n"
      "\n"
      "game 5-7 a+b   # jump and act\n"
      "12-12 left+up\n",
      "f.txt");
  ASSERT_TRUE(in.ok()) << in.error().message();
  ASSERT_EQ(in->size(), 3u);
  EXPECT_EQ((*in)[1].From, 5);
  EXPECT_EQ((*in)[1].To, 7);
  EXPECT_TRUE((*in)[1].Game);
  EXPECT_EQ((*in)[1].Keys, emu::kA | emu::kB);
  EXPECT_EQ(InputAt(*in, 3, 0), emu::kRight);
  EXPECT_EQ(InputAt(*in, 3, 6), emu::kRight | emu::kA | emu::kB) << "both kinds at once";
  EXPECT_EQ(InputAt(*in, 10, 8), 0);
  EXPECT_EQ(InputAt(*in, 12, 0), emu::kLeft | emu::kUp);
}

TEST(BenchInput, RejectsBadLines) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& k : std::vector<Case>{
           {"5 a\n", "f:1: want FROM-TO KEYS"},
           {"0-4\n", "f:1: want FROM-TO KEYS"},
           {"\n4-2 a\n", "f:2: want FROM-TO KEYS"},
           {"1-2 a b\n", "f:1: want FROM-TO KEYS"},
           {"1-2x a\n", "f:1: want FROM-TO KEYS"},
           {"game\n", "f:1: want game FROM-TO KEYS"},
           {"1-2 jump\n", "f:1: unknown button jump"},
       }) {
    Result<std::vector<Hold>> in = ParseInput(k.text, "f");
    ASSERT_FALSE(in.ok()) << k.text;
    EXPECT_EQ(in.error().message(), k.message) << k.text;
  }
}

// The joypad's byte reads A first; the game's flags take B as up.
TEST(BenchInput, PadByteAndGameFlags) {
  EXPECT_EQ(PadByte(emu::kA | emu::kRight), 0x81);
  EXPECT_EQ(PadByte(emu::kStart | emu::kSelect | emu::kB), 0x70);
  EXPECT_EQ(PadByte(emu::kUp | emu::kDown | emu::kLeft), 0x0E);
  EXPECT_EQ(FlagsOf(emu::kRight | emu::kA), 0x81);
  EXPECT_EQ(FlagsOf(emu::kB), 8);
  EXPECT_EQ(FlagsOf(emu::kLeft | emu::kDown | emu::kStart), 6);
}

// demo3.joy: (flags, count) records, the first for count frames, each later
// one for 1 + count frames.
TEST(BenchInput, DemoRecordingAsGameFrameHolds) {
  Bytes joy = {0x00, 3, 0x01, 1, 0x88, 0, 0x00, 5};
  std::vector<Hold> h = DemoHolds(joy, 20);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_TRUE(h[0].Game);
  EXPECT_EQ(h[0].From, 3);
  EXPECT_EQ(h[0].To, 4);
  EXPECT_EQ(h[0].Keys, emu::kRight);
  EXPECT_EQ(h[1].From, 5);
  EXPECT_EQ(h[1].To, 5);
  EXPECT_EQ(h[1].Keys, emu::kA | emu::kB) << "up is pressed as B, the jump";
}

TEST(BenchTrace, MedianAndTenthPercentile) {
  EXPECT_EQ(Median({}), 0);
  EXPECT_EQ(Median({3, 1, 2}), 2);
  EXPECT_EQ(Median({4, 1, 3, 2}), 2.5);
  EXPECT_EQ(P10({5, 1, 9, 7, 3}), 1);
  std::vector<double> v;
  for (int i = 1; i <= 20; ++i) v.push_back(i);
  EXPECT_EQ(P10(v), 2) << "nearest rank: the 2nd of 20";
}

// Samples every NES frame; a new picture (the shown table changes) every
// fifth frame from frame 3 on: 12 in each whole second, the two of the part
// second at the end left out.
TEST(BenchTrace, DisplaysPerSecondAndFrameOfGameFrame) {
  Trace t;
  for (int f = 0; f < 130; ++f) {
    Sample s;
    s.Nmi = f;
    s.Gframe = f / 4;
    s.Disp = f >= 3 ? ((f - 3) / 5 + 1) & 1 : 0;
    t.S.push_back(s);
  }
  std::vector<double> ps = PerSecond(t, 0, t.S.size());
  ASSERT_EQ(ps.size(), 2u) << "129 frames: two whole seconds";
  EXPECT_EQ(ps[0], 12);  // frames 3, 8, ..., 58
  EXPECT_EQ(ps[1], 12);  // frames 63, ..., 118
  EXPECT_EQ(Flips(t, 0, t.S.size()), 26);
  EXPECT_EQ(NmiAt(t, 0, 5), 20);
  EXPECT_EQ(NmiAt(t, 0, 1000), 129) << "never reached: the last sample";
}

// A fake console whose game frames take four NES frames: the intro ends
// after 10 game frames; the level's game-frame input is asked for by the
// game frame after the one under way.
TEST(BenchTrace, DriveSplitsIntroAndLevel) {
  std::array<uint8_t, 2048> ram{};
  const RamMap m{0x10, 0x12, 0x14, 0x15, 0x16};
  int nes = 0;
  std::vector<std::pair<int, uint16_t>> pressed;  // game frame under way, buttons
  auto frame = [&](uint16_t keys) -> const uint8_t* {
    ++nes;
    int g = nes / 4;
    ram[0x10] = static_cast<uint8_t>(nes), ram[0x11] = static_cast<uint8_t>(nes >> 8);
    ram[0x12] = static_cast<uint8_t>(g), ram[0x13] = 0;
    ram[0x16] = nes >= 2;
    ram[0x14] = nes >= 2 ? (g >= 10 ? kLevelPart : kIntroPart) : 0;
    pressed.push_back({g, keys});
    return ram.data();
  };
  std::vector<Hold> input = {{2, 2, emu::kA, true}, {0, 0, emu::kB, false}};
  std::vector<int> marks;
  Trace t = Drive(
      m, frame, 12, input, [] { return int64_t{10}; }, [&](int k) { marks.push_back(k); });
  ASSERT_TRUE(t.Error.empty()) << t.Error;
  EXPECT_EQ(marks, (std::vector<int>{0, 1}));
  EXPECT_EQ(t.IntroStart, 1u);
  EXPECT_EQ(t.IntroEnd, 39u) << "game frame 10 starts in NES frame 40";
  EXPECT_EQ(t.S.size(), 40u + 12u);
  // NES frame 0 of the level holds B; A is held while game frame 11 (level
  // frame 1) runs, for level frame 2.
  EXPECT_EQ(pressed[40].second, emu::kB);
  for (size_t i = 41; i < pressed.size(); ++i) {
    bool want = pressed[i - 1].first == 11;
    EXPECT_EQ(pressed[i].second == emu::kA, want) << "NES frame " << i;
  }
}

// The same console with the runtime's word on when a game frame took its
// buttons (in_gf): right after each fourth NES frame the console is
// between two game frames, and the next one to start is pressed for.
TEST(BenchTrace, DrivePressesForTheNextFrameToTakeItsButtons) {
  std::array<uint8_t, 2048> ram{};
  RamMap m{0x10, 0x12, 0x14, 0x15, 0x16};
  m.InputGf = 0x17;
  int nes = 0;
  struct Seen {
    int g;
    bool underway;
    uint16_t keys;
  };
  std::vector<Seen> seen;  // the state the buttons were chosen from, the buttons
  int lastG = 0;
  bool lastUnder = true;
  auto frame = [&](uint16_t keys) -> const uint8_t* {
    seen.push_back({lastG, lastUnder, keys});
    ++nes;
    int g = nes / 4;
    bool under = nes % 4 != 0;
    ram[0x10] = static_cast<uint8_t>(nes), ram[0x11] = static_cast<uint8_t>(nes >> 8);
    ram[0x12] = static_cast<uint8_t>(g), ram[0x13] = 0;
    ram[0x16] = nes >= 2;
    ram[0x14] = nes >= 2 ? (g >= 10 ? kLevelPart : kIntroPart) : 0;
    ram[0x17] = static_cast<uint8_t>(under ? g : g - 1);
    lastG = g, lastUnder = under;
    return ram.data();
  };
  std::vector<Hold> input = {{2, 2, emu::kA, true}};
  Trace t = Drive(
      m, frame, 12, input, [] { return int64_t{10}; }, [](int) {});
  ASSERT_TRUE(t.Error.empty()) << t.Error;
  int presses = 0;
  for (size_t i = 40; i < seen.size(); ++i) {
    // Level frame 2 takes its buttons next while game frame 12 runs (11
    // done), or once 12 are done and the next has not started.
    bool want = seen[i].underway ? seen[i].g == 11 : seen[i].g == 12;
    EXPECT_EQ(seen[i].keys == emu::kA, want) << "NES frame " << i;
    presses += seen[i].keys == emu::kA;
  }
  EXPECT_EQ(presses, 4) << "three NES frames under way and one between";
}

}  // namespace
}  // namespace polycart::consolebench
