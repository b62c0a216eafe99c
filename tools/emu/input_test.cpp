// The joypad as the game's input, on the emulator: the buttons' mapping onto
// the input variables, presses shorter than a game frame, the code screen,
// the "press button" screens, and whole recorded runs (the demo's DEMO3.JOY
// and the room walkers' routes) played through the joypad in lock step with
// the model VM, which gets the same flags through the same variable rule:
// variables and thread counters are compared after every game frame.
//
// The suite plays the first game frames of each run (kShortDemo of the
// demo, kShortWalk of each walker run); POLYCART_LONG_RUNS=1 (set by .ci/run)
// plays them whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "awbase/awbase.h"
#include "awvm/profiler.h"
#include "awvm/source.h"
#include "awvm/vm.h"
#include "emu.h"
#include "emutest.h"
#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "nesruntime/nesruntime.h"
#include "result/file.h"
#include "testrom.h"
#include "testrun.h"

namespace polycart::emu {
namespace {

constexpr int kShortDemo = 150;  // game frames of the demo run in the suite
constexpr int kShortWalk = 20;   // game frames of each walker run in the suite

bool longRuns() {
  const char* v = std::getenv("POLYCART_LONG_RUNS");
  return v != nullptr && *v != 0 && std::string(v) != "0";
}

class InputTest : public EmuTest {
 protected:
  int gframe() { return peek16("gframe"); }

  // Holds the interpreter after the game frame now running.
  bool hold() {
    int g = gframe() + 1;
    stopAt(g);
    for (int i = 0; i < 400; ++i) {
      if (gframe() == g) return true;
      emu_->RunFrame(0);
    }
    return false;
  }

  // With the interpreter held between game frames: holds the buttons for
  // one NES frame (the NMI reads them), lets exactly one game frame run
  // with them held, and holds the interpreter again. False when the frame
  // does not end within maxFrames NES frames (the longest game frame met,
  // the second of part 16005, drawing its background, takes 2267).
  bool step(uint16_t buttons, int maxFrames = 5000) {
    emu_->RunFrame(buttons);
    int g = (gframe() + 1) & 0xFFFF;
    stopAt(g);
    for (int i = 0; i < maxFrames; ++i) {
      emu_->RunFrame(buttons);
      if (gframe() == g) {
        if (i + 2 > longest_) {
          longest_ = i + 2;
          longestAt_ = frames_ - runStart_;
        }
        return true;
      }
    }
    return false;
  }

  // Converts a preset's data with the runtime assembled from src/ (no
  // colour profiling, which the input does not depend on) and starts it.
  void startPreset(const std::string& name, const std::string& dir) {
    Result<std::optional<nesconvert::Config>> preset = nesconvert::PresetConfig(name);
    ASSERT_TRUE(preset.ok() && preset->has_value());
    cfg_ = **preset;
    cfg_.ColourPlans = false;
    cfg_.ProfileDemo3 = false;
    cfg_.ProfileWalkers = false;
    cfg_.ProfileSeconds = 0;
    cfg_.DPCMSFX = false;
    cfg_.StringsPath = dir + "/strings.json";
    Result<Bytes> rom = ConvertedRom(build().rt, dir, cfg_);
    ASSERT_TRUE(rom.ok()) << rom.error().message();
    start(*rom);
    Result<std::unique_ptr<awbase::Data>> d = awbase::OpenData(dir);
    ASSERT_TRUE(d.ok()) << d.error().message();
    data_ = std::move(*d);
    src_ = std::make_unique<NoMusic>(*data_);
    for (const auto& [n, r] : cfg_.Parts) parts_[n] = awbase::PartRes{n, r[0], r[1], r[2], r[3]};
    ASSERT_TRUE(hold());
  }

  awvm::VM newVM() { return awvm::New(*src_, parts_, cfg_.InitialVars, nullptr, nullptr, nullptr); }

  // Starts part on the console with the model VM's variables (the
  // interpreter held: the main loop loads the part, threads reset).
  void startPart(const awvm::VM& vm, int part) {
    for (int n = 0; n < 256; ++n) setVar(n, vm.Vars[n]);
    poke("req_part", part - 16000);
    for (int i = 0; i < 10 && peek("req_part") != 0xFF; ++i) emu_->RunFrame(0);
    ASSERT_EQ(peek("cur_part"), part - 16000);
  }

