/*
 * Assembles short bytecode programs, runs them a frame at a time and checks the VM fields they
 * leave behind. A World supplies the parts, strings and profile and has to outlive the VM, which
 * is given pointers into it. Jump targets are plain byte offsets, so changing an instruction's
 * length moves the hand-computed targets after it. Several tests depend on a request made in one
 * frame taking effect only in the next. The music tests also drive the player on its own, without
 * a VM.
 */
#include "awvm/vm.h"

#include <gtest/gtest.h>

#include "awvm/vmtest.h"

namespace polycart::awvm {
namespace {

using vmtest::Asm;
using vmtest::World;

// Runs a one-thread program for one frame and returns the VM.
VM runProgram(World& w, const Asm& a, std::vector<IVar> init = {}) {
  w.addPart(16001, a.b);
  VM vm = w.loaded(16001, std::move(init));
  auto ok = vm.Frame();
  // EXPECT is needed here because gtest's ASSERT macros only work in functions that return void.
  EXPECT_TRUE(ok.ok() && *ok);
  return vm;
}

TEST(VMNew, InitialState) {
  World w;
  w.addPart(16001, Asm().kill().b);
  // 0x13C keeps its low byte and sets variable 0x3C; 0x18000 keeps its low 16 bits, 0x8000, which
  // is -32768 signed. This also replaces the 23100 that variable 0x3C holds without settings.
  VM vm = w.vm({{0x13C, 0x18000}, {7, 5}, {7, -3}, {0x55, 40000}});
  EXPECT_EQ(vm.Vars[0x3C], -32768);  // K & 0xFF, V as signed 16 bits
  EXPECT_EQ(vm.Vars[7], -3);         // the later setting wins
  EXPECT_EQ(vm.Vars[0x55], 40000 - 65536);
  VM plain = w.vm();
  EXPECT_EQ(plain.Vars[0x3C], 23100);
  EXPECT_EQ(plain.Front, 2);
  EXPECT_EQ(plain.Back, 1);
  EXPECT_EQ(plain.Work, 2);
  EXPECT_EQ(plain.PalReq, -1);
  EXPECT_EQ(plain.Part, -1);
  for (int i = 0; i < 64; i++) {
    EXPECT_EQ(plain.PC[i], 0xFFFF);
    EXPECT_EQ(plain.ReqPC[i], -1);
  }
  for (int p = 0; p < 4; p++) EXPECT_EQ(plain.Pages[p].size(), size_t(kPageSize));
}

struct ArithCase {
  const char* name;
  Asm code;
  int var;
  int want;
};

TEST(VMStep, Arithmetic) {
  // Results are kept as signed 16-bit values: 30000 + 30000 = 60000 becomes 60000 - 65536 = -5536.
  // The shift count 17 acts as 17 mod 16 = 1, and 0x4001 << 2 = 0x10004 keeps only 4. An
  // arithmetic right shift of 0xFFFE would give -1 instead of 32767. In the dbra case variable 1
  // drops from 1 to 0, so the jump back to 0 is not taken and variable 2 gets set.
  std::vector<ArithCase> cases = {
      {"set 0x8000", Asm().set(1, 0x8000), 1, -32768},
      {"add wraps", Asm().set(1, 30000).set(2, 30000).add(1, 2), 1, -5536},
      {"addconst negative", Asm().set(1, 5).addc(1, 0xFFFE), 1, 3},
      {"addconst wraps", Asm().set(1, 32767).addc(1, 1), 1, -32768},
      {"sub wraps", Asm().set(1, -30000 & 0xFFFF).set(2, 30000).sub(1, 2), 1, 5536},
      {"mov", Asm().set(2, 1234).mov(1, 2), 1, 1234},
      {"and", Asm().set(1, 0xF0F0).andc(1, 0x0FF0), 1, 0x00F0},
      {"or", Asm().set(1, 0x0F00).orc(1, 0x8001), 1, int16_t(0x8F01)},
      {"shl by 17 shifts by 1", Asm().set(1, 3).shl(1, 17), 1, 6},
      {"shl drops high bits", Asm().set(1, 0x4001).shl(1, 2), 1, 4},
      {"shr is logical", Asm().set(1, 0xFFFE).shr(1, 1), 1, 32767},
      {"dbra to zero", Asm().set(1, 1).dbra(1, 0).set(2, 9), 2, 9},
  };
  for (auto& c : cases) {
    World w;
    // Appends to the table entry itself, which is why the loop takes a non-const reference.
    c.code.kill();
    VM vm = runProgram(w, c.code);
    EXPECT_EQ(vm.Vars[c.var], c.want) << c.name;
  }
}

TEST(VMStep, DbraJumpsWhileNotZero) {
  World w;
  Asm a;
  a.set(1, 3);  // 0
  int loop = a.here();
  // The body runs before the test: variable 1 goes 3, 2, 1, 0, jumping back after the first two
  // decrements, so variable 2 is raised three times.
  a.addc(2, 1).dbra(1, loop).kill();
  VM vm = runProgram(w, a);
  EXPECT_EQ(vm.Vars[2], 3);
  EXPECT_EQ(vm.Vars[1], 0);
}

// opCondJmp: each condition code against a < v, a = v, a > v.
TEST(VMStep, CondJmpConditions) {
  // Expected jumps for (less, equal, greater) per condition code 0-7.
  const bool want[8][3] = {{false, true, false},  {true, false, true},  {false, false, true},
                           {false, true, true},   {true, false, false}, {true, true, false},
                           {false, false, false}, {false, false, false}};
  const int values[3] = {6, 5, 4};  // a = 5 less than, equal to, greater than v
  for (int c = 0; c < 8; c++) {
    for (int k = 0; k < 3; k++) {
      World w;
      Asm a;
      a.set(1, 5);
      // Condition with an 8-bit constant: 0x0A, cond, var, value, target.
      int at = a.here();
      // The instruction is 6 bytes and the fall-through block 5 (set 4, kill 1). With at = 4 the
      // target is 15, the start of the block that sets variable 3.
      a.raw({0x0A, c, 1, values[k]}).word(at + 6 + 5);
      a.set(2, 1).kill();  // fall-through marks var 2
      a.set(3, 1).kill();  // target marks var 3 (at at + 6 + 5)
      VM vm = runProgram(w, a);
      EXPECT_EQ(vm.Vars[3] == 1, want[c][k]) << "cond " << c << " v " << values[k];
      // Checking both markers proves that exactly one path ran. Codes 6 and 7 have no jumping
      // case, so they always fall through.
      EXPECT_EQ(vm.Vars[2] == 1, !want[c][k]) << "cond " << c << " v " << values[k];
    }
  }
}

TEST(VMStep, CondJmpOperandForms) {
  {
    // 0x40: 16-bit constant, 7 bytes; -300 == -300 jumps.
    World w;
    Asm a;
    a.set(1, -300 & 0xFFFF);
    // The wider constant makes the instruction 7 bytes, so the target is 4 + 7 + 5 = 16.
    a.raw({0x0A, 0x40, 1}).word(-300 & 0xFFFF).word(4 + 7 + 5);
    a.set(2, 1).kill().set(3, 1).kill();
    VM vm = runProgram(w, a);
    EXPECT_EQ(vm.Vars[3], 1);
    EXPECT_EQ(vm.Vars[2], 0);
  }
  {
    // 0x00 with constant 0xFF compares as 255, not -1.
    World w;
    Asm a;
    a.set(1, 255);
    a.raw({0x0A, 0x00, 1, 0xFF}).word(4 + 6 + 5);
    a.set(2, 1).kill().set(3, 1).kill();
    VM vm = runProgram(w, a);
    EXPECT_EQ(vm.Vars[3], 1);
  }
  {
    // 0x82: variable against variable, jump on greater.
    World w;
    Asm a;
    a.set(1, 7).set(4, -7 & 0xFFFF);
    // Two set instructions come first, hence the 8. The operand 4 is a variable number here: 7 is
    // compared with variable 4, which holds -7.
    a.raw({0x0A, 0x82, 1, 4}).word(8 + 6 + 5);
    a.set(2, 1).kill().set(3, 1).kill();
    VM vm = runProgram(w, a);
    EXPECT_EQ(vm.Vars[3], 1);
  }
}

TEST(VMThreads, RunawayThreadEndsAndOthersRun) {
  World w;
  Asm a;
  a.setvec(1, 0).setvec(0, 0).yield();  // patched below
  int spin = a.here();
  a.jmp(spin);
  int other = a.here();
  a.set(5, 7).yield().kill();
  // A setvec is opcode, thread, then a big-endian target, so the first one's target lies in bytes
  // 2 and 3 and the second one's in 6 and 7. The zeros assembled above are placeholders, as the
  // labels are known only after the later code is laid out.
  a.b[2] = uint8_t(other >> 8), a.b[3] = uint8_t(other);
  a.b[6] = uint8_t(spin >> 8), a.b[7] = uint8_t(spin);
  w.addPart(16001, a.b);
  VM vm = w.loaded();
  // Frame 1 only records the two vectors. In frame 2 thread 0 starts at the endless jump and
  // thread 1 at its own code.
  ASSERT_TRUE(vmtest::runFrames(vm, 2));
  EXPECT_EQ(vm.PC[0], 0xFFFF);  // ended after 200000 instructions
  EXPECT_EQ(vm.Vars[5], 7);     // thread 1 still ran in that frame
  EXPECT_NE(vm.PC[1], 0xFFFF);
}

TEST(VMThreads, PartSwitchEndsTheFrame) {
  World w;
  Asm a;
  a.setvec(1, 0).yield().load(16002).kill();
  int t1 = a.here();
  a.set(5, 1).yield();
  a.b[2] = uint8_t(t1 >> 8), a.b[3] = uint8_t(t1);
  w.addPart(16001, a.b);
  w.addPart(16002, Asm().addc(7, 1).yield().jmp(0).b);
  VM vm = w.loaded();
  // Frame 1 starts the request for thread 1, and frame 2 resumes thread 0 at the load. The new
  // part is only requested at this point; it is loaded by the third frame.
  ASSERT_TRUE(vmtest::runFrames(vm, 2));
  EXPECT_EQ(vm.ReqPart, 16002);
  EXPECT_EQ(vm.PC[0], 0xFFFF);
  EXPECT_EQ(vm.Vars[5], 0);  // thread 1 did not run after the switch
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_EQ(vm.Part, 16002);
  EXPECT_EQ(vm.Vars[7], 1);
  for (int i = 1; i < 64; i++) EXPECT_EQ(vm.PC[i], 0xFFFF) << i;
  EXPECT_EQ(w.prof.PartsSeen, (std::vector<int>{16001, 16002}));
}

TEST(VMThreads, SwitchToUnknownPartEndsTheRun) {
  World w;
  w.addPart(16001, Asm().load(16009).b);
  VM vm = w.loaded();
  auto first = vm.Frame();
  ASSERT_TRUE(first.ok() && *first);
  auto second = vm.Frame();
  ASSERT_TRUE(second.ok());
  // An unknown part is reported as a normal stop, a successful result holding false, and not as an
  // error. The request is cleared as well.
  EXPECT_FALSE(*second);
  EXPECT_EQ(vm.ReqPart, -1);
}

TEST(VMThreads, ResetThreadsTakesEffectNextFrame) {
  World w;
  Asm a;
  // Action 2 asks for the thread to be deactivated. Thread 0 names itself, still finishes the
  // frame up to its yield, and is gone before it could reach the second addc.
  a.reset(0, 0, 2).addc(5, 1).yield().addc(6, 1).yield();
  w.addPart(16001, a.b);
  VM vm = w.loaded();
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_EQ(vm.Vars[5], 1);  // the running thread went on
  EXPECT_NE(vm.PC[0], 0xFFFF);
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_EQ(vm.PC[0], 0xFFFF);
  EXPECT_EQ(vm.Vars[6], 0);
}

TEST(VMThreads, PauseAndResume) {
  World w;
  Asm a;
  a.setvec(1, 0).yield().kill();  // patched: thread 1 counts frames
  int t1 = a.here();
  a.addc(5, 1).yield().jmp(t1);
  a.b[2] = uint8_t(t1 >> 8), a.b[3] = uint8_t(t1);
  w.addPart(16001, a.b);
  VM vm = w.loaded();
  ASSERT_TRUE(vmtest::runFrames(vm, 3));  // thread 1 ran in frames 2 and 3
  EXPECT_EQ(vm.Vars[5], 2);
  // Pausing keeps the thread's counter, so after the resume it goes on from its yield and the
  // count moves from 2 to 3.
  vm.ReqState[1] = 1;
  ASSERT_TRUE(vmtest::runFrames(vm, 2));
  EXPECT_EQ(vm.Vars[5], 2);
  vm.ReqState[1] = 0;
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_EQ(vm.Vars[5], 3);
  // first > last does nothing; a range reaching 63 is fine.
  World w2;
  // This program has no kill: the thread runs off the end of the code, which ends the thread but
  // not the frame. The requests stay readable because no further frame has applied them.
  VM v3 = runProgram(w2, Asm().reset(5, 2, 2).reset(60, 0xFF, 1));
  EXPECT_EQ(v3.ReqPC[5], -1);
  EXPECT_EQ(v3.ReqState[63], 1);
  EXPECT_EQ(v3.ReqState[59], 0);
}

TEST(VMThreads, MalformedCodeEndsTheThread) {
  struct Case {
    const char* name;
    Bytes code;
  };
  Asm deep;
  deep.addc(9, 1).call(0);  // recursion until the stack is full
  // The first two programs put a yield after the bad instruction. If that instruction were merely
  // skipped, the yield would leave the thread active and the counter check would fail.
  std::vector<Case> cases = {
      {"undefined opcode", Bytes{0x1B, 0x06}},
      {"ret on empty stack", Asm().ret().yield().b},
      {"call stack overflow", deep.b},
      {"operand past the end", Bytes{0x00, 0x05}},
      {"sprite past the end", Bytes{0x40, 0x00, 0x00, 0x00}},
      {"condjmp without operands", Bytes{0x0A}},
      {"jump beyond the code", Asm().jmp(0x7000).b},
  };
  for (auto& c : cases) {
    World w;
    w.addPart(16001, c.code);
    VM vm = w.loaded();
    auto ok = vm.Frame();
    ASSERT_TRUE(ok.ok()) << c.name;
    EXPECT_TRUE(*ok) << c.name;
    EXPECT_EQ(vm.PC[0], 0xFFFF) << c.name;
  }
  World w;
  w.addPart(16001, deep.b);
  VM vm = w.loaded();
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  // The addc runs before each call, so the failing call is counted too.
  EXPECT_EQ(vm.Vars[9], 65);  // 64 calls pushed, the 65th stopped the thread
}

TEST(VMLoadPart, Errors) {
  World w;
  w.addPart(16001, Asm().kill().b);
  VM vm = w.vm();
  auto st = vm.LoadPart(16005);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "part 16005 is not in the part table");
  EXPECT_EQ(vm.Part, -1);
  // This entry is added after the VM was made and is still found, so the VM reads the World's own
  // table. Palette and code name the empty resource 0, which exists; the shape resource 99 (0x63)
  // is the one that fails.
  w.parts[16002] = PartRes{16002, 0, 0, 99, 0};
  st = vm.LoadPart(16002);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "resource 0x63 is not in MEMLIST.BIN");
}

