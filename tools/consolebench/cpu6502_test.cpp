// The 6502 model's cycle counts (the data sheet's, with the page-crossing
// and branch penalties), a few instructions' effects, and the console's
// clock: NMIs 29780.5 cycles apart and the scan-line interrupt's line.
#include "cpu6502.h"

#include <gtest/gtest.h>

#include <vector>

#include "console.h"
#include "profile.h"

namespace polycart::consolebench {
namespace {

// 64 KB of plain memory.
struct Flat {
  std::vector<uint8_t> m = std::vector<uint8_t>(65536, 0);
  uint8_t Read(uint16_t a) { return m[a]; }
  void Write(uint16_t a, uint8_t v) { m[a] = v; }
};

struct Case {
  const char* name;
  uint16_t at;  // where the instruction lies
  std::vector<uint8_t> code;
  uint8_t x, y, p;  // registers before
  int cycles;
};

// Zero page: $10/$11 -> $12F0, $20/$21 -> $1200. x = $20 moves $12F0 into the
// next page, x = 5 keeps $1200 in its page.
TEST(Cpu6502, CycleCountsWithPageCrossings) {
  const uint8_t Z = kZ, C = kC;
  std::vector<Case> cases = {
      {"LDA #", 0x400, {0xA9, 1}, 0, 0, 0, 2},
      {"LDA zp", 0x400, {0xA5, 0x10}, 0, 0, 0, 3},
      {"LDA zp,X", 0x400, {0xB5, 0x10}, 5, 0, 0, 4},
      {"LDA abs", 0x400, {0xAD, 0x00, 0x12}, 0, 0, 0, 4},
      {"LDA abs,X", 0x400, {0xBD, 0x00, 0x12}, 5, 0, 0, 4},
      {"LDA abs,X crossing", 0x400, {0xBD, 0xF0, 0x12}, 0x20, 0, 0, 5},
      {"LDA abs,Y crossing", 0x400, {0xB9, 0xF0, 0x12}, 0, 0x20, 0, 5},
      {"LDA (zp,X)", 0x400, {0xA1, 0x0C}, 4, 0, 0, 6},
      {"LDA (zp),Y", 0x400, {0xB1, 0x20}, 0, 5, 0, 5},
      {"LDA (zp),Y crossing", 0x400, {0xB1, 0x10}, 0, 0x20, 0, 6},
      {"LDX abs,Y crossing", 0x400, {0xBE, 0xF0, 0x12}, 0, 0x20, 0, 5},
      {"LDX zp,Y", 0x400, {0xB6, 0x10}, 0, 3, 0, 4},
      {"LDY abs,X crossing", 0x400, {0xBC, 0xF0, 0x12}, 0x20, 0, 0, 5},
      {"CMP abs,X crossing", 0x400, {0xDD, 0xF0, 0x12}, 0x20, 0, 0, 5},
      {"EOR (zp),Y crossing", 0x400, {0x51, 0x10}, 0, 0x20, 0, 6},
      {"ADC abs,Y", 0x400, {0x79, 0x00, 0x12}, 0, 5, 0, 4},
      {"SBC abs,Y crossing", 0x400, {0xF9, 0xF0, 0x12}, 0, 0x20, 0, 5},
      {"STA zp", 0x400, {0x85, 0x10}, 0, 0, 0, 3},
      {"STA abs,X", 0x400, {0x9D, 0x00, 0x12}, 5, 0, 0, 5},
      {"STA abs,X crossing", 0x400, {0x9D, 0xF0, 0x12}, 0x20, 0, 0, 5},
      {"STA abs,Y", 0x400, {0x99, 0x00, 0x12}, 0, 5, 0, 5},
      {"STA (zp),Y", 0x400, {0x91, 0x20}, 0, 5, 0, 6},
      {"STA (zp),Y crossing", 0x400, {0x91, 0x10}, 0, 0x20, 0, 6},
      {"STA (zp,X)", 0x400, {0x81, 0x0C}, 4, 0, 0, 6},
      {"STX zp,Y", 0x400, {0x96, 0x30}, 0, 1, 0, 4},
      {"STY abs", 0x400, {0x8C, 0x00, 0x12}, 0, 0, 0, 4},
      {"ASL A", 0x400, {0x0A}, 0, 0, 0, 2},
      {"ASL zp", 0x400, {0x06, 0x30}, 0, 0, 0, 5},
      {"ROL zp,X", 0x400, {0x36, 0x30}, 1, 0, 0, 6},
      {"LSR abs", 0x400, {0x4E, 0x00, 0x12}, 0, 0, 0, 6},
      {"ROR abs,X", 0x400, {0x7E, 0x00, 0x12}, 5, 0, 0, 7},
      {"ROR abs,X crossing", 0x400, {0x7E, 0xF0, 0x12}, 0x20, 0, 0, 7},
      {"INC abs,X", 0x400, {0xFE, 0x00, 0x12}, 5, 0, 0, 7},
      {"DEC zp", 0x400, {0xC6, 0x30}, 0, 0, 0, 5},
      {"INX", 0x400, {0xE8}, 0, 0, 0, 2},
      {"BIT zp", 0x400, {0x24, 0x30}, 0, 0, 0, 3},
      {"BIT abs", 0x400, {0x2C, 0x00, 0x12}, 0, 0, 0, 4},
      {"CPX #", 0x400, {0xE0, 3}, 0, 0, 0, 2},
      {"CPY abs", 0x400, {0xCC, 0x00, 0x12}, 0, 0, 0, 4},
      {"PHA", 0x400, {0x48}, 0, 0, 0, 3},
      {"PHP", 0x400, {0x08}, 0, 0, 0, 3},
      {"PLA", 0x400, {0x68}, 0, 0, 0, 4},
      {"PLP", 0x400, {0x28}, 0, 0, 0, 4},
      {"TXS", 0x400, {0x9A}, 0, 0, 0, 2},
      {"JMP abs", 0x400, {0x4C, 0x00, 0x12}, 0, 0, 0, 3},
      {"JMP (ind)", 0x400, {0x6C, 0x20, 0x00}, 0, 0, 0, 5},
      {"JSR", 0x400, {0x20, 0x00, 0x12}, 0, 0, 0, 6},
      {"RTS", 0x400, {0x60}, 0, 0, 0, 6},
      {"RTI", 0x400, {0x40}, 0, 0, 0, 6},
      {"BRK", 0x400, {0x00, 0x00}, 0, 0, 0, 7},
      {"NOP", 0x400, {0xEA}, 0, 0, 0, 2},
      {"CLC", 0x400, {0x18}, 0, 0, 0, 2},
      {"BNE not taken", 0x400, {0xD0, 0x10}, 0, 0, Z, 2},
      {"BNE taken", 0x400, {0xD0, 0x10}, 0, 0, 0, 3},
      {"BNE taken backward", 0x420, {0xD0, 0xF0}, 0, 0, 0, 3},
      {"BCS taken crossing forward", 0x4F0, {0xB0, 0x20}, 0, 0, C, 4},
      {"BCC taken crossing backward", 0x402, {0x90, 0xF0}, 0, 0, 0, 4},
      {"BEQ taken to the next page's start", 0x4FC, {0xF0, 0x02}, 0, 0, Z, 4},
      {"BMI not taken at a page end", 0x4FE, {0x30, 0x40}, 0, 0, 0, 2},
  };
  for (const Case& k : cases) {
    Flat bus;
    bus.m[0x10] = 0xF0, bus.m[0x11] = 0x12, bus.m[0x20] = 0x00, bus.m[0x21] = 0x12;
    std::copy(k.code.begin(), k.code.end(), bus.m.begin() + k.at);
    Cpu cpu;
    cpu.pc = k.at;
    cpu.x = k.x, cpu.y = k.y, cpu.p = k.p | kU;
    cpu.s = 0xF0;
    EXPECT_EQ(cpu.Step(bus), k.cycles) << k.name;
    EXPECT_FALSE(cpu.jammed) << k.name;
  }
}

// Every documented opcode runs and takes at least its base cycles; the
// undocumented ones stop the model.
TEST(Cpu6502, DocumentedOpcodesRunOthersJam) {
  int documented = 0;
  for (int op = 0; op < 256; ++op) {
    Flat bus;
    bus.m[0x400] = static_cast<uint8_t>(op);
    Cpu cpu;
    cpu.pc = 0x400;
    int c = cpu.Step(bus);
    if (kCycles[op] == 0) {
      EXPECT_TRUE(cpu.jammed) << std::hex << op;
      EXPECT_EQ(c, 0);
    } else {
      ++documented;
      EXPECT_FALSE(cpu.jammed) << std::hex << op;
      EXPECT_GE(c, kCycles[op]) << std::hex << op;
      EXPECT_LE(c, kCycles[op] + 2) << std::hex << op;
    }
  }
  EXPECT_EQ(documented, 151);
}

// Arithmetic and flags, the stack order of calls and interrupts, and JMP's
// indirect pointer that does not leave its page.
TEST(Cpu6502, Effects) {
  Flat bus;
  Cpu cpu;
  auto run = [&](std::vector<uint8_t> code) {
    std::copy(code.begin(), code.end(), bus.m.begin() + 0x400);
    cpu.pc = 0x400;
    while (cpu.pc < 0x400 + code.size()) ASSERT_GT(cpu.Step(bus), 0);
  };
  run({0x18, 0xA9, 0x7F, 0x69, 0x01});  // CLC; LDA #$7F; ADC #1
  EXPECT_EQ(cpu.a, 0x80);
  EXPECT_TRUE(cpu.p & kV);
  EXPECT_TRUE(cpu.p & kN);
  EXPECT_FALSE(cpu.p & kC);
  run({0x38, 0xA9, 0x10, 0xE9, 0x20});  // SEC; LDA #$10; SBC #$20
  EXPECT_EQ(cpu.a, 0xF0);
  EXPECT_FALSE(cpu.p & kC) << "a borrow";
  run({0xA9, 0x05, 0xC9, 0x05});  // CMP equal
  EXPECT_TRUE(cpu.p & kZ);
  EXPECT_TRUE(cpu.p & kC);
  run({0x38, 0xA9, 0x02, 0x6A});  // SEC; LDA #2; ROR A
  EXPECT_EQ(cpu.a, 0x81);
  EXPECT_FALSE(cpu.p & kC);
  run({0xF8, 0x18, 0xA9, 0x09, 0x69, 0x01});  // decimal flag set: the 2A03 adds in binary
  EXPECT_EQ(cpu.a, 0x0A);

  // JSR pushes the address of its last byte; RTS returns past it.
  bus.m[0x1200] = 0x60;
  cpu.s = 0xFF;
  cpu.pc = 0x400;
  bus.m[0x400] = 0x20, bus.m[0x401] = 0x00, bus.m[0x402] = 0x12;
  EXPECT_EQ(cpu.Step(bus), 6);
  EXPECT_EQ(cpu.pc, 0x1200);
  EXPECT_EQ(bus.m[0x1FF], 0x04);
  EXPECT_EQ(bus.m[0x1FE], 0x02);
  EXPECT_EQ(cpu.Step(bus), 6);
  EXPECT_EQ(cpu.pc, 0x403);

  // An interrupt: 7 cycles, return address and flags pushed, I set; RTI.
  bus.m[kIrqVector] = 0x00, bus.m[kIrqVector + 1] = 0x13;
  bus.m[0x1300] = 0x40;
  cpu.p = kU | kC;
  EXPECT_EQ(cpu.Interrupt(bus, kIrqVector), 7);
  EXPECT_EQ(cpu.pc, 0x1300);
  EXPECT_TRUE(cpu.p & kI);
  EXPECT_EQ(bus.m[0x1FD], kU | kC) << "pushed without B";
  EXPECT_EQ(cpu.Step(bus), 6);
  EXPECT_EQ(cpu.pc, 0x403);
  EXPECT_EQ(cpu.p, kU | kC);

  // JMP ($12FF) takes its high byte from $1200.
  bus.m[0x12FF] = 0x34, bus.m[0x1300] = 0x56, bus.m[0x1200] = 0x78;
  bus.m[0x400] = 0x6C, bus.m[0x401] = 0xFF, bus.m[0x402] = 0x12;
  cpu.pc = 0x400;
  cpu.Step(bus);
  EXPECT_EQ(cpu.pc, 0x7834);
}

// An MMC5 image of 32 KB PRG whose last bank holds the test program at
// $E000 and the vectors; the NMI handler counts at $10, the IRQ handler
// acknowledges, stores the cycle-counting loop's count at $11 and returns.
Bytes testRom(const std::vector<uint8_t>& main, const std::vector<uint8_t>& nmi,
              const std::vector<uint8_t>& irq) {
  Bytes rom(16 + 32768, 0xEA);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 0, 0x50, 0x08, 0, 0, 0x90, 0x07, 0, 0, 0, 1};
  std::copy(header, header + 16, rom.begin());
  uint8_t* last = rom.data() + 16 + 3 * 8192;
  std::copy(main.begin(), main.end(), last);
  std::copy(nmi.begin(), nmi.end(), last + 0x100);
  std::copy(irq.begin(), irq.end(), last + 0x200);
  uint8_t* v = last + 0x1FFA;
  v[0] = 0x00, v[1] = 0xE1, v[2] = 0x00, v[3] = 0xE0, v[4] = 0x00, v[5] = 0xE2;
  return rom;
}

// NMIs come once a frame (29780.5 cycles); the scan-line interrupt of line
// 160 comes 2386 + 160 x 341/3 cycles after the vertical blank; the
// multiplier and the cartridge RAM pages answer.
TEST(ModelConsole, FramesInterruptsAndMapper) {
  std::vector<uint8_t> main = {
      0x78,                                                        // sei
      0xA9, 0x80, 0x8D, 0x00, 0x20,                                // NMI on
      0xA9, 0x0A, 0x8D, 0x01, 0x20,                                // background on
      0xA9, 160,  0x8D, 0x03, 0x52,                                // IRQ at line 160
      0xA9, 0x80, 0x8D, 0x04, 0x52,                                // IRQ on
      0xA9, 7,    0x8D, 0x05, 0x52, 0xA9, 9,    0x8D, 0x06, 0x52,  // 7 x 9
      0xAD, 0x05, 0x52, 0x85, 0x20,                                // product low into $20
      0xA9, 0x02, 0x8D, 0x13, 0x51, 0xA9, 0x55, 0x8D, 0x00, 0x60,  // page 2: $6000 = $55
      0xA9, 0x01, 0x8D, 0x13, 0x51, 0xA9, 0x66, 0x8D, 0x00, 0x60,  // page 1: $6000 = $66
      0x58,                                                        // cli
      0x4C, 0x39, 0xE0,                                            // jmp * (spin)
  };
  ASSERT_EQ(main.size(), 0x3Cu);
  std::vector<uint8_t> nmi = {0xE6, 0x10, 0x40};                    // inc $10; rti
  std::vector<uint8_t> irq = {0xAD, 0x04, 0x52, 0xE6, 0x11, 0x40};  // ack; inc $11; rti
  Result<Console> c = Console::Open(testRom(main, nmi, irq));
  ASSERT_TRUE(c.ok()) << c.error().message();
  struct Times final : Observer {
    std::vector<uint64_t> nmi, irq;
    Console* c = nullptr;
    void Instruction(int, uint16_t pc, int opcode, int, Level) override {
      if (opcode < 0) (pc == 0xE100 ? nmi : irq).push_back(c->cycles());
    }
  } times;
  times.c = &*c;
  c->SetObserver(&times);
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(c->RunFrame());
  EXPECT_EQ(c->ram()[0x10], 10) << "NMIs";
  EXPECT_EQ(c->ram()[0x11], 10) << "IRQs: none before the first vertical blank";
  EXPECT_EQ(c->ram()[0x20], 63);
  EXPECT_EQ(c->prgRam()[2 * 8192], 0x55);
  EXPECT_EQ(c->prgRam()[8192], 0x66);
  ASSERT_EQ(times.nmi.size(), 10u);
  // Frames of 29780.5 cycles, within an instruction's length.
  double tenFrames = static_cast<double>(times.nmi[9] - times.nmi[0]) / 9;
  EXPECT_NEAR(tenFrames, kFrameCycles, 1.0);
  ASSERT_GE(times.irq.size(), 2u);
  for (size_t i = 0; i + 1 < times.irq.size() && i < times.nmi.size(); ++i) {
    // The interrupt entry ends 7 cycles after it is taken.
    double after = static_cast<double>(times.irq[i]) - static_cast<double>(times.nmi[i]);
    EXPECT_NEAR(after, kFirstLine + 160 * kLineCycles, 12.0) << "frame " << i;
  }
}

// A program that starts a sample of length byte len at rate 15, then spins
// at $E00F.
std::vector<uint8_t> dmcProgram(uint8_t len) {
  return {
      0xA9, 0x0F, 0x8D, 0x10, 0x40,  // rate 15, no loop
      0xA9, len,  0x8D, 0x13, 0x40,  // length len x 16 + 1
      0xA9, 0x10, 0x8D, 0x15, 0x40,  // start
      0x4C, 0x0F, 0xE0,              // jmp * (spin)
  };
}

// The DMC's sample fetches steal 4 cycles each: 17 bytes for a length of 1,
// the first at the start, then one every 8 x 54 cycles at rate 15, none
// after the last.
TEST(ModelConsole, DmcFetchesStealCycles) {
  Result<Console> c = Console::Open(testRom(dmcProgram(1), {0x40}, {0x40}));
  ASSERT_TRUE(c.ok());
  struct Count final : Observer {
    int spins = 0, stalled = 0;
    uint64_t last = 0;
    Console* c = nullptr;
    void Instruction(int, uint16_t pc, int, int cycles, Level) override {
      if (pc != 0xE00F) return;
      ++spins;
      if (cycles == 7) {
        // A fetch is charged to the instruction under way: the spin's.
        if (stalled++ > 0) {
          EXPECT_NEAR(static_cast<double>(c->cycles() - last), 8 * 54, 7);
        }
        last = c->cycles();
      } else {
        EXPECT_EQ(cycles, 3);
      }
    }
  } n;
  n.c = &*c;
  c->SetObserver(&n);
  ASSERT_TRUE(c->RunFrame());
  EXPECT_GT(n.spins, 5000);
  EXPECT_EQ(n.stalled, 17);
  EXPECT_EQ(c->Read(0x4015) & 0x10, 0) << "the sample has ended";
}

// $4015 reads back whether the DMC has sample bytes left (the runtime maps
// util.bin at $C000 only then): 4081 bytes at rate 15 last many frames.
TEST(ModelConsole, DmcStatusReadsBack) {
  Result<Console> c = Console::Open(testRom(dmcProgram(0xFF), {0x40}, {0x40}));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c->Read(0x4015) & 0x10, 0) << "nothing plays before the start";
  ASSERT_TRUE(c->RunFrame());
  EXPECT_EQ(c->Read(0x4015) & 0x10, 0x10);
}

// The category table knows the runtime's drawing and page routines.
TEST(BenchProfile, CategoriesOfRoutines) {
  EXPECT_EQ(CategoryOf("span"), kSpans);
  EXPECT_EQ(CategoryOf("polygon"), kPolySetup);
  EXPECT_EQ(CategoryOf("draw_shape"), kShapeWalk);
  EXPECT_EQ(CategoryOf("materialise"), kMaterialise);
  EXPECT_EQ(CategoryOf("copy_pixels"), kFillsCopies);
  EXPECT_EQ(CategoryOf("op_cond"), kInterpreter);
  EXPECT_EQ(CategoryOf("util_draw_text"), kText) << "util.bin's body of a fixed.bin routine";
  EXPECT_EQ(CategoryOf("no_such_routine"), kOther);
  EXPECT_FALSE(InTable("no_such_routine"));
  EXPECT_TRUE(InTable("main_loop"));
}

}  // namespace
}  // namespace polycart::consolebench