  // Variables and thread counters against the model VM's. Thread counters
  // are left out while a part change is pending: the console loads the part
  // between the frames, the model VM at the start of the next one.
  ::testing::AssertionResult likeModel(const awvm::VM& vm) {
    for (int n = 0; n < 256; ++n) {
      if (var(n) != vm.Vars[n]) {
        return ::testing::AssertionFailure() << "variable 0x" << std::hex << n << std::dec
                                             << ": console " << var(n) << ", model " << vm.Vars[n];
      }
    }
    if (vm.ReqPart != -1) {
      if (peek("cur_part") != ((vm.ReqPart - 16000) & 0x0F) &&
          peek("req_part") != vm.ReqPart - 16000) {
        return ::testing::AssertionFailure() << "part change to " << vm.ReqPart << " not asked for";
      }
      return ::testing::AssertionSuccess();
    }
    for (int t = 0; t < 64; ++t) {
      if (threadPc(t) != vm.PC[t]) {
        return ::testing::AssertionFailure() << "thread " << t << ": console 0x" << std::hex
                                             << threadPc(t) << ", model 0x" << vm.PC[t];
      }
    }
    if (peek("cur_part") != vm.Part - 16000)
      return ::testing::AssertionFailure() << "part " << vm.Part;
    return ::testing::AssertionSuccess();
  }

  // One game frame in lock step: the flags as buttons on the console,
  // through walkerInput on the model VM. False when the run ends: a
  // divergence (a failure), the model's Frame ending the run, or the part
  // changing.
  bool lockstep(awvm::VM& vm, int flags, const std::string& what, bool upAsB = false) {
    int part = vm.Part;
    awvm::walkerInput(vm, flags);
    Result<bool> r = vm.Frame();
    EXPECT_TRUE(r.ok()) << what;
    bool console = step(ButtonsOf(flags, upAsB));
    EXPECT_TRUE(console) << what << ": game frame " << frames_ - runStart_ << " does not end";
    ++frames_;
    if (!r.ok() || !console) return false;
    ::testing::AssertionResult same = likeModel(vm);
    EXPECT_TRUE(same) << what << ", game frame " << frames_ - runStart_ << " of the run (flags "
                      << flags << ")";
    if (!same) return false;
    return *r && vm.Part == part;
  }

  // stepFrames on both: up to n frames (fewer in the suite, see budget)
  // with input(i, vm) or none; returns the frames run.
  int steps(awvm::VM& vm, int n, awvm::InputFunc input, const std::string& what) {
    int i = 0;
    while (i < n && budget()) {
      int flags = input ? input(i, vm) : 0;
      ++i;
      if (!lockstep(vm, flags, what)) break;
    }
    return i;
  }

  // False once the suite's short form of the run is over.
  bool budget() { return longRuns() || frames_ < runStart_ + shortRun_; }
  void newRun() { runStart_ = frames_; }