TEST(VMLoadPart, KeepsPagesVariablesAndClock) {
  World w;
  // The raw bytes set variable 0xFF to 50, so that the display advances the clock by a frame
  // length and there is a nonzero value to keep.
  w.addPart(16001, Asm().set(3, 9).fill(1, 4).raw({0x00, 0xFF, 0x00, 0x32}).display(1).yield().b);
  w.addPart(16002, Asm().kill().b);
  VM vm = w.loaded();
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  double clock = vm.Clock;
  ASSERT_TRUE(vm.LoadPart(16002).ok());
  EXPECT_EQ(vm.Vars[3], 9);
  EXPECT_EQ(vm.Pages[1][0], 4);
  EXPECT_EQ(vm.Clock, clock);
  EXPECT_EQ(vm.PC[0], 0);
}

TEST(VMClock, FrameLength) {
  EXPECT_EQ(FrameLength(0), 0.016639267339780495);
  EXPECT_EQ(FrameLength(0x100), 0.016639267339780495);  // only the low byte counts
  EXPECT_DOUBLE_EQ(FrameLength(0x105), 0.1);
  // Lengths are fiftieths of a second, capped at 80: 200 and 80 both give 80 / 50 = 1.6. A value
  // of 0 has its own short length, not zero.
  EXPECT_DOUBLE_EQ(FrameLength(200), 1.6);
  EXPECT_DOUBLE_EQ(FrameLength(80), 1.6);
  EXPECT_DOUBLE_EQ(FrameLength(1), 0.02);
  World w;
  // 0x105 counts as 5, so each of the two displays adds 0.1.
  w.addPart(16001, Asm().set(0xFF, 0x105).display(0).display(0).yield().b);
  VM vm = w.loaded();
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_DOUBLE_EQ(vm.Clock, 0.2);
}

