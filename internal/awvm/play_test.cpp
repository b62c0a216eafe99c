/*
 * Tests the scripted play on small programs assembled in memory, so that every expected frame
 * count can be worked out by hand. The first tests check the input side alone: decoding of demo
 * records, the variables written from flags, and the frame tables. The later ones put those
 * programs into a World, whose source, part table and profile are handed to stepFrames, PlayDemo3
 * and the walkers. They then check where play stopped, what the frame callback saw and what the
 * shared profile gained.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "awvm/profiler.h"
#include "awvm/vmtest.h"
#include "result/file.h"
#include "testsupport/testsupport.h"

namespace polycart::awvm {
namespace {

using vmtest::Asm;
using vmtest::World;

// Asks for n frames whatever the record length, so a test can look past the end of the input and
// see the zeros there.
std::vector<int> demoFlags(Bytes b, int n) {
  DemoInput in(std::move(b));
  std::vector<int> out;
  for (int i = 0; i < n; i++) out.push_back(in.Next());
  return out;
}

TEST(DemoInput, Records) {
  // The first record lasts exactly 3 frames, the second 1 + 0 = 1 frame, and the last two calls
  // find no record left.
  EXPECT_EQ(demoFlags({0x01, 0x03, 0x02, 0x00}, 6), (std::vector<int>{1, 1, 1, 2, 0, 0}));
  // A first count of 0 applies the second record from the first frame.
  EXPECT_EQ(demoFlags({0x01, 0x00, 0x05, 0x01}, 4), (std::vector<int>{5, 5, 0, 0}));
  // A lone flags byte is not used at all, as the constructor needs a full pair.
  EXPECT_EQ(demoFlags({0x09}, 3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(demoFlags({}, 2), (std::vector<int>{0, 0}));
  // A last record without its count byte is no input.
  EXPECT_EQ(demoFlags({0x01, 0x01, 0x03}, 3), (std::vector<int>{1, 0, 0}));
}

TEST(Input, VariablesWritten) {
  struct Case {
    int flags;
    int fc, fb, fd, fa;
  };
  // 0x03 sets both horizontal bits and expects +1, because the first bit tested wins. 0x0A has
  // only the minus bits, giving -1 on both axes while the raw low nibble stays 10.
  for (Case c : {Case{0x85, 1, 1, 5, 1}, Case{0x0A, -1, -1, 10, 0}, Case{0x03, 1, 0, 3, 0},
                 Case{0x0C, 0, 1, 12, 0}, Case{0x00, 0, 0, 0, 0}}) {
    World w;
    VM a = w.vm(), b = w.vm();
    walkerInput(a, c.flags);
    // A non-zero start value shows that demoInput really writes 0 to 0xE5 and does not just leave
    // it alone.
    b.Vars[0xE5] = 77;
    demoInput(b, c.flags);
    for (VM* v : {&a, &b}) {
      EXPECT_EQ(v->Vars[0xFC], c.fc) << c.flags;
      EXPECT_EQ(v->Vars[0xFB], c.fb) << c.flags;
      EXPECT_EQ(v->Vars[0xFD], c.fd) << c.flags;
      EXPECT_EQ(v->Vars[0xFE], c.flags) << c.flags;
      EXPECT_EQ(v->Vars[0xFA], c.fa) << c.flags;
    }
    EXPECT_EQ(a.Vars[0xE5], c.fb);
    EXPECT_EQ(b.Vars[0xE5], 0);
  }
}

// The cases sit on both sides of the limits in each table, where an off-by-one would show. Indexes
// such as 64 + 48 and 76 + 3 check that the cycle wraps.
TEST(Input, ScriptTables) {
  World w;
  VM vm = w.vm();
  struct Case {
    InputFunc f;
    int i, want;
  };
  std::vector<Case> cases = {
      {combatRightInput, 13, 1},      {combatRightInput, 14, 128},  {combatRightInput, 33, 128},
      {combatRightInput, 34, 0},      {combatRightInput, 37, 0},    {combatRightInput, 48, 9},
      {combatRightInput, 64 + 48, 9}, {elevatorInput, 34, 1},       {elevatorInput, 35, 4},
      {elevatorInput, 64, 4},         {elevatorInput, 65, 8},       {fight16003Input, 14, 1},
      {fight16003Input, 54, 128},     {fight16003Input, 61, 0},     {fight16003Input, 72, 128},
      {fight16003Input, 76, 129},     {forward16004Input, 2, 128},  {forward16004Input, 20, 9},
      {forward16004Input, 70, 9},     {forward16004Input, 38, 128}, {forward16004Input, 62, 0},
      {forward16004Input, 76 + 3, 1}, {back16004Input, 2, 128},     {back16004Input, 54, 10},
      {back16004Input, 3, 2},         {rooms16004Input, 22, 128},   {rooms16004Input, 52, 0},
      {rooms16004Input, 53, 1},       {rooms16006Input, 3, 128},    {rooms16006Input, 4, 1},
  };
  for (auto& c : cases) EXPECT_EQ(c.f(c.i, vm), c.want) << c.i;
  // 241 and 259 are the first values outside the band 242 to 258, so they must give opposite
  // directions whatever the frame.
  vm.Vars[0x01] = 241;
  EXPECT_EQ(approach16003Input(7, vm), 1);
  vm.Vars[0x01] = 259;
  EXPECT_EQ(approach16003Input(7, vm), 2);
  vm.Vars[0x01] = 250;
  EXPECT_EQ(approach16003Input(5, vm), 0);
  EXPECT_EQ(approach16003Input(4, vm), 4);
  // Frame 0 would give 128 by its position in the cycle; the value 74 overrides that.
  vm.Vars[0x67] = 74;
  EXPECT_EQ(run16006Input(0, vm), 129);
  vm.Vars[0x67] = 0;
  EXPECT_EQ(run16006Input(30, vm), 128);
  EXPECT_EQ(run16006Input(33, vm), 129);
  vm.Vars[0x67] = 146;
  vm.Vars[0x01] = 262;
  EXPECT_EQ(long16006Input(0, vm), 1);
  vm.Vars[0x01] = 263;
  EXPECT_EQ(long16006Input(4, vm), 0);
  EXPECT_EQ(long16006Input(3, vm), 128);
  // With 0x67 at 145 the position in 0x01 no longer matters, although it is still 263.
  vm.Vars[0x67] = 145;
  EXPECT_EQ(long16006Input(3, vm), 1);
}

TEST(StepFrames, StopsWhenThePartChanges) {
  World w;
  // Counts frames and switches after the third.
  Asm a;
  // The 14 is the byte offset of the load: 4 bytes of addc, 6 of the conditional jump, 1 of yield
  // and 3 of jmp come before it. The jump is taken when variable 9 reaches 3.
  a.addc(9, 1).raw({0x0A, 0x00, 9, 3}).word(14).yield().jmp(0).load(16002);
  w.addPart(16001, a.b);
  w.addPart(16002, Asm().yield().jmp(0).b);
  VM vm = w.loaded();
  auto n = stepFrames(vm, 16001, 10, [](int, const VM&) { return 0x81; });
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 4);  // the fourth frame loads 16002
  EXPECT_EQ(vm.Part, 16002);
  EXPECT_EQ(vm.Vars[0xFE], 0x81);
  VM v2 = w.loaded();
  // A null input function means flags 0 on each frame, and here the limit of 2 ends the run before
  // the part can change.
  n = stepFrames(v2, 16001, 2, nullptr);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 2);
  EXPECT_EQ(v2.Vars[0xFE], 0);
}

using testsupport::TempDir;

// The file is written as Demo3.JOY while PlayDemo3 asks for demo3.joy, so the test also relies on
// a lookup that ignores case.
TEST(PlayDemo3, ReplaysUntilThePartEnds) {
  TempDir dir;
  // Right for 3 frames, then action once, then nothing.
  ASSERT_TRUE(
      WriteFileAtomic(JoinPath(dir.path(), "Demo3.JOY"), Bytes{0x01, 0x03, 0x80, 0x00}).ok());
  World w;
  w.src.dir = dir.path();
  // 16002 adds the input to var 9 each frame; after action it loads 16001.
  Asm a;
  // Byte 13 is the load, after 3 bytes of add, 6 of the jump, 1 of yield and 3 of jmp. The jump
  // needs 0xFA to be 1, which the flags 0x80 of the second record give in frame 4.
  a.add(9, 0xFC).raw({0x0A, 0x00, 0xFA, 1}).word(13).yield().jmp(0).load(16001);
  w.addPart(16002, a.b);
  w.addPart(16001, Asm().yield().b);
  auto res = PlayDemo3(w.src, w.parts, w.prof, nullptr, nullptr, 600);
  ASSERT_TRUE(res.ok()) << res.error().message();
  ASSERT_TRUE(res->has_value());
  const DemoResult& d = **res;
  EXPECT_EQ(d.Frames, 5);  // 4 frames in 16002, the fifth starts 16001
  EXPECT_TRUE(d.Reached);
  EXPECT_EQ(d.Part, 16001);
  // Both parts land in the profile passed in, in load order.
  EXPECT_EQ(w.prof.PartsSeen, (std::vector<int>{16002, 16001}));

  // Without part 16002 in the table there is no replay.
  World w2;
  w2.src.dir = dir.path();
  w2.addPart(16001, Asm().yield().b);
  auto none = PlayDemo3(w2.src, w2.parts, w2.prof, nullptr, nullptr, 600);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  // Nor without the file.
  World w3;
  w3.addPart(16002, a.b);
  auto nofile = PlayDemo3(w3.src, w3.parts, w3.prof, nullptr, nullptr, 600);
  ASSERT_TRUE(nofile.ok());
  EXPECT_FALSE(nofile->has_value());
}

TEST(PlayDemo3, StartsFromZeroVariablesAndStopsOnTime) {
  TempDir dir;
  // An empty file is still a file: the replay runs with flags 0 throughout instead of being
  // skipped.
  ASSERT_TRUE(WriteFileAtomic(JoinPath(dir.path(), "demo3.joy"), Bytes{}).ok());
  World w;
  w.src.dir = dir.path();
  // Frame length 1.6 s; var 0x3C copied to var 5 before the first display.
  w.addPart(16002, Asm().mov(5, 0x3C).set(0xFF, 80).display(0).yield().jmp(3).b);
  // One entry per displayed frame, holding the copy of 0x3C that the program made.
  std::vector<int> seen;
  auto res = PlayDemo3(
      w.src, w.parts, w.prof,
      [&](const VM& vm, std::span<const uint8_t>, int) { seen.push_back(vm.Vars[5]); }, nullptr,
      10);
  ASSERT_TRUE(res.ok());
  ASSERT_TRUE(res->has_value());
  // After 6 frames the clock is at 9.6 s, still below 10, so a seventh is played.
  EXPECT_EQ((*res)->Frames, 7);  // 7 * 1.6 = 11.2 s >= 10
  EXPECT_FALSE((*res)->Reached);
  EXPECT_DOUBLE_EQ((*res)->Clock, 7 * 1.6);
  EXPECT_EQ(seen, std::vector<int>(7, 0));  // 0x3C starts at 0, not 23100
}

// A part that shows palette pal every frame.
Bytes showPalette(int pal) { return Asm().pal(pal).fill(0, 1).display(0).yield().jmp(0).b; }

TEST(RunWalkers, OnlyThePartsPresent) {
  World w;
  // The jump to byte 6 skips both palette commands. Palette 2 is selected but replaced before the
  // display, so the part uses two palettes and only one becomes live.
  w.addPart(16005, Asm().pal(2).pal(3).fill(0, 1).display(0).yield().jmp(6).b);
  // 16007 is counted in the totals but not walked, so its palette stays without statistics.
  w.addPart(16007, showPalette(4));
  // Outside the range 16003 to 16007, so it must not appear in the per-part maps.
  w.addPart(16001, showPalette(1));
  RunEnv env;
  env.data = &w.src;
  env.parts = &w.parts;
  env.prof = &w.prof;
  std::vector<std::string> lines;
  auto res = RunWalkers(env, [&](const std::string& l) { lines.push_back(l); });
  ASSERT_TRUE(res.ok()) << res.error().message();
  ASSERT_TRUE(res->has_value());
  const WalkerResult& r = **res;
  EXPECT_EQ(r.Frames, 417);  // the segments of the 16005 walk
  EXPECT_EQ(r.PerPartTotal, (std::map<int, int>{{16005, 2}, {16007, 1}}));
  EXPECT_EQ(r.PerPartLive, (std::map<int, int>{{16005, 1}, {16007, 0}}));
  EXPECT_EQ(r.AddedPals, 1);
  EXPECT_EQ(r.LivePals, 1);
  EXPECT_EQ(r.TotalPals, 3);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("  colour profile, room walkers (16003-16007): 417 VM frames, ", 0), 0u)
      << lines[0];
  EXPECT_NE(lines[0].find(" s, +1 live palettes (covering 1/3 total palettes)"), std::string::npos)
      << lines[0];

  // A second run adds nothing new.
  auto again = RunWalkers(env, nullptr);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)->AddedPals, 0);

  World none;
  none.addPart(16007, showPalette(4));
  RunEnv e2 = env;
  e2.data = &none.src;
  e2.parts = &none.parts;
  // 16007 alone is not enough for a result, as none of the four walks applies.
  auto nothing = RunWalkers(e2, nullptr);
  ASSERT_TRUE(nothing.ok());
  EXPECT_FALSE(nothing->has_value());
}

TEST(RunWalkers, RoomRunsStartFromTheSnapshot) {
  // 16006 counts its frames in var 9; a room run must continue the count of
  // the snapshot, not restart it.
  World w;
  Asm a;
  a.addc(9, 1).display(0).yield().jmp(0);
  w.addPart(16006, a.b);
  RunEnv env;
  env.data = &w.src;
  env.parts = &w.parts;
  env.prof = &w.prof;
  std::vector<int> counts;
  // Each displayed frame appends the counter, so the vector lists the runs one after another in
  // the order they were played.
  env.onFrame = [&](const VM& vm, std::span<const uint8_t>, int) { counts.push_back(vm.Vars[9]); };
  auto n = walk16006(env);
  ASSERT_TRUE(n.ok());
  // Four frames lead up to the snapshot; the other numbers are the lengths of the runs that
  // follow.
  EXPECT_EQ(*n, 4 + 220 + 90 + 90 + 700);
  ASSERT_EQ(counts.size(), size_t(*n));
  EXPECT_EQ(counts[4 + 220], 5);  // the first room frame follows frame 4 of the snapshot
  EXPECT_EQ(counts[4 + 220 + 90], 5);
  // The 700-frame run also starts at the snapshot's 4, so it ends at 704 and not at the sum of all
  // the runs.
  EXPECT_EQ(counts.back(), 4 + 700);
}

}  // namespace
}  // namespace polycart::awvm