  nesconvert::Config cfg_;
  std::unique_ptr<awbase::Data> data_;
  std::unique_ptr<NoMusic> src_;
  awvm::PartMap parts_;
  int frames_ = 0;    // game frames compared
  int runStart_ = 0;  // frames_ at the start of the current run
  int shortRun_ = kShortDemo;
  int longest_ = 0;    // NES frames of the longest game frame stepped (a benchmark figure)
  int longestAt_ = 0;  // its game frame in its run
};

// A test cartridge whose game only yields: the input variables stay as the
// runtime writes them. Part 1 is the game; no part 16008.
Bytes yieldingRom(const Runtime& rt) {
  std::array<uint8_t, 16> skips;
  skips.fill(0xFF);
  std::array<uint8_t, 8> rec = {6, 6, 0, 5, 0x00, 0xB0, 0xF0, 0xAF};
  Bytes dir = DirectoryBank(1, {{1, rec}}, skips);
  dir[0x0FF0] = 0xFF;  // no bitmaps
  Bytes code(kBank, 0x11);
  const uint8_t loop[] = {0x06, 0x07, 0x00, 0x00};  // yield, jump to 0
  std::copy(std::begin(loop), std::end(loop), code.begin());
  Result<Bytes> rom = TestRom(rt, dir, {{6, code}});
  return rom.ok() ? *rom : Bytes();
}

// Every button and a few combinations, one game frame each: the variables
// are those walkerInput writes for the flags the buttons stand for (A the
// action, B up). (The emulator never reports opposite directions at once.)
TEST_F(InputTest, ButtonsSetTheInputVariablesAsTheModelDoes) {
  start(yieldingRom(build().rt));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(hold());
  struct Case {
    uint16_t buttons;
    int flags;
  };
  const Case cases[] = {
      {0, 0},
      {kRight, 1},
      {kLeft, 2},
      {kDown, 4},
      {kUp, 8},
      {kB, 8},
      {kA, 0x80},
      {kA | kRight, 0x81},
      {kB | kLeft, 10},
      {kUp | kB | kRight, 9},
      {kA | kB | kDown | kLeft, 0x8E},
      {kStart, 0},
      {kSelect, 0},
      {0, 0},
  };
  awvm::MemSource src;
  awvm::PartMap parts;
  awvm::VM want = awvm::New(src, parts, {}, nullptr, nullptr, nullptr);
  for (const Case& c : cases) {
    ASSERT_TRUE(step(c.buttons));
    awvm::walkerInput(want, c.flags);
    for (int n : {0xFC, 0xFB, 0xE5, 0xFD, 0xFE, 0xFA}) {
      EXPECT_EQ(var(n), want.Vars[n])
          << "variable 0x" << std::hex << n << " for buttons 0x" << c.buttons;
    }
  }
  // Spelled out for one case: A and left.
  ASSERT_TRUE(step(kA | kLeft));
  EXPECT_EQ(var(0xFC), -1);
  EXPECT_EQ(var(0xFB), 0);
  EXPECT_EQ(var(0xFD), 2);
  EXPECT_EQ(var(0xFE), 0x82);
  EXPECT_EQ(var(0xFA), 1);
}

// A press of one NES frame between two game frames, released before the
// next one takes its input, reaches that game frame, and only that one; two
// such presses add up; held buttons show in every frame; a release at once.
TEST_F(InputTest, PressesShorterThanAGameFrameAreLatched) {
  start(yieldingRom(build().rt));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(hold());
  // One game frame, then the interpreter is held by the debug stop.
  int g = gframe();
  stopAt(g + 1);
  emu_->RunFrame(0);
  emu_->RunFrame(0);
  ASSERT_EQ(gframe(), g + 1) << "the frame has run";
  emu_->RunFrame(kA | kLeft);  // pressed and released between game frames
  emu_->RunFrame(kRight);
  emu_->RunFrame(0);
  ASSERT_TRUE(step(0));
  EXPECT_EQ(var(0xFA), 1) << "the press is seen";
  EXPECT_EQ(var(0xFE), 0x83) << "both directions were pressed";
  EXPECT_EQ(var(0xFC), 1) << "right wins, as in the model";
  ASSERT_TRUE(step(0));
  EXPECT_EQ(var(0xFA), 0) << "once";
  EXPECT_EQ(var(0xFE), 0);
  ASSERT_TRUE(step(kLeft));
  ASSERT_TRUE(step(kLeft));
  EXPECT_EQ(var(0xFC), -1) << "held";
  ASSERT_TRUE(step(0));
  EXPECT_EQ(var(0xFC), 0) << "released";
}

// The demo's recorded input through the joypad: part 16002 from all
// variables 0, as the demo replay starts it, plays as on the model VM frame
// by frame until the part changes (up pressed as B). The console must then
// ask for the part the model VM reaches.
TEST_F(InputTest, PlaysTheDemoRecordingLikeTheModelVM) {
  if (!HaveData("awdemo")) GTEST_SKIP() << "no demo data under " << DataDir();
  std::string dir = DataDir() + "/awdemo";
  auto [path, found] = awbase::FindFile(dir, "demo3.joy");
  ASSERT_TRUE(found);
  startPreset("demo", dir);
  if (HasFatalFailure()) return;
  Result<Bytes> joy = ReadFile(path);
  ASSERT_TRUE(joy.ok());
  awvm::DemoInput input(*joy);
  awvm::VM vm = newVM();
  vm.Vars.fill(0);
  ASSERT_TRUE(vm.LoadPart(16002).ok());
  startPart(vm, 16002);
  if (HasFatalFailure()) return;
  while (budget() && frames_ < 200000) {
    if (!lockstep(vm, input.Next(), "demo3.joy", true)) break;
  }
  ASSERT_FALSE(HasFailure());
  std::printf("demo3.joy: %d game frames compared, part %d at the end\n", frames_, vm.Part);
  RecordProperty("demo_frames", frames_);
  if (longRuns()) {
    EXPECT_NE(vm.Part, 16002) << "the recording leaves the part";
    EXPECT_EQ(peek("cur_part"), vm.Part - 16000);
  }
}

// The walkers' routes through parts 16003-16006 (awvm/walks.cpp), each run
// started from the state its walker sets: a fresh VM with a checkpoint in
// variable 0x00, or a copy of a running one (a save state of the console)
// with a room in 0x67 and the position in 0x01.
class WalkerTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    if (IsSkipped()) return;
    if (!HaveData("awfull")) GTEST_SKIP() << "no full game data under " << DataDir();
    shortRun_ = kShortWalk;
    startPreset("full", DataDir() + "/awfull");
  }