// A module with the given order count, one pattern and a mark cell.
Bytes module(int delay, int orders, int markRow, int markValue) {
  // A 192-byte header is followed by one pattern of 64 rows x 4 channels x 4 bytes = 1024. Row 2,
  // channel 1 is therefore at 192 + 32 + 4 = 228.
  Bytes m(192 + 1024, 0);
  m[0] = uint8_t(delay >> 8), m[1] = uint8_t(delay);
  m[62] = uint8_t(orders >> 8), m[63] = uint8_t(orders);
  size_t cell = 192 + size_t(markRow) * 16 + 1 * 4;  // pattern 0, channel 1
  m[cell] = 0xFF, m[cell + 1] = 0xFD;
  m[cell + 2] = uint8_t(markValue >> 8), m[cell + 3] = uint8_t(markValue);
  return m;
}

TEST(VMMusic, MarkCellsSetTheMusicVariable) {
  Music mus;
  std::array<int32_t, 256> vars{};
  mus.Start(std::make_shared<const Bytes>(module(2000, 1, 2, 0xFF9C)), 0, 0);
  ASSERT_TRUE(mus.Mod);
  EXPECT_EQ(mus.Delay, 2000);
  double row = 2000.0 * 60 / 7050 * 60 / 1000;
  // A row takes about 1.02 seconds here. The spare half row carries over between calls and keeps
  // rounding from moving a step across a row boundary.
  mus.Advance(vars, row * 2.5);  // rows 0 and 1
  EXPECT_EQ(vars[0xF4], 0);
  EXPECT_EQ(mus.Row, 2);
  mus.Advance(vars, row);  // row 2 holds the mark
  EXPECT_EQ(vars[0xF4], -100);
  mus.Advance(vars, row * 61);  // rows 3-63: the one order is played
  EXPECT_TRUE(mus.Mod);
  EXPECT_EQ(mus.Order, 1);
  mus.Advance(vars, row);
  EXPECT_FALSE(mus.Mod);  // past the last order
}