  // A run from a fresh VM: variable 0x00 = checkpoint (-1: none), the part
  // loaded on both.
  awvm::VM fresh(int part, int checkpoint) {
    newRun();
    awvm::VM vm = newVM();
    if (checkpoint >= 0) vm.Vars[0x00] = checkpoint;
    EXPECT_TRUE(vm.LoadPart(part).ok());
    startPart(vm, part);
    return vm;
  }

  // A running VM and the console's save state at the same game frame.
  struct Snapshot {
    awvm::VM vm;
    Bytes state;
  };
  Snapshot snapshot(const awvm::VM& vm) {
    Result<Bytes> s = emu_->SaveState();
    EXPECT_TRUE(s.ok());
    return Snapshot{vm, s.ok() ? *s : Bytes()};
  }
  // A run on a copy of the snapshot.
  awvm::VM resume(const Snapshot& s) {
    newRun();
    EXPECT_TRUE(emu_->LoadState(s.state).ok());
    return s.vm;
  }
  // A room run: a copy of the snapshot entering the room at position 325.
  awvm::VM room(const Snapshot& s, int room) {
    awvm::VM vm = resume(s);
    vm.Vars[0x67] = room - 1;
    vm.Vars[0x01] = 325;
    setVar(0x67, room - 1);
    setVar(0x01, 325);
    return vm;
  }

  struct Room {
    int room, frames;
    awvm::InputFunc input;
  };
  void rooms(const Snapshot& s, int part, std::initializer_list<Room> list) {
    for (const Room& r : list) {
      awvm::VM vm = room(s, r.room);
      steps(vm, r.frames, r.input,
            "part " + std::to_string(part) + " room " + std::to_string(r.room));
      if (HasFailure()) return;
    }
  }

  void report(int part) {
    std::printf(
        "walker %d: %d game frames compared; the longest, game frame %d of its run, took %d NES "
        "frames\n",
        part, frames_, longestAt_, longest_);
    RecordProperty("walker_frames", frames_);
  }
};

TEST_F(WalkerTest, Part16003) {
  if (HasFatalFailure()) return;
  constexpr int kPart = 16003;
  {
    awvm::VM a = fresh(kPart, 20);
    steps(a, 110, nullptr, "16003 checkpoint 20");
    ASSERT_FALSE(HasFailure());
  }
  awvm::VM b = fresh(kPart, 21);
  // The walk-in: turn back whenever the position decreased.
  int prev = 0;
  for (int f = 0; f < 220 && b.PC[63] == 0xFFFF && budget(); ++f) {
    int v = b.Vars[0x01];
    int flags = v < prev ? 2 : 1;
    prev = v;
    if (!lockstep(b, flags, "16003 walk-in")) break;
  }
  ASSERT_FALSE(HasFailure());
  if (b.Part != kPart || !budget()) return report(kPart);
  steps(b, 125, awvm::approach16003Input, "16003 approach");
  ASSERT_FALSE(HasFailure());
  if (b.Part != kPart || b.PC[63] == 0xFFFF) return report(kPart);
  Snapshot snap = snapshot(b);
  {
    awvm::VM fight = resume(snap);
    steps(fight, 160, awvm::fight16003Input, "16003 fight");
    ASSERT_FALSE(HasFailure());
  }
  rooms(snap, kPart,
        {{3, 55, awvm::combatRightInput},
         {4, 55, awvm::combatRightInput},
         {5, 85, awvm::elevatorInput},
         {35, 55, awvm::combatRightInput},
         {36, 55, awvm::combatRightInput},
         {37, 70, awvm::elevatorInput},
         {68, 55, awvm::combatRightInput},
         {69, 70, awvm::elevatorInput},
         {101, 130, awvm::combatRightInput}});
  report(kPart);
}

TEST_F(WalkerTest, Part16004) {
  if (HasFatalFailure()) return;
  constexpr int kPart = 16004;
  struct Checkpoint {
    int checkpoint, frames;
    awvm::InputFunc input;
  };
  const Checkpoint checkpoints[] = {
      {30, 80, awvm::forward16004Input},  {31, 95, awvm::back16004Input},
      {33, 180, awvm::forward16004Input}, {35, 160, awvm::back16004Input},
      {37, 100, awvm::forward16004Input}, {39, 150, awvm::forward16004Input},
      {39, 150, awvm::back16004Input},    {41, 240, awvm::forward16004Input},
      {41, 110, awvm::back16004Input},    {49, 140, awvm::forward16004Input},
      {49, 90, awvm::back16004Input},
  };
  for (const Checkpoint& c : checkpoints) {
    awvm::VM vm = fresh(kPart, c.checkpoint);
    steps(vm, c.frames, c.input, "16004 checkpoint " + std::to_string(c.checkpoint));
    ASSERT_FALSE(HasFailure());
  }
  awvm::VM base = fresh(kPart, 39);
  steps(base, 3, nullptr, "16004 checkpoint 39");
  ASSERT_FALSE(HasFailure());
  if (base.Part != kPart) return report(kPart);
  Snapshot snap = snapshot(base);
  rooms(snap, kPart,
        {{70, 55, awvm::rooms16004Input},
         {71, 70, awvm::rooms16004Input},
         {72, 60, awvm::rooms16004Input},
         {73, 55, awvm::rooms16004Input},
         {79, 60, awvm::rooms16004Input},
         {80, 60, awvm::rooms16004Input},
         {106, 55, awvm::rooms16004Input},
         {117, 60, awvm::rooms16004Input},
         {137, 90, awvm::rooms16004Input},
         {146, 60, awvm::rooms16004Input},
         {147, 60, awvm::rooms16004Input},
         {148, 60, awvm::rooms16004Input},
         {149, 65, awvm::rooms16004Input},
         {203, 95, awvm::rooms16004Input},
         {204, 60, awvm::rooms16004Input},
         {237, 70, awvm::rooms16004Input}});
  report(kPart);
}

TEST_F(WalkerTest, Part16005) {
  if (HasFatalFailure()) return;
  constexpr int kPart = 16005;
  const int segments[][2] = {
      {0, 156}, {4, 1}, {128, 1}, {0, 4}, {2, 1},   {2, 1},   {4, 1}, {128, 1}, {0, 4},
      {8, 1},   {8, 1}, {8, 1},   {1, 1}, {128, 1}, {0, 120}, {2, 1}, {128, 1}, {0, 120},
  };
  awvm::VM vm = fresh(kPart, -1);
  for (const auto& seg : segments) {
    for (int i = 0; i < seg[1] && budget(); ++i) {
      if (!lockstep(vm, seg[0], "16005")) break;
    }
    ASSERT_FALSE(HasFailure());
    if (vm.Part != kPart || !budget()) break;
  }
  report(kPart);
}

TEST_F(WalkerTest, Part16006) {
  if (HasFatalFailure()) return;
  constexpr int kPart = 16006;
  awvm::VM c = fresh(kPart, -1);
  steps(c, 4, nullptr, "16006 start");
  ASSERT_FALSE(HasFailure());
  if (c.Part != kPart) return report(kPart);
  Snapshot snap = snapshot(c);
  steps(c, 220, awvm::run16006Input, "16006 run");
  ASSERT_FALSE(HasFailure());
  rooms(snap, kPart,
        {{76, 90, awvm::rooms16006Input},
         {77, 90, awvm::rooms16006Input},
         {100, 700, awvm::long16006Input}});
  report(kPart);
}