TEST(VMMusic, StartRules) {
  Music mus;
  // One byte short of the header, so nothing starts.
  mus.Start(std::make_shared<const Bytes>(Bytes(191, 0)), 5, 0);
  EXPECT_FALSE(mus.Mod);
  // The order count 300 is limited to 128, and a delay argument of 0 means the module's own delay,
  // which is raised to 1 here.
  mus.Start(std::make_shared<const Bytes>(module(0, 300, 0, 0)), 0, 3);
  ASSERT_TRUE(mus.Mod);
  EXPECT_EQ(mus.Nord, 128);
  EXPECT_EQ(mus.Delay, 1);  // delay 0 and a default of 0
  EXPECT_EQ(mus.Order, 3);
  mus.Start(std::make_shared<const Bytes>(module(700, 1, 0, 0)), 90, 0);
  EXPECT_EQ(mus.Delay, 90);
}

TEST(VMMusic, Instruction) {
  World w;
  int mod = w.src.Add(module(1000, 2, 0, 0), 1);
  // With resource 0, a nonzero delay only changes the tempo, and a zero delay stops the music. The
  // module is started again before resource 120 so that the last check sees a stop and not silence
  // left from before.
  w.addPart(16001, Asm()
                       .music(mod, 0, 0)
                       .yield()
                       .music(0, 555, 0)
                       .yield()
                       .music(0, 0, 0)
                       .yield()
                       .music(mod, 0, 0)
                       .yield()
                       .music(120, 0, 0)
                       .yield()
                       .b);
  VM vm = w.loaded();
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  ASSERT_TRUE(vm.Music.Mod);
  EXPECT_EQ(vm.Music.Delay, 1000);
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_EQ(vm.Music.Delay, 555);
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_FALSE(vm.Music.Mod);
  ASSERT_TRUE(vmtest::runFrames(vm, 1));
  EXPECT_TRUE(vm.Music.Mod);
  ASSERT_TRUE(vmtest::runFrames(vm, 1));  // a resource that fails to load stops it
  EXPECT_FALSE(vm.Music.Mod);
}

}  // namespace
}  // namespace polycart::awvm