// "PRESS BUTTON OR RETURN TO CONTINUE": with no input the hero of part
// 16002 drowns and the game waits for the action button. B (up) does not
// continue; A does, and the game restarts the level at its checkpoint, as on
// the model VM.
TEST_F(InputTest, ThePressButtonScreenContinuesOnA) {
  if (!HaveData("awdemo")) GTEST_SKIP() << "no demo data under " << DataDir();
  startPreset("demo", DataDir() + "/awdemo");
  if (HasFatalFailure()) return;
  awvm::VM vm = newVM();
  vm.Vars.fill(0);
  ASSERT_TRUE(vm.LoadPart(16002).ok());
  startPart(vm, 16002);
  if (HasFatalFailure()) return;
  // Thread 0 waits at 0x00F7 for the action button (0x00DB: for its release).
  constexpr int kWaiting = 0x00F7;
  for (int f = 0; f < 3000 && vm.PC[0] != kWaiting; ++f) ASSERT_TRUE(lockstep(vm, 0, "drowning"));
  ASSERT_EQ(vm.PC[0], kWaiting) << "the game waits for a button";
  ASSERT_EQ(threadPc(0), kWaiting);
  const char* shots = std::getenv("POLYCART_SHOTS");
  for (int i = 0; i < 8; ++i) emu_->RunFrame(0);
  if (shots != nullptr) {
    EXPECT_TRUE(WritePng(std::string(shots) + "/press_button.png", emu_->picture()).ok());
  }
  for (int f = 0; f < 4; ++f) ASSERT_TRUE(lockstep(vm, 8, "B held", true));
  EXPECT_EQ(threadPc(0), kWaiting) << "B is not the action button";
  ASSERT_TRUE(lockstep(vm, 0x80, "A"));
  EXPECT_NE(threadPc(0), kWaiting) << "A continues";
  for (int f = 0; f < 20; ++f) ASSERT_TRUE(lockstep(vm, 0, "after A"));
  EXPECT_EQ(var(0x00), 10) << "the level's checkpoint";
  EXPECT_EQ(peek("cur_part"), 2);
}

// The code screen (part 16008, reached with Select): its letters are drawn
// in a grid of two rows, cell 7 confirms and cell 15 erases; the D-pad moves
// the cursor (variables 0xFC and 0xE5) and A types the letter under it. A
// wrong code, an erased letter and then a valid code are typed with the
// joypad in lock step with the model VM; the valid code takes both where a
// model VM goes that is given the same characters as typed keys (variable
// 0xDA, the game's keyboard input).
class CodeScreenTest : public InputTest {
 protected:
  // The cell of each letter of the grid, and the two commands.
  static int cellOf(char c) {
    static const std::map<char, int> cells = {{'B', 0},  {'C', 1},  {'D', 2},  {'F', 3},  {'G', 4},
                                              {'H', 5},  {'J', 8},  {'K', 9},  {'L', 10}, {'R', 11},
                                              {'T', 12}, {'X', 13}, {'\r', 7}, {'\b', 15}};
    return cells.at(c);
  }
  // The cursor after one move, as the part moves it.
  static int moved(int cell, int flags) {
    int fc = flags & 1 ? 1 : flags & 2 ? -1 : 0;
    int fb = flags & 4 ? 1 : flags & 8 ? -1 : 0;
    if (fb == 1 && cell <= 7) cell += 8;
    if (fb == -1 && cell >= 8) cell -= 8;
    cell = (cell + fc) & 15;
    if (cell == 6) cell += fc;
    if (cell == 14) cell += fc;
    return cell;
  }
  // The shortest list of moves from one cell to another.
  static std::vector<int> route(int from, int to) {
    std::map<int, std::vector<int>> seen = {{from, {}}};
    std::deque<int> q = {from};
    while (!q.empty()) {
      int c = q.front();
      q.pop_front();
      if (c == to) return seen[c];
      for (int f : {1, 2, 4, 8}) {
        int n = moved(c, f);
        if (seen.count(n) != 0) continue;
        seen[n] = seen[c];
        seen[n].push_back(f);
        q.push_back(n);
      }
    }
    return {};
  }

  // Types the keys with the joypad: moves (up as B), then A, each held
  // for two game frames and released for three. False when the part changed.
  bool type(awvm::VM& vm, const std::string& keys) {
    for (char k : keys) {
      for (int f : route(vm.Vars[0x01], cellOf(k))) {
        if (!press(vm, f)) return false;
      }
      if (vm.Vars[0x01] != cellOf(k)) {
        ADD_FAILURE() << "cursor at " << vm.Vars[0x01] << ", not on " << cellOf(k);
        return false;
      }
      if (!press(vm, 0x80)) return false;
    }
    return true;
  }
  bool press(awvm::VM& vm, int flags) {
    for (int i = 0; i < 5; ++i) {
      int f = i < 2 ? flags : 0;
      if (modelOnly_) {
        int part = vm.Part;
        awvm::walkerInput(vm, f);
        Result<bool> r = vm.Frame();
        if (!r.ok() || !*r || vm.Part != part) return false;
      } else if (!lockstep(vm, f, "code screen", true)) {
        return false;
      }
    }
    return true;
  }

  struct GameCode {
    std::string keys;  // the four letters
    int checkpoint, part;
  };
  // The codes part 16008 accepts, from its bytecode: four tests of the
  // letter variables 0x1E-0x21 (letter codes 10-35 for A-Z, -1 for none),
  // then the checkpoint set into variable 0x00 and the part loaded.
  static std::vector<GameCode> gameCodes(const Bytes& code) {
    std::vector<GameCode> out;
    for (size_t i = 0; i + 30 < code.size(); ++i) {
      size_t p = i;
      std::string keys;
      for (int v = 0x1E; v <= 0x21; ++v) {
        if (code[p] != 0x0A || code[p + 2] != v || (code[p + 1] & 0x80) != 0) break;
        bool wide = (code[p + 1] & 0x40) != 0;
        int val = wide ? static_cast<int16_t>(code[p + 3] << 8 | code[p + 4]) : code[p + 3];
        keys += val >= 10 && val <= 35 ? static_cast<char>('A' + val - 10) : '?';
        p += wide ? 7 : 6;
      }
      if (keys.size() != 4 || code[p] != 0x00 || code[p + 1] != 0x00 || code[p + 4] != 0x19)
        continue;
      out.push_back({keys, code[p + 2] << 8 | code[p + 3], code[p + 5] << 8 | code[p + 6]});
    }
    return out;
  }

  bool modelOnly_ = false;
};

TEST_F(CodeScreenTest, TypesCodesWithTheJoypad) {
  if (!HaveData("awfull")) GTEST_SKIP() << "no full game data under " << DataDir();
  startPreset("full", DataDir() + "/awfull");
  if (HasFatalFailure()) return;
  // Select, with the interpreter held: the part loads at once.
  for (int i = 0; i < 3; ++i) emu_->RunFrame(kSelect);
  ASSERT_EQ(peek("cur_part"), 8);
  awvm::VM vm = newVM();
  for (int n = 0; n < 256; ++n) vm.Vars[n] = var(n);
  ASSERT_TRUE(vm.LoadPart(16008).ok());
  const awvm::VM start = vm;
  for (int f = 0; f < 10; ++f) ASSERT_TRUE(lockstep(vm, 0, "code screen start"));
  ASSERT_EQ(vm.Vars[0x01], 3) << "the cursor starts on F";
  // A wrong code: the part says so and starts again.
  ASSERT_TRUE(type(vm, "BBBB\r"));
  for (int f = 0; f < 30; ++f) ASSERT_TRUE(lockstep(vm, 0, "wrong code"));
  EXPECT_EQ(vm.Vars[0x02], 0) << "no letters typed";
  // HTDC: a letter too many erased on the way.
  ASSERT_TRUE(type(vm, "HTDX\bC"));
  for (int i = 0; i < 8; ++i) emu_->RunFrame(0);
  const char* shots = std::getenv("POLYCART_SHOTS");
  if (shots != nullptr) {
    EXPECT_TRUE(WritePng(std::string(shots) + "/code_screen.png", emu_->picture()).ok());
  }
  EXPECT_FALSE(type(vm, "\r")) << "the part changes";
  for (int f = 0; f < 3 && vm.Part == 16008; ++f) lockstep(vm, 0, "code accepted");
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(vm.Part, 16003);
  EXPECT_EQ(vm.Vars[0x00], 20) << "the checkpoint of the code";
  EXPECT_EQ(peek("cur_part"), 3);
  EXPECT_EQ(var(0x00), 20);
  std::printf("code screen: %d game frames compared\n", frames_);

  // The same characters typed as keys, on the model VM alone.
  awvm::VM keys = start;
  for (int f = 0; f < 10; ++f) ASSERT_TRUE(keys.Frame().ok());
  for (char c : std::string("HTDC\r")) {
    for (int i = 0; i < 5 && keys.Part == 16008; ++i) {
      awvm::walkerInput(keys, 0);
      keys.Vars[0xDA] = i < 2 ? c : 0;
      ASSERT_TRUE(keys.Frame().ok());
    }
  }
  for (int f = 0; f < 3 && keys.Part == 16008; ++f) ASSERT_TRUE(keys.Frame().ok());
  EXPECT_EQ(keys.Part, 16003);
  EXPECT_EQ(keys.Vars[0x00], 20);
}

// Every code the part accepts can be typed with the joypad (on the model VM,
// with the flags the console's buttons give): each starts its part at its
// checkpoint.
TEST_F(CodeScreenTest, EveryCodeCanBeTypedWithTheJoypad) {
  if (!HaveData("awfull")) GTEST_SKIP() << "no full game data under " << DataDir();
  startPreset("full", DataDir() + "/awfull");
  if (HasFatalFailure()) return;
  Result<awbase::ResBytes> code = data_->Load(cfg_.Parts.at(16008)[1]);
  ASSERT_TRUE(code.ok());
  std::vector<GameCode> codes = gameCodes(**code);
  ASSERT_GE(codes.size(), 20u);
  modelOnly_ = true;
  int typed = 0;
  for (const GameCode& c : codes) {
    if (c.keys.find('?') != std::string::npos) continue;  // the empty code
    awvm::VM vm = newVM();
    ASSERT_TRUE(vm.LoadPart(16008).ok());
    for (int f = 0; f < 10; ++f) ASSERT_TRUE(vm.Frame().ok());
    ASSERT_TRUE(type(vm, c.keys)) << c.keys;
    EXPECT_FALSE(type(vm, "\r")) << c.keys << ": the part changes";
    for (int f = 0; f < 3 && vm.Part == 16008; ++f) ASSERT_TRUE(vm.Frame().ok());
    EXPECT_EQ(vm.Part, c.part) << c.keys;
    EXPECT_EQ(vm.Vars[0x00], c.checkpoint) << c.keys;
    ++typed;
  }
  std::printf("%d codes typed\n", typed);
  EXPECT_EQ(typed, static_cast<int>(codes.size()) - 1);
}

// Select pressed for one NES frame while a long game frame runs still
// switches to the code screen.
TEST_F(CodeScreenTest, ASelectShorterThanAGameFrameIsSeen) {
  if (!HaveData("awfull")) GTEST_SKIP() << "no full game data under " << DataDir();
  startPreset("full", DataDir() + "/awfull");
  if (HasFatalFailure()) return;
  awvm::VM vm = newVM();
  ASSERT_TRUE(vm.LoadPart(16002).ok());
  startPart(vm, 16002);
  if (HasFatalFailure()) return;
  for (int f = 0; f < 30; ++f) ASSERT_TRUE(step(0));
  // A game frame of 16002 takes several NES frames: tap Select in its second.
  int g = gframe();
  stopAt(g + 1);
  emu_->RunFrame(0);
  emu_->RunFrame(kSelect);
  ASSERT_EQ(gframe(), g) << "the game frame is still running";
  for (int i = 0; i < 30 && peek("cur_part") != 8; ++i) emu_->RunFrame(0);
  EXPECT_EQ(peek("cur_part"), 8);
}

}  // namespace
}  // namespace polycart::emu
