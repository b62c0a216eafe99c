// The bytecode interpreter and renderer on the emulator. Small hand-made
// programs check instruction semantics, bank crossings and the deferred page
// model, cross-checked against the model VM (awvm) running the same
// bytecode; the converted demo checks that the intro runs as it does on the
// model VM (threads, variables, the shown page) and shows changing
// pictures. The runtime is assembled from src/ as buildruntime does it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "awbase/awbase.h"
#include "awvm/profiler.h"
#include "awvm/source.h"
#include "awvm/vm.h"
#include "buildruntime/contract.h"
#include "emu.h"
#include "emutest.h"
#include "nesconvert/colourblock.h"
#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "nespicture/picture.h"
#include "nesruntime/nesruntime.h"
#include "result/file.h"
#include "state.h"
#include "testrom.h"
#include "testrun.h"

namespace polycart::emu {
namespace {

// RAM of the interpreter: the values the runtime takes from gen/contract.inc.
constexpr int kPgKind = buildruntime::contract::kPageKind,
              kPgArg = buildruntime::contract::kPageArg;
constexpr int kPgLenLo = buildruntime::contract::kPageLenLo,
              kPgLenHi = buildruntime::contract::kPageLenHi;

// A bytecode writer: opcodes as the game encodes them (16-bit operands high
// byte first).
struct Code {
  // Every program starts with a gate: thread 0 yields until variable 0xF0
  // is set (the test sets it with the interpreter held between two frames,
  // so that program frames count from a known game frame).
  Bytes b = {0x0A, 0x01, 0xF0, 0x00, 0x00, 0x0A, 0x06, 0x07, 0x00, 0x00};
  int at() const { return static_cast<int>(b.size()); }
  Code& u8(int v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Code& u16(int v) { return u8(v >> 8).u8(v); }
  Code& set(int n, int v) { return u8(0x00).u8(n).u16(v); }
  Code& add(int d, int s) { return u8(0x02).u8(d).u8(s); }
  Code& addc(int n, int v) { return u8(0x03).u8(n).u16(v); }
  Code& call(int t) { return u8(0x04).u16(t); }
  Code& ret() { return u8(0x05); }
  Code& yield() { return u8(0x06); }
  Code& jmp(int t) { return u8(0x07).u16(t); }
  Code& setvec(int th, int t) { return u8(0x08).u8(th).u16(t); }
  Code& dbra(int n, int t) { return u8(0x09).u8(n).u16(t); }
  Code& sub(int d, int s) { return u8(0x13).u8(d).u8(s); }
  Code& andc(int n, int v) { return u8(0x14).u8(n).u16(v); }
  Code& orc(int n, int v) { return u8(0x15).u8(n).u16(v); }
  Code& shl(int n, int v) { return u8(0x16).u8(n).u16(v); }
  Code& shr(int n, int v) { return u8(0x17).u8(n).u16(v); }
  Code& select(int p) { return u8(0x0D).u8(p); }
  Code& fill(int p, int c) { return u8(0x0E).u8(p).u8(c); }
  Code& copy(int s, int d) { return u8(0x0F).u8(s).u8(d); }
  Code& display(int p) { return u8(0x10).u8(p); }
  Code& kill() { return u8(0x11); }
  Code& load(int v) { return u8(0x19).u16(v); }
  // Shape at byte offset off (even) of the polygon bank at game x, y.
  Code& poly(int off, int x, int y) {
    return u8(0x80 | (off >> 9)).u8((off >> 1) & 0xFF).u8(x).u8(y);
  }
  void pad(int to) { b.resize(to, 0x11); }
};

// Shape data: a rectangle of 32 x 40 game units in colour 1 at offset 0, a
// slanted quadrangle in colour 2 at offset 32, the rectangle in colour 17
// (page 0's pixels) at offset 64.
Bytes shapes() {
  Bytes s(kBank, 0);
  Bytes rect = {0xC1, 32, 40, 4, 32, 0, 32, 40, 0, 40, 0, 0};
  Bytes slant = {0xC2, 60, 50, 4, 40, 0, 60, 50, 10, 50, 0, 0};
  std::copy(rect.begin(), rect.end(), s.begin());
  std::copy(slant.begin(), slant.end(), s.begin() + 32);
  std::copy(rect.begin(), rect.end(), s.begin() + 64);
  s[64] = 0xC0 | 17;
  return s;
}

// The colour block (at directory offset 0x1000, address 0xB000): every
// palette uses record 0; colour c draws pixel value c & 3 in sub-palette
// c & 3, colour 2 mixes values 2 and 1.
constexpr int kBlockAt = 0x1000;
void putColourBlock(Bytes& dir) {
  uint8_t* b = dir.data() + kBlockAt;
  uint8_t* rec0 = b + nesconvert::kBlockRecords;
  std::fill(b, rec0 + nesconvert::kRecordSize, 0);
  for (int c = 0; c < 16; ++c) {
    rec0[nesconvert::kRecordDraw + c] = static_cast<uint8_t>(((c & 3) << 6) | (c & 3));
    rec0[nesconvert::kRecordAlt + c] = static_cast<uint8_t>(c == 2 ? 1 : c & 3);
    rec0[nesconvert::kRecordSwitch + c] = static_cast<uint8_t>((c & 3) * 0x55);
  }
  // The bitmap list (address 0xAFF0): bitmap 5 in bank 9.
  dir[kBlockAt - 16] = 5;
  dir[kBlockAt - 15] = 9;
  dir[kBlockAt - 14] = 0xFF;
  // One string, number 0x123 at 0xB800: "HI" over "A1".
  const char text[] = "HI\nA1";
  dir[8] = 1, dir[9] = 0, dir[10] = 0x00, dir[11] = 0xB8;
  dir[0x1800] = 0x23, dir[0x1801] = 0x01, dir[0x1802] = 0x10, dir[0x1803] = 0xB8;
  std::copy(text, text + sizeof text, dir.begin() + 0x1810);
}

// The bitmap of bank 9: a pattern of pixels and tile palettes.
Bytes bitmapBank() {
  Bytes b(kBank, 0);
  for (int i = 0; i < 3840; ++i) b[i] = static_cast<uint8_t>(i * 7 + (i >> 5));
  for (int t = 0; t < 240; ++t) b[3840 + t] = static_cast<uint8_t>((t % 4) << 6);
  return b;
}

struct Model;

class InterpTest : public GatedTest {
 protected:
  // Runs the program (bank 6 and 7) with the shapes in bank 8 as part 1;
  // part 3 is absent.
  // switch5, when not 0: colour 5's switch byte in the colour block.
  void bootProgram(const Bytes& code, const Bytes& shapeBank = shapes(), uint8_t switch5 = 0) {
    std::array<uint8_t, 16> skips;
    skips.fill(0xFF);
    std::array<uint8_t, 8> rec = {6, 8, 0, 5, 0x00, 0xB0, 0xF0, 0xAF};
    Bytes d = DirectoryBank(1, {{1, rec}, {2, rec}}, skips);
    putColourBlock(d);
    if (switch5 != 0) {
      d[kBlockAt + nesconvert::kBlockRecords + nesconvert::kRecordSwitch + 5] = switch5;
    }
    Bytes c0(code.begin(), code.begin() + std::min(code.size(), kBank)), c1;
    c0.resize(kBank, 0x11);
    if (code.size() > kBank) c1.assign(code.begin() + kBank, code.end());
    c1.resize(kBank, 0x11);
    // Shape data past 8 KB goes on into bank 9, in place of the bitmap.
    Bytes s0(shapeBank.begin(), shapeBank.begin() + std::min(shapeBank.size(), kBank)), s1;
    s0.resize(kBank, 0);
    if (shapeBank.size() > kBank) {
      s1.assign(shapeBank.begin() + kBank, shapeBank.end());
      s1.resize(kBank, 0);
    } else {
      s1 = bitmapBank();
    }
    Result<Bytes> rom = TestRom(build().rt, d, {{6, c0}, {7, c1}, {8, s0}, {9, s1}});
    ASSERT_TRUE(rom.ok()) << rom.error().message();
    rom_ = *rom;
    start(*rom);
    openGate();
  }

  Bytes prg() {
    Result<Bytes> s = emu_->SaveState();
    EXPECT_TRUE(s.ok());
    Result<Bytes> b = ReadBlock(*s, kPrgRam);
    EXPECT_TRUE(b.ok());
    return b.ok() ? *b : Bytes(32768);
  }

  // Converts the demo with the runtime assembled from src/ and starts it;
  // the model VM gets the same data (without music), parts and variables.
  void startDemo(nesconvert::Config& cfg, std::unique_ptr<awbase::Data>& data,
                 awvm::PartMap& parts) {
    std::string dir = DataDir() + "/awdemo";
    Result<std::optional<nesconvert::Config>> preset = nesconvert::PresetConfig("demo");
    ASSERT_TRUE(preset.ok() && preset->has_value());
    cfg = **preset;
    cfg.StringsPath = dir + "/strings.json";
    Result<Bytes> rom = ConvertedRom(build().rt, dir, cfg);
    ASSERT_TRUE(rom.ok()) << rom.error().message();
    start(*rom);
    Result<std::unique_ptr<awbase::Data>> d = awbase::OpenData(dir);
    ASSERT_TRUE(d.ok()) << d.error().message();
    data = std::move(*d);
    for (const auto& [n, r] : cfg.Parts) parts[n] = awbase::PartRes{n, r[0], r[1], r[2], r[3]};
  }

  // Compares variables and thread counters with the model VM's.
  void expectLikeModel(const awvm::VM& vm, const std::string& when) {
    for (int t = 0; t < 64; ++t)
      ASSERT_EQ(threadPc(t), vm.PC[t]) << "thread " << t << " after " << when;
    for (int n = 0; n < 256; ++n)
      ASSERT_EQ(var(n), vm.Vars[n]) << "variable " << n << " after " << when;
  }

  void followMarks(awvm::VM& vm, int n, int* done, int maxFrames = 3000);
  // Runs the program with these shapes to its first display and compares
  // pages 0 (filled with pixel value 1) and 1 (filled with 0) with the
  // picture model's, pixels and tile palettes, byte for byte; each page
  // must have more than lit0 / lit1 pixels drawn over its fill.
  // after, if given, runs once the frame is drawn, with the way drawn.
  void likeThePictureModel(const Bytes& code, const Bytes& shapeBank, int lit0, int lit1,
                           const std::function<void(bool c000)>& after = nullptr);
  // Page p of ram (pixels and tile palettes) against the picture model's
  // page; lit counts the pixels that are not fill.
  void expectPageLikeModel(const Bytes& ram, int p, const nespicture::FramePage& want, int fill,
                           int* lit);
  // Runs the console to the end of game frame n and the model one frame on,
  // lets the upload end, and checks page p, the last presented, against the
  // picture model's and the pattern table shown against page p, byte for
  // byte, with more than lit pixels not 0. Returns the cartridge RAM.
  Bytes shownLikeModel(Model& m, const nespicture::Picture& pic, int n, int p, int lit);
  // The program booted with these shapes (switch5 as bootProgram's), the
  // picture model and the model VM drawing into it, both past game frame 1;
  // pic is null when the picture model could not be made.
  struct Modelled {
    std::unique_ptr<nespicture::Picture> pic;
    std::unique_ptr<Model> m;
  };
  Modelled pastFirstFrame(const Bytes& code, const Bytes& shapeBank, uint8_t switch5 = 0);

  Bytes rom_;
  uint8_t marks_ = 0;  // mus_marks as followMarks saw it last
};

// A rectangle w x h of game units in colour (a polygon of four points: (w,0)
// (w,h) (0,h) (0,0)) at offset at of shape data s.
void putRect(Bytes& s, int at, int colour, int w, int h) {
  Bytes r = {uint8_t(0xC0 | colour), uint8_t(w), uint8_t(h), 4};
  for (int v : {w, 0, w, h, 0, h, 0, 0}) r.push_back(uint8_t(v));
  std::copy(r.begin(), r.end(), s.begin() + at);
}

// Pixel value at (x, line) of cartridge RAM page p.
int pixel(const Bytes& prg, int p, int x, int line) {
  const uint8_t* f = prg.data() + 8192 * p + 40 * line;
  int bit = 7 - (x & 7);
  return ((f[x >> 3] >> bit) & 1) | (((f[20 + (x >> 3)] >> bit) & 1) << 1);
}

// A shape at offset off of the shape data drawn at x, y (words).
void placed(Code& c, int off, int x, int y) { c.u8(0x40).u16(off >> 1).u16(x).u16(y); }

// Page 0 and the background (page 3) alike but for a dot: both hold the
// rectangle 0x000 (colour 3, page x 25-125, lines 9-38) and a dot at page x
// 93-94, lines 23-24 (tile column 11 of tile row 2), colour 6 in page 0
// (0x080) and 2 in page 3 (0x020), which differ in the odd line's pixels
// alone; page 3 shown once. Also in s: 0x040, 8 x 8 in colour 1, and
// 0x060, a hexagon in colour 17 16 page pixels wide.
void dotScene(Bytes& s, Code& c) {
  putRect(s, 0x000, 3, 200, 60);
  putRect(s, 0x020, 2, 2, 2);
  putRect(s, 0x040, 1, 8, 8);
  putRect(s, 0x080, 6, 2, 2);
  const Bytes hexagon = {0xD1, 32, 29, 6, 24, 0, 32, 14, 24, 29, 8, 29, 0, 14, 8, 0};
  std::copy(hexagon.begin(), hexagon.end(), s.begin() + 0x060);
  c.select(0).fill(0, 0);
  placed(c, 0x000, 150, 50);
  placed(c, 0x080, 187, 49);
  c.select(3).fill(3, 0);
  placed(c, 0x000, 150, 50);
  placed(c, 0x020, 187, 49);
  c.display(3).yield();
}

// The model VM over the same bytecode and shapes (no palettes, no music).
struct Model {
  awvm::MemSource src;
  awvm::PartMap parts;
  awvm::StringMap strings;
  awvm::VM vm;
  explicit Model(const Bytes& code, const Bytes& shapeBank = shapes(),
                 awvm::DrawHook* hook = nullptr) {
    src.Add(Bytes(16), 0);  // resource 0 unused
    int pal = src.Add(Bytes(2048, 0), 3);
    int cd = src.Add(code, 4);
    int sh = src.Add(shapeBank, 5);
    parts[16001] = awbase::PartRes{16001, pal, cd, sh, 0};
    strings[0x123] = "HI\nA1";
    vm = awvm::New(src, parts, {{0x3C, 0}, {0xF0, 1}}, nullptr, nullptr, &strings);
    vm.Draw = hook;
    EXPECT_TRUE(vm.LoadPart(16001).ok());
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      Result<bool> r = vm.Frame();
      ASSERT_TRUE(r.ok() && *r);
    }
  }
};

void InterpTest::likeThePictureModel(const Bytes& code, const Bytes& shapeBank, int lit0, int lit1,
                                     const std::function<void(bool c000)>& after) {
  // Both ways of the rasteriser: with util.bin at $C000 (no sample plays:
  // poly_c takes what it can) and without it (as while a sample plays).
  for (bool c000 : {true, false}) {
    SCOPED_TRACE(c000 ? "util.bin at $C000" : "fixed.bin alone");
    bootProgram(code, shapeBank);
    ASSERT_EQ(peek("c_util"), 0x80) << "the start-up maps util.bin at $C000";
    if (!c000) poke("c_util", 0);  // the first present maps it again, after the drawing
    Result<std::unique_ptr<nespicture::Picture>> pic = nespicture::Picture::New(rom_);
    ASSERT_TRUE(pic.ok());
    Model m(code, shapeBank, pic->get());
    ASSERT_TRUE(runTo(1));
    for (int i = 0; i < 8; ++i) emu_->RunFrame(0);
    m.frames(1);
    Bytes ram = prg();
    for (int p : {0, 1}) {
      int lit = 0;
      expectPageLikeModel(ram, p, (*pic)->Page(p), 1 - p, &lit);
      EXPECT_GT(lit, p == 0 ? lit0 : lit1) << "page " << p;
    }
    if (after) after(c000);
  }
}

void InterpTest::expectPageLikeModel(const Bytes& ram, int p, const nespicture::FramePage& want,
                                     int fill, int* lit) {
  *lit = 0;
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 160; ++x) {
      ASSERT_EQ(pixel(ram, p, x, y), nespicture::PixelValue(want, x, y))
          << "page " << p << " pixel " << x << ", " << y;
      *lit += pixel(ram, p, x, y) != fill;
    }
  }
  for (int t = 0; t < 240; ++t)
    EXPECT_EQ(ram[8192 * p + 0xF00 + t] & 0xC0, want[size_t(0xF00 + t)])
        << "page " << p << " tile " << t;
}

InterpTest::Modelled InterpTest::pastFirstFrame(const Bytes& code, const Bytes& shapeBank,
                                                uint8_t switch5) {
  Modelled out;
  bootProgram(code, shapeBank, switch5);
  Result<std::unique_ptr<nespicture::Picture>> pic = nespicture::Picture::New(rom_);
  EXPECT_TRUE(pic.ok());
  if (!pic.ok()) return out;
  out.pic = std::move(*pic);
  out.m = std::make_unique<Model>(code, shapeBank, out.pic.get());
  EXPECT_TRUE(runTo(1));
  out.m->frames(1);
  return out;
}

Bytes InterpTest::shownLikeModel(Model& m, const nespicture::Picture& pic, int n, int p, int lit) {
  EXPECT_TRUE(runTo(n));
  for (int i = 0; i < 8; ++i) emu_->RunFrame(0);
  m.frames(1);
  Result<Bytes> st = emu_->SaveState();
  EXPECT_TRUE(st.ok());
  if (!st.ok()) return Bytes(32768);
  Bytes ram = *ReadBlock(*st, kPrgRam), chr = *ReadBlock(*st, kChrRam);
  int drawn = 0;
  expectPageLikeModel(ram, p, pic.Page(p), 0, &drawn);
  EXPECT_GT(drawn, lit) << "page " << p;
  EXPECT_EQ(peek("last_page"), p);
  const uint8_t* page = ram.data() + 8192 * p;
  const uint8_t* table = chr.data() + 0x1000 * peek("disp_tab");
  for (int t = 0; t < 240; ++t) {
    for (int b = 0; b < 16; ++b) {
      EXPECT_EQ(table[16 * t + b], page[40 * (8 * (t / 20) + b % 8) + t % 20 + (b >= 8 ? 20 : 0)])
          << "tile " << t << " of the pattern table shown";
      if (table[16 * t + b] != page[40 * (8 * (t / 20) + b % 8) + t % 20 + (b >= 8 ? 20 : 0)])
        return ram;
    }
  }
  return ram;
}

// Arithmetic, shifts, comparisons, calls, requests and a bank crossing, run
// on the console and on the model VM: variables and thread counters agree
// frame by frame.
TEST_F(InterpTest, InstructionsMatchTheModelVM) {
  Code c;
  c.setvec(1, 0x0100).setvec(2, 0x0200);
  c.set(1, 30000).set(2, 30000).add(1, 2);          // -5536
  c.set(3, 0x8000).set(4, -2).shr(4, 1);            // -32768, 32767
  c.set(5, 5).shl(5, 17).set(6, 5).shl(6, 3);       // 0, 40
  c.set(7, 0x1234).andc(7, 0x0FF0).orc(7, 0x8001);  // 0x8231
  c.set(8, 100).set(9, 7).sub(8, 9);                // 93
  c.set(10, 1).dbra(10, 0x0050);                    // 0, no jump
  // 0x0A: var 8 (93) against a byte, a word and a variable.
  int j1 = c.at();
  c.u8(0x0A).u8(0x00).u8(8).u8(93).u16(j1 + 10).set(11, 1);  // equal: jumps over the set
  int j2 = c.at();
  c.u8(0x0A).u8(0x44).u8(8).u16(-5).u16(j2 + 11).set(12, 1);  // less (93 < -5? no): no jump
  int j3 = c.at();
  c.u8(0x0A).u8(0x82).u8(8).u8(1).u16(j3 + 10).set(13, 1);  // greater than var 1 (-5536): jumps
  c.yield();
  c.jmp(0x1FFB);
  c.pad(0x0100);
  // Thread 1: a frame counter, and a depth-64 call chain once.
  c.addc(20, 1).yield().jmp(0x0100);
  c.pad(0x0200);
  // Thread 2: counts its calls until depth 64 stops it.
  c.call(0x0210).kill();
  c.pad(0x0210);
  c.addc(21, 1).call(0x0210).ret();
  c.pad(0x1FFB);
  // Operands crossing from bank 6 into bank 7: the second set's opcode is
  // the last byte of bank 6; the yield after it is fetched from bank 7.
  c.set(30, 1).set(31, 0x4321).yield().jmp(0x2008);
  c.pad(0x2008);
  c.addc(32, 1).yield().jmp(0x2008);
  ASSERT_EQ(c.b[0x1FFF], 0x00);
  bootProgram(c.b);
  Model m(c.b);
  int done = 0;
  for (int f : {1, 2, 3, 5, 8}) {
    ASSERT_TRUE(runTo(f)) << "game frame " << f;
    m.frames(f - done);
    done = f;
    // Variable 5 is shifted by 17: the console stores 0 for counts of 16 or
    // more, where the model VM shifts by the count's low four bits.
    for (int n = 0; n < 256; ++n) {
      if (n != 5) {
        EXPECT_EQ(var(n), m.vm.Vars[n]) << "variable " << n << " after frame " << f;
      }
    }
    for (int t = 0; t < 64; ++t)
      EXPECT_EQ(threadPc(t), m.vm.PC[t]) << "thread " << t << " after frame " << f;
  }
  // The values themselves, for the record of what was compared.
  EXPECT_EQ(var(1), -5536);
  EXPECT_EQ(var(3), -32768);
  EXPECT_EQ(var(4), 32767);
  EXPECT_EQ(var(5), 0);
  EXPECT_EQ(var(6), 40);
  EXPECT_EQ(var(7), static_cast<int16_t>(0x8231));
  EXPECT_EQ(var(10), 0);
  EXPECT_EQ(var(11), 0);
  EXPECT_EQ(var(12), 1);
  EXPECT_EQ(var(13), 0);
  EXPECT_EQ(var(21), 64) << "the 65th nested call never happens";
  EXPECT_EQ(var(31), 0x4321);
  EXPECT_EQ(var(32), 6) << "thread 0 runs on in bank 7 from frame 3";
}

// Requests in one frame for threads far apart, and ranges paused, resumed
// and ended later: each thread that asked takes its request at the next
// frame, as in the model VM, whatever the others asked before.
TEST_F(InterpTest, RequestsReachEveryThreadThatAsked) {
  auto reset = [](Code& c, int first, int last, int action) {
    c.u8(0x0C).u8(first).u8(last).u8(action);
  };
  const int threads[] = {5, 10, 11, 12, 30, 63};
  Code c;
  for (int t : {63, 5, 10, 11, 12}) c.setvec(t, 0x0100 + 0x10 * (t % 16) + 0x400 * (t / 16));
  c.yield();
  reset(c, 10, 12, 1);  // paused
  c.yield();
  c.setvec(30, 0x0100 + 0x10 * 14 + 0x400);
  c.yield();
  reset(c, 11, 11, 0);  // 11 goes on
  reset(c, 63, 63, 2);  // 63 ends
  c.yield();
  int idle = c.at();
  c.yield().jmp(idle);
  for (int t : threads) {
    c.pad(0x0100 + 0x10 * (t % 16) + 0x400 * (t / 16));
    int at = c.at();
    c.addc(t, 1).yield().jmp(at);
  }
  bootProgram(c.b);
  Model m(c.b);
  for (int f = 1; f <= 7; ++f) {
    ASSERT_TRUE(runTo(f)) << "game frame " << f;
    m.frames(1);
    for (int t : threads) {
      EXPECT_EQ(var(t), m.vm.Vars[t]) << "thread " << t << "'s count after frame " << f;
      EXPECT_EQ(threadPc(t), m.vm.PC[t]) << "thread " << t << " after frame " << f;
    }
  }
  EXPECT_EQ(var(5), 6) << "from frame 2 on";
  EXPECT_EQ(var(10), 1) << "paused from frame 3";
  EXPECT_EQ(var(11), 4) << "paused in frames 3 and 4";
  EXPECT_EQ(var(30), 4) << "from frame 4 on";
  EXPECT_EQ(var(63), 3) << "ended from frame 5";
  EXPECT_EQ(threadPc(63), 0xFFFF);
}

// Window pixels of a page where the model VM's colour and the console's
// pixel value agree, among those lit in either: the console's value for VM
// colour c is the draw byte's value of the test's colour block, its second
// value on odd checkerboard squares; with anyPhase, either value of a
// mixed colour (a scroll by an odd number of lines turns the checkerboard).
double agreement(const Bytes& prg, int p, const awvm::VM& vm, int vp, int* lit = nullptr,
                 bool anyPhase = false) {
  int same = 0, n = 0, on = 0;
  for (int y = 0; y < 96; ++y) {
    for (int x = 0; x < 160; ++x) {
      int c = vm.Pages[vp][160 * y + x];
      int want = ((x + y) & 1) && c == 2 ? 1 : c & 3;
      int got = pixel(prg, p, x, y);
      if (want != 0 || got != 0) {
        ++n;
        same += want == got || (anyPhase && c == 2 && (got == 1 || got == 2));
      }
      on += got != 0;
    }
  }
  if (lit != nullptr) *lit = on;
  return n == 0 ? 1.0 : static_cast<double>(same) / n;
}

// Polygons drawn at once into page 0 and, deferred, into page 1 (shown):
// the same pixels as the model VM's rasteriser, straight edges exactly,
// slanted ones within rounding; tiles take the colour's sub-palette.
TEST_F(InterpTest, DrawsPolygonsLikeTheModelVM) {
  Code c;
  c.select(0).fill(0, 0).poly(0, 80, 60).poly(32, 200, 120).poly(32, 300, 190);
  c.select(1).fill(1, 0).poly(32, 100, 150).poly(0, 250, 40).display(1);
  c.kill();
  bootProgram(c.b);
  Model m(c.b);
  ASSERT_TRUE(runTo(1));
  for (int i = 0; i < 8; ++i) emu_->RunFrame(0);
  m.frames(1);
  Bytes ram = prg();
  int lit0 = 0, lit1 = 0;
  EXPECT_GT(agreement(ram, 0, m.vm, 0, &lit0), 0.97);
  EXPECT_GT(agreement(ram, 1, m.vm, 1, &lit1), 0.97);
  EXPECT_GT(lit0, 1000);
  EXPECT_GT(lit1, 500);
  EXPECT_EQ(peek("front_pg"), 1);
  EXPECT_EQ(emu_->ram()[kPgKind + 1], 0) << "shown, so materialised";
  // The rectangle (colour 1): game x 64..96, y 40..80: page x 32..48, lines 19..38.
  for (int y = 19; y <= 37; ++y) {
    for (int x = 32; x <= 48; ++x) ASSERT_EQ(pixel(ram, 0, x, y), 1) << x << "," << y;
  }
  EXPECT_EQ(pixel(ram, 0, 31, 30), 0);
  EXPECT_EQ(pixel(ram, 0, 49, 30), 0);
  // Its tiles (columns 4-6, rows 2-4) use sub-palette 1; untouched ones 0.
  EXPECT_EQ(ram[0xF00 + 20 * 3 + 5] & 0xC0, 0x40);
  EXPECT_EQ(ram[0xF00 + 20 * 11 + 0] & 0xC0, 0x00);
}

// Colour 17 copies page 0's pixels and tile palettes into the shape's area.
TEST_F(InterpTest, Colour17CopiesPageZero) {
  Code c;
  c.fill(0, 1).select(1).fill(1, 0).poly(64, 80, 60).display(1).kill();
  bootProgram(c.b);
  Model m(c.b);
  ASSERT_TRUE(runTo(1));
  for (int i = 0; i < 8; ++i) emu_->RunFrame(0);
  m.frames(1);
  Bytes ram = prg();
  int lit = 0;
  EXPECT_GT(agreement(ram, 1, m.vm, 1, &lit), 0.99);
  EXPECT_EQ(lit, 17 * 19);
  EXPECT_EQ(pixel(ram, 1, 40, 30), 1);
  EXPECT_EQ(ram[8192 + 0xF00 + 20 * 3 + 5] & 0xC0, 0x40) << "page 0's tile palette";
  EXPECT_EQ(ram[8192 + 0xF00 + 20 * 8 + 15] & 0xC0, 0x00);
}

// Shapes of the game's own kinds drawn at once into page 0 right after a
// hidden page got a record (the first draw materialises that page on the
// way): a polygon wider than the window running out of its bottom, one
// crossing the left edge, a zoomed group with a recoloured child, a
// sliver; near the right edge, polygons from game x 220 and 259 (the
// ninth bit of x), and one whose points leave its box and the window;
// boxes just off each edge of the window (culled) and one just on it;
// polygons of four points in one page column, and two whose lines or
// points leave their box; a group at zoom 64 holding a group and a
// recoloured polygon; slanted sides in colour 17; a side slanted from the
// window to game y 300. The console's pages equal the picture model's byte
// for byte.
TEST_F(InterpTest, DrawsShapesLikeThePictureModel) {
  Bytes s(kBank, 0);
  auto put = [&](int at, const Bytes& b) { std::copy(b.begin(), b.end(), s.begin() + at); };
  put(0x00, {0xC0, 255, 75, 8, 221, 0, 255, 14, 242, 25, 239, 75, 22, 75, 14, 25, 0, 14, 31, 0});
  put(0x20, {0xC3, 60, 50, 6, 30, 0, 60, 25, 40, 50, 10, 50, 0, 25, 20, 0});
  // A group (origin 36, 194) of the polygon at 0x60 twice, the second in colour 2.
  put(0x40, {0x02, 36, 194, 1, 0x00, 0x30, 50, 199, 0x80, 0x30, 47, 202, 2, 0});
  put(0x60, {0xC1, 46, 43, 12, 38, 0,  46, 10, 42, 22, 40, 31, 30, 39,
             9,    43, 0,  43, 7,  39, 18, 31, 22, 22, 39, 10, 37, 0});
  put(0x80, {0xC2, 87, 1, 4, 87, 0, 87, 1, 0, 1, 0, 0});
  put(0xA0, {0xC3, 10, 10, 4, 80, 0, 90, 10, 0, 10, 0, 0});  // box 10 wide, points to x 90
  // Four points in one page column: a dot, a run of lines from game y 120
  // to below the window, one whose second point lies above its first.
  put(0xC0, {0xC1, 0, 1, 4, 0, 0, 0, 1, 0, 1, 0, 0});
  put(0xD0, {0xC2, 1, 100, 4, 1, 0, 1, 100, 0, 100, 0, 0});
  put(0xE0, {0xC3, 0, 9, 4, 0, 9, 0, 0, 0, 0, 0, 9});
  // At zoom 64 a group of the group at 0x40 and the polygon at 0x20 in colour 1.
  put(0x100, {0x02, 10, 10, 1, 0x00, 0x20, 20, 20, 0x80, 0x10, 5, 5, 1, 0});
  // Slanted sides in colour 17 (page 0's pixels), lines of one to four bytes.
  put(0x120, {0xD1, 60, 40, 6, 30, 0, 60, 20, 40, 40, 20, 40, 0, 20, 10, 0});
  // Four points in one page column whose lines leave its box (H 2, y to 60):
  // from game y 196 they pass 255, so the long way draws them.
  put(0x140, {0xC2, 0, 2, 4, 0, 0, 0, 60, 0, 60, 0, 0});
  // A box of width 0 whose points lie 6 game units right of it: not one column.
  put(0x150, {0xC2, 0, 8, 4, 6, 0, 6, 8, 0, 8, 0, 0});
  // A side slanted from game y 100 to 300: past 255 its points' lines are
  // 123 more than ytab's.
  put(0x160, {0xC2, 250, 200, 4, 250, 0, 10, 200, 0, 200, 0, 0});
  Code c;
  c.select(0).fill(0, 1).select(1).fill(1, 0).poly(0x20, 200, 100);
  // y 199 and x 255 + (y - 199): x 289 and 261.
  c.poly(0x20, 250, 20).poly(0x20, 255, 233).poly(0x120, 100, 60);
  c.u8(0x40).u16(0xA0 >> 1).u16(261).u16(100);  // sprite: x, y words
  // Boxes just off each edge of the window, and one just on its left edge.
  for (auto [x, y] : {std::pair{-31, 100}, {350, 100}, {100, -26}, {100, 226}, {-29, 150}})
    c.u8(0x40).u16(0x20 >> 1).u16(x & 0xFFFF).u16(y & 0xFFFF);
  c.u8(0x40).u16(0xC0 >> 1).u16(325).u16(100);  // a dot right of the window
  c.select(0).poly(0, 131, 181).poly(0x20, 10, 60);
  c.u8(0x42).u16(0x40 >> 1).u16(13).u16(11).u8(32);  // sprite: x, y words, zoom byte 32
  c.poly(0x80, 100, 150).poly(0xC0, 40, 30).poly(0xD0, 60, 170).poly(0xE0, 80, 50);
  c.poly(0x100, 120, 60).poly(0x140, 30, 197).poly(0x150, 50, 40).poly(0x160, 125, 200);
  c.display(1).kill();
  likeThePictureModel(c.b, s, 2000, 200);
}

// One-pixel dots drawn again and again (the second and later from the
// dot's address found): at each parity of x and y, at the window's last
// line, between them a dot whose first point is not on line 0 and one of
// H 0, and the dot in colour 17, its own and a group's (page 0's pixels,
// never a dot's way); two one-pixel dots by turns, and after them lines of
// one page column whose data lies at the first dot's address but for its
// high byte, and in the next bank at the same address. The console's
// pages equal the picture model's byte for byte.
TEST_F(InterpTest, DrawsRepeatedDotsLikeThePictureModel) {
  Bytes s(2 * kBank, 0);
  auto put = [&](int at, const Bytes& b) { std::copy(b.begin(), b.end(), s.begin() + at); };
  put(0x00, {0xC2, 0, 1, 4, 0, 0, 0, 1, 0, 1, 0, 0});
  put(0x10, {0xC3, 0, 1, 4, 0, 1, 0, 0, 0, 0, 0, 1});   // first point on line 1
  put(0x20, {0xC3, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0});   // H 0
  put(0x30, {0xD1, 0, 1, 4, 0, 0, 0, 1, 0, 1, 0, 0});   // colour 17
  put(0x40, {0x02, 0, 0, 0, 0x80, 0x00, 0, 0, 17, 0});  // a group: the dot in colour 17
  put(0x58, {0xC1, 0, 1, 4, 0, 0, 0, 1, 0, 0, 0, 0});   // another one-pixel dot
  put(0x100, {0xC3, 0, 9, 4, 0, 0, 0, 9, 0, 9, 0, 0});  // five lines
  put(0x2000, {0xC1, 0, 9, 4, 0, 0, 0, 9, 0, 9, 0, 0});
  Code c;
  c.select(0).fill(0, 1).select(1).fill(1, 0);
  for (auto [x, y] : {std::pair{10, 10}, {11, 10}, {12, 11}, {13, 13}, {319, 199}, {40, 100}})
    c.poly(0x00, x, y);
  c.poly(0x10, 60, 60).poly(0x00, 61, 61).poly(0x20, 80, 80).poly(0x20, 81, 83);
  c.poly(0x00, 100, 90).poly(0x30, 120, 120).poly(0x00, 121, 121).poly(0x40, 140, 140);
  for (int i = 0; i < 3; ++i) c.poly(0x00, 150 + 4 * i, 30).poly(0x0C, 152 + 4 * i, 40);
  c.poly(0x100, 170, 50).poly(0x00, 174, 50).poly(0x2000, 178, 50);
  c.display(1).kill();
  likeThePictureModel(c.b, s, -1, 9);
}

// Quadrangles whose walk draws one line (its one segment of 0 or 1 lines):
// within one tile and across tiles, point 0 right of point 3, point 3 on
// an earlier line than point 0, a segment going up (nothing drawn), and
// two that are not one line (point 1 two lines down, and colour 17 over
// a page 0 of two colours), each at both parities of x and of y; then at
// the window's right edge (cut at its last pixel, or all right of it),
// from game x 256 on, and below the window's last line. The console's
// pages equal the picture model's byte for byte.
TEST_F(InterpTest, DrawsOneLineQuadsLikeThePictureModel) {
  Bytes s(kBank, 0);
  auto put = [&](int at, const Bytes& b) { std::copy(b.begin(), b.end(), s.begin() + at); };
  put(0x00, {0xC3, 7, 1, 4, 0, 0, 0, 1, 7, 1, 7, 0});       // one tile or two
  put(0x10, {0xC4, 11, 2, 4, 11, 0, 11, 2, 0, 2, 0, 0});    // point 0 right
  put(0x20, {0xC5, 9, 4, 4, 0, 2, 0, 3, 9, 3, 9, 0});       // point 3 above
  put(0x30, {0xC6, 9, 4, 4, 0, 4, 0, 0, 9, 0, 9, 4});       // going up
  put(0x40, {0xC2, 9, 4, 4, 0, 0, 0, 4, 9, 4, 9, 0});       // two lines
  put(0x50, {0xD1, 3, 2, 4, 3, 0, 3, 2, 0, 2, 0, 0});       // colour 17
  put(0x60, {0xC3, 20, 1, 4, 16, 0, 16, 1, 20, 1, 20, 0});  // at the box's right
  putRect(s, 0x70, 2, 60, 30);
  Code c;
  auto at = [&](int off, int x, int y) { c.u8(0x40).u16(off >> 1).u16(x).u16(y); };
  c.select(0).fill(0, 1);
  at(0x70, 80, 145);  // page 0 under some of colour 17's lines
  c.select(1).fill(1, 0);
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i < 4; ++i) at(0x10 * k, 20 + 40 * i + (i & 1), 20 + 25 * k + (i >> 1));
  for (int x : {312, 318, 322}) at(0x00, x, 30);
  for (int x : {304, 316, 320}) at(0x60, x, 40);
  for (int x : {257, 290}) at(0x10, x, 60);
  for (int y : {196, 198, 199}) at(0x10, 100 + (10 * y) % 7, y);
  c.display(1).kill();
  likeThePictureModel(c.b, s, -1, 100);
}

// A group at zoom 64 near the end of the shape data's first bank whose
// children lie in the next: polygons there (one recoloured), one back in
// the first bank, and a group there holding polygons of both banks; and a
// group in the second bank whose children lie in the first: a polygon, one
// whose data runs on from the first bank into the second, one in colour
// 17. The console's pages equal the picture model's byte for byte.
TEST_F(InterpTest, DrawsGroupChildrenFromOtherBanksLikeThePictureModel) {
  Bytes s(2 * kBank, 0);
  auto put = [&](int at, const Bytes& b) { std::copy(b.begin(), b.end(), s.begin() + at); };
  putRect(s, 0x0060, 3, 20, 12);
  putRect(s, 0x2040, 2, 30, 20);
  putRect(s, 0x2080, 1, 12, 40);
  // Entries: offset / 2 (bit 15: a colour word follows), x, y.
  put(0x1F00, {0x02, 20,   20,  3,         // origin 20, 20; four entries
               0x10, 0x20, 10,  10,        // 0x2040
               0x90, 0x40, 60,  30, 3, 0,  // 0x2080 in colour 3
               0x00, 0x30, 100, 0,         // 0x0060
               0x10, 0x60, 30,  70});      // the group at 0x20C0
  put(0x20C0, {0x02, 0, 0, 1, 0x00, 0x30, 5, 5, 0x10, 0x20, 60, 0});
  putRect(s, 0x0040, 1, 10, 30);              // where the second bank has 0x2040
  putRect(s, 0x1FF8, 2, 24, 16);              // on into the second bank at 0x2000
  put(0x2100, {0x02, 0, 0, 2,                 // origin 0, 0; three entries
               0x00, 0x20, 20, 20,            // 0x0040
               0x0F, 0xFC, 60, 20,            // 0x1FF8
               0x80, 0x30, 100, 20, 17, 0});  // 0x0060 in colour 17
  Code c;
  c.select(0).fill(0, 1).poly(0x1F00, 140, 100).poly(0x20C0, 40, 160);
  c.select(1).fill(1, 0).poly(0x1F00, 180, 80).poly(0x2100, 150, 150).display(1).kill();
  likeThePictureModel(c.b, s, 400, 300);
}

// A chain of groups at zoom 64, each in the same bank as the last, holding
// a rectangle, the next group and a shape of neither kind: deeper than the
// drawing goes (the rectangles past it are left out), drawn into page 0 at
// once and into page 1 from its record. The console's pages equal the
// picture model's byte for byte.
TEST_F(InterpTest, DrawsNestedGroupsLikeThePictureModel) {
  Bytes s(kBank, 0);
  putRect(s, 0x20, 3, 8, 20);
  putRect(s, 0x40, 5, 8, 20);
  s[0x60] = 0x05;  // neither a polygon nor a group
  constexpr int kDepth = 20;
  for (int i = 0; i < kDepth; ++i) {
    int at = 0x100 + 0x10 * i, next = i + 1 < kDepth ? at + 0x10 : 0x60;
    Bytes g = {0x02,
               0,
               0,
               2,  // origin 0, 0; three entries
               0x00,
               uint8_t((i & 1 ? 0x40 : 0x20) >> 1),
               0,
               0,
               uint8_t(next >> 9),
               uint8_t(next >> 1),
               12,
               4,
               0x00,
               0x60 >> 1,
               0,
               0};
    std::copy(g.begin(), g.end(), s.begin() + at);
  }
  Code c;
  c.select(0).fill(0, 1).poly(0x100, 10, 100);
  c.select(1).fill(1, 0).poly(0x100, 10, 20).display(1).kill();
  likeThePictureModel(c.b, s, 300, 500);
}

// Groups of one-pixel dots, drawn again and again once the dots are known:
// dots of the group's bank and of the next, in their own colours and in
// the entries' (among them colour 17 and none), at places that put some
// of them right of the window (from game x 320 on), below it (from y 200
// on), left of it and above it; and a
// chain of groups with a dot each, deeper than the drawing goes. The
// console's pages equal the picture model's byte for byte.
TEST_F(InterpTest, DrawsGroupsOfDotsLikeThePictureModel) {
  Bytes s(2 * kBank, 0);
  auto put = [&](int at, const Bytes& b) { std::copy(b.begin(), b.end(), s.begin() + at); };
  put(0x20, {0xC2, 0, 1, 4, 0, 0, 0, 1, 0, 1, 0, 0});    // W 0, H 1
  put(0x2010, {0xC3, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0});  // W 0, H 0, the next bank
  // Entries: offset / 2 (bit 15: a colour word follows), x, y.
  Bytes g = {0x02, 0, 0, 13};
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {2, 3}, {9, 9}, {200, 5}, {10, 150}})
    g.insert(g.end(), {0x00, 0x10, uint8_t(x), uint8_t(y)});
  for (int col : {5, 17, 16}) g.insert(g.end(), {0x80, 0x10, uint8_t(4 * col), 5, uint8_t(col), 0});
  for (auto [x, y] : {std::pair{50, 5}, {51, 6}, {52, 40}})
    g.insert(g.end(), {0x10, 0x08, uint8_t(x), uint8_t(y)});
  g.insert(g.end(), {0x90, 0x08, 60, 7, 4, 0});
  put(0x100, g);
  constexpr int kDepth = 20;
  for (int i = 0; i < kDepth; ++i) {
    int at = 0x400 + 0x10 * i, next = at + 0x10;
    put(at, {0x02, 0, 0, uint8_t(i + 1 < kDepth ? 1 : 0), 0x00, 0x10, 0, 0, uint8_t(next >> 9),
             uint8_t(next >> 1), 3, 2});
  }
  Code c;
  auto at = [&](int off, int x, int y) {
    c.u8(0x40).u16(off >> 1).u16(x & 0xFFFF).u16(y & 0xFFFF);
  };
  c.select(0).fill(0, 1);
  for (auto [x, y] : {std::pair{10, 20}, {100, 60}, {-20, 100}, {130, -3}}) at(0x100, x, y);
  c.select(1).fill(1, 0);
  // Dots at game x 319 and 320, y 199 and 200 among them.
  for (auto [x, y] : {std::pair{110, 30}, {119, 49}, {120, 50}, {-5, 120}, {70, -2}})
    at(0x100, x, y);
  at(0x400, 200, 100);
  c.display(1).kill();
  likeThePictureModel(c.b, s, 15, 30);
}

// Polygons at zoom 64 running past the window's right edge, in colour 3
// and in colour 17 over a drawn page 0: each line ends at the window's
// last pixel. Among them a segment whose sides both lie right of the
// window (its first tile row has no pixels), one-line segments across the
// edge and right of it, and quadrangles from game x 200 and 257 (the
// points' two ways of working out page x). The console's pages equal the
// picture model's byte for byte.
TEST_F(InterpTest, CutsPolygonsAtTheRightEdgeLikeThePictureModel) {
  Bytes s(kBank, 0);
  auto put = [&](int at, Bytes b) {
    std::copy(b.begin(), b.end(), s.begin() + at);
    b[0] = 0xD1;  // the same in colour 17, 0x80 on
    std::copy(b.begin(), b.end(), s.begin() + at + 0x80);
  };
  put(0x00, {0xC3, 60, 20, 6, 60, 0, 60, 10, 60, 20, 0, 20, 50, 10, 50, 0});
  put(0x20, {0xC3, 60, 20, 8, 60, 0, 60, 8, 60, 8, 60, 20, 0, 20, 20, 8, 10, 8, 55, 0});
  put(0x40, {0xC3, 60, 20, 8, 60, 0, 60, 8, 60, 8, 60, 20, 0, 20, 20, 8, 52, 8, 55, 0});
  put(0x60, {0xC3, 150, 30, 4, 150, 0, 120, 30, 0, 30, 30, 0});
  Code c;
  auto at = [&](int off, int x, int y) { c.u8(0x40).u16(off >> 1).u16(x).u16(y); };
  c.select(0).fill(0, 1);
  at(0x60, 260, 20);
  at(0x60, 275, 150);
  c.select(1).fill(1, 0);
  for (int col17 : {0, 0x80}) {
    int y = col17 != 0 ? 100 : 0;
    at(col17 + 0x00, 310, 26 + y);
    at(col17 + 0x00, 311, 61 + y);
    at(col17 + 0x20, 310, 40 + y);
    at(col17 + 0x40, 309, 80 + y);
    at(col17 + 0x60, 275, 16 + y);
    at(col17 + 0x60, 332, 70 + y);
  }
  c.display(1).kill();
  likeThePictureModel(c.b, s, 500, 1000);
}

// Colour 17's polygons drawn again from the span cache: a hexagon moved by
// whole 16-unit columns (past the window's right edge, and past its left
// edge, where it comes from the cache or goes polygon's way), then
// at a bx one unit on and a by eight lines on (the same slot, another
// key), then where it was; a wide quadrangle kept at bx 0 and drawn again
// at 272, where its lines would pass page x 255; polygons the cache does
// not keep (a line of its own; more lines than a slot holds, drawn around
// a hexagon kept in the next slot) drawn again.
// The console's pages equal the picture model's byte for byte, and the
// last polygon came from the cache.
TEST_F(InterpTest, DrawsColour17AgainFromTheSpanCache) {
  Bytes s(kBank, 0);
  auto put = [&](int at, const Bytes& b) { std::copy(b.begin(), b.end(), s.begin() + at); };
  put(0x00, {0xD1, 32, 29, 6, 24, 0, 32, 14, 24, 29, 8, 29, 0, 14, 8, 0});
  put(0x20, {0xD1, 255, 20, 4, 255, 0, 240, 20, 0, 20, 15, 0});
  put(0x40, {0xD1, 40, 20, 8, 40, 0, 36, 10, 30, 10, 26, 20, 0, 20, 4, 10, 10, 10, 14, 0});
  put(0x60, {0xD1, 20, 60, 4, 20, 0, 14, 60, 0, 60, 6, 0});
  put(0x80, {0xC3, 200, 90, 4, 200, 0, 170, 90, 0, 90, 30, 0});
  Code c;
  auto at = [&](int off, int x, int y) { c.u8(0x40).u16(off >> 1).u16(x & 0xFFFF).u16(y); };
  c.select(0).fill(0, 1);
  at(0x80, 150, 100);
  c.select(1).fill(1, 0);
  for (int k : {0, 1, 2, 3, 17}) at(0x00, 36 + 16 * k, 60);
  at(0x00, 37, 60);
  at(0x00, 52, 68);
  at(0x00, 68, 60);
  at(0x20, 127, 140);
  at(0x20, 399, 140);
  at(0x40, 40, 150);
  at(0x40, 56, 150);
  at(0x00, 48, 61);  // slot 56, then the tall one's (55) and this one again
  at(0x60, 200, 60);
  at(0x60, 232, 60);
  at(0x00, 64, 61);
  at(0x60, 264, 60);
  at(0x00, 4, 60);    // cut by the left edge, from the slot
  at(0x00, -12, 60);  // the most of it left of the window
  at(0x00, 5, 100);   // bx & 15 not kept: polygon's way
  at(0x00, 84, 60);
  c.display(1).kill();
  likeThePictureModel(c.b, s, 1000, 1000, [&](bool c000) {
    if (!c000) return;
    EXPECT_EQ(peek("sc_j"), peek("sc_e")) << "the last hexagon's lines from the slot";
    EXPECT_GT(peek("sc_e"), 8 + 2 * 10);
    EXPECT_EQ(peek("sc_i"), 0) << "no recording left armed";
  });
}

// Rectangles one, two and three bytes wide in the mixed colour 2 and in
// colour 3, starting on odd and even lines, crossing tile rows, one from
// above the window to below it, deferred into page 1 and drawn at once into
// page 0: the console's pages equal the picture model's byte for byte (the
// checkerboard's phase included).
TEST_F(InterpTest, DrawsNarrowRectanglesLikeThePictureModel) {
  Bytes s(kBank, 0);
  auto rect = [&](int at, int colour, int w, int h) { putRect(s, at, colour, w, h); };
  rect(0x00, 2, 4, 60);   // within one byte, from line 15
  rect(0x10, 2, 12, 90);  // two bytes, both edges partial, from line 24
  rect(0x20, 3, 30, 40);  // two whole bytes, from line 57
  rect(0x30, 2, 2, 250);  // one byte, above the window to below it
  rect(0x40, 2, 40, 30);  // three bytes: the line by line way
  Code c;
  c.select(0).fill(0, 1).select(1).fill(1, 0);
  c.poly(0x00, 44, 63).poly(0x10, 32, 95).poly(0x20, 79, 140).poly(0x30, 151, 105);
  c.poly(0x40, 220, 165);
  c.select(0).poly(0x00, 101, 80).poly(0x10, 261, 120).poly(0x20, 180, 40).poly(0x30, 300, 100);
  c.display(1).kill();
  likeThePictureModel(c.b, s, 400, 600);
}

// The game's frame loop: each frame copies the background (page 0) into
// the drawn page and draws a dot, a rectangle and text on it at new places, so
// that the copy must undo last frame's drawing, tile by tile where only a
// few tiles of a chunk changed. Two of the frames run the fixed.bin way (as
// while a sample plays) between the others. After every display both pages
// equal the picture model's byte for byte.
TEST_F(InterpTest, CopiesUndoTheLastFramesDrawing) {
  Bytes s(kBank, 0);
  auto rect = [&](int at, int colour, int w, int h) { putRect(s, at, colour, w, h); };
  rect(0x00, 3, 200, 120);  // the background's
  rect(0x20, 2, 0, 1);      // a dot
  rect(0x40, 1, 14, 18);
  rect(0x60, 2, 12, 10);  // within the last tile of a chunk (centre 72 + 80 k)
  rect(0x80, 1, 190, 8);  // tiles 3-14: a whole chunk between, the last one's last tile
  Code c;
  c.select(0).fill(0, 0).poly(0x00, 150, 110);
  constexpr int kFrames = 7;
  for (int f = 0; f < kFrames; ++f) {
    c.copy(0, 1)
        .select(1)
        .poly(0x20, 20 + 41 * f, 40 + 19 * f)
        .poly(0x40, 280 - 33 * f, 30 + 22 * f);
    c.poly(0x60, 72 + 80 * (f % 3), 60 + 9 * f).poly(0x80, 144, 170 - 17 * f);
    c.u8(0x12).u16(0x123).u8(2 + 5 * f).u8(150 - 20 * f).u8(1);
    c.display(1).yield();
  }
  c.kill();
  bootProgram(c.b, s);
  Result<std::unique_ptr<nespicture::Picture>> pic = nespicture::Picture::New(rom_);
  ASSERT_TRUE(pic.ok());
  Model m(c.b, s, pic->get());
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    if (f == 3 || f == 5) poke("c_util", 0);  // this frame's copy and drawing: fixed.bin's
    ASSERT_TRUE(runTo(f + 1));
    for (int i = 0; i < 8; ++i) emu_->RunFrame(0);
    m.frames(1);
    Bytes ram = prg();
    int lit = 0;
    expectPageLikeModel(ram, 0, (*pic)->Page(0), 0, &lit);
    EXPECT_GT(lit, 2000) << "the background";
    expectPageLikeModel(ram, 1, (*pic)->Page(1), 0, &lit);
    EXPECT_GT(lit, 2000) << "the background and the drawing";
  }
}

// The water's frame loop: each frame copies a background (page 3) into the
// drawn page and copies page 0's pixels over it in colour 17, where page 0
// equals page 3 but for a band and a strip (colour 2 in page 3, colour 6 of
// the same sub-palette in page 0) and a dot's tile palette (page 0 alone).
// A hexagon over the equal part changes nothing: its chunks keep page 3's
// ids, so that the next copy and the upload skip them. These change a tile
// row, which must take the page's id: a hexagon over the band (its edge
// bytes), one across its top; on every other frame a quadrangle whose
// middle bytes alone cover the strip and a hexagon that takes the dot's
// palette alone. The last shape's first segment, of vertical sides, draws
// line by line the band's last lines of a tile row whose other lines its
// sloped second segment leaves as they were. The shapes move or go, so
// that a chunk wrongly left with page 3's id keeps last frame's pixels;
// frame 3 runs the fixed.bin way. After every display page 1 and the
// pattern table shown equal the picture model's page byte for byte.
TEST_F(InterpTest, Colour17ThatChangesNothingKeepsTheChunkIds) {
  Bytes s(kBank, 0);
  auto put = [&](int at, const Bytes& b) { std::copy(b.begin(), b.end(), s.begin() + at); };
  putRect(s, 0x000, 3, 200, 60);  // both backgrounds: game y 20-80
  putRect(s, 0x020, 2, 250, 38);  // page 3's band: game y 100-138, lines 48-65
  putRect(s, 0x040, 6, 250, 38);  // page 0's
  putRect(s, 0x060, 2, 15, 30);   // page 3's strip: page x 136-143, lines 72-86
  putRect(s, 0x080, 6, 15, 30);   // page 0's
  putRect(s, 0x0A0, 1, 2, 2);     // page 0's dot, in tile 18 of tile row 0
  put(0x0C0, {0xD1, 42, 20, 4, 42, 0, 40, 20, 0, 20, 2, 0});  // page x 130-151: bytes 16-18
  put(0x0E0, {0xD1, 32, 29, 6, 24, 0, 32, 14, 24, 29, 8, 29, 0, 14, 8, 0});
  put(0x100, {0xD1, 16, 40, 6, 16, 0, 16, 18, 8, 40, 8, 40, 0, 18, 0, 0});
  Code c;
  auto at = [&](int off, int x, int y) { c.u8(0x40).u16(off >> 1).u16(x).u16(y); };
  c.select(0).fill(0, 0);
  at(0x000, 150, 50);
  at(0x040, 160, 119);
  at(0x080, 279, 165);
  at(0x0A0, 301, 5);
  c.select(3).fill(3, 0);
  at(0x000, 150, 50);
  at(0x020, 160, 119);
  at(0x060, 279, 165);
  c.display(3).yield();  // page 3 drawn, shown once
  constexpr int kFrames = 6;
  auto hexX = [](int f) { return 100 + 16 * f; };  // the hexagon over the equal part
  for (int f = 0; f < kFrames; ++f) {
    c.copy(3, 1).select(1);
    at(0x0E0, hexX(f), 50);
    at(0x0E0, 48 + 32 * f, 118);  // over the band, its lines within two bytes
    at(0x0E0, 250 - 16 * f, 92);  // across the band's top
    if (f % 2 == 0) {
      at(0x0C0, 281, 165);  // the strip under its middle bytes
      at(0x0E0, 276, 22);   // next to the dot: page x 130-146, lines 3-17
    }
    at(0x100, 40 + 24 * f, 142);  // vertical sides to line 66, sloped from 67
    c.display(1).yield();
  }
  c.kill();
  Modelled run = pastFirstFrame(c.b, s);
  ASSERT_NE(run.pic, nullptr);
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    bool c000 = f != 3;
    if (!c000) poke("c_util", 0);  // this frame's drawing: fixed.bin's
    Bytes ram = shownLikeModel(*run.m, *run.pic, f + 2, 1, 2000);
    if (c000) {
      // The hexagon over the equal part: tile rows 2-3, page x from
      // (hexX - 16) / 2 to 16 more; its chunks still page 3's.
      int x0 = (hexX(f) - 16) / 2, x1 = x0 + 16;
      for (int r = 2; r <= 3; ++r) {
        for (int k = x0 / 40; k <= x1 / 40; ++k) {
          EXPECT_EQ(ram[8192 + 0x1F00 + 4 * r + k], ram[3 * 8192 + 0x1F00 + 4 * r + k])
              << "chunk " << 4 * r + k << ": page 3's id, as its pixels";
        }
      }
    }
  }
}

// Chunks that colour 17 finds alike in page 0 and the drawn page take page
// 0's id: a hexagon from the span cache that lies in them alone is not
// drawn. Page 0 and the background (page 3) are alike but for a dot's
// pixels (colour 2 in page 3, colour 6 of the same sub-palette in page 0). Each frame draws a
// hexagon beside the dot, in its chunk (frame 0; its chunk is found unlike), then over it (it must
// be drawn), and one over the alike part from the slot the first filled (not drawn: the first found
// its chunks alike); frame 2 draws into page 0 under the second, which must then be drawn again.
// After every display page 1 and the pattern table shown equal the picture model's page byte for
// byte.
TEST_F(InterpTest, Colour17SkipsChunksFoundLikePageZero) {
  Bytes s(kBank, 0);
  Code c;
  dotScene(s, c);
  auto at = [&](int off, int x, int y) { placed(c, off, x, y); };
  constexpr int kFrames = 4;
  for (int f = 0; f < kFrames; ++f) {
    if (f == 2) {
      c.select(0);
      at(0x040, 120, 50);  // under the first hexagon
    }
    c.copy(3, 1).select(1);
    at(0x060, f == 0 ? 164 : 180, 50);  // beside the dot, then over it
    at(0x060, 116, 50);                 // page x 50-66, lines 17-31: chunks 9, 13
    c.display(1).yield();
  }
  c.kill();
  Modelled run = pastFirstFrame(c.b, s);
  ASSERT_NE(run.pic, nullptr);
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    Bytes ram = shownLikeModel(*run.m, *run.pic, f + 2, 1, 2000);
    for (int chunk : {9, 13}) {
      bool alike = ram[8192 + 0x1F00 + chunk] == ram[0x1F00 + chunk];
      EXPECT_EQ(alike, f < 2) << "chunk " << chunk << " holds page 0's id";
    }
    EXPECT_NE(ram[8192 + 0x1F00 + 10], ram[0x1F00 + 10]) << "the dot's chunk is unlike";
    // The first hexagon comes from the slot the second filled: not drawn
    // while its chunks hold page 0's id.
    EXPECT_GT(peek("sc_e"), 8);
    if (f < 2) {
      EXPECT_EQ(peek("sc_j"), 8) << "the first hexagon found in the cache, not drawn";
    } else {
      EXPECT_EQ(peek("sc_j"), peek("sc_e")) << "the first hexagon drawn from the cache";
    }
  }
}

// The comparison behind it looks at plane 1 and at the tile palettes too.
// Page 0 and the background (page 3, both filled with colour 3) differ in
// one pixel's plane 1 (page 0's dot of colour 1, its tile's palette set
// back by a dot of colour 3), and in one tile's palette alone (colour 5
// over colour 1 switches sub-palette 1 to 3). A hexagon passes each on
// frame 0, in its chunk, then covers it on frame 1, where it must be drawn
// (the first across two chunks, the other alike): its tile row there at
// least, while its rows whose chunks are all alike are left out.
TEST_F(InterpTest, Colour17ComparesPlaneOneAndPalettes) {
  Bytes s(kBank, 0);
  auto put = [&](int at, const Bytes& b) { std::copy(b.begin(), b.end(), s.begin() + at); };
  putRect(s, 0x000, 1, 2, 2);  // dots
  putRect(s, 0x020, 3, 2, 2);
  putRect(s, 0x040, 5, 2, 2);
  putRect(s, 0x060, 1, 15, 14);  // tile 12 of tile row 7: page x 96-103, lines 56-62
  put(0x080, {0xD1, 32, 29, 6, 24, 0, 32, 14, 24, 29, 8, 29, 0, 14, 8, 0});
  Code c;
  auto at = [&](int off, int x, int y) { c.u8(0x40).u16(off >> 1).u16(x).u16(y); };
  c.select(0).fill(0, 3);
  at(0x000, 173, 16);  // page x 86, line 7: plane 1 clear
  at(0x020, 161, 16);  // the same tile's palette back to 3
  at(0x060, 199, 124);
  at(0x040, 201, 120);  // page x 100, line 57: sub-palette 1 to 3
  c.select(3).fill(3, 3);
  at(0x060, 199, 124);
  c.display(3).yield();
  for (int f = 0; f < 2; ++f) {
    c.copy(3, 1).select(1);
    at(0x080, 148 + 16 * f, 16);   // page x 66-82, then 74-90: lines 0-14
    at(0x080, 164 + 16 * f, 130);  // lines 55-69
    c.display(1).yield();
  }
  c.kill();
  Modelled run = pastFirstFrame(c.b, s, 0xEC);  // colour 5: sub-palette 1 to 3, the others kept
  ASSERT_NE(run.pic, nullptr);
  Bytes ram = prg();
  ASSERT_EQ(pixel(ram, 0, 86, 7), 1);
  ASSERT_EQ(pixel(ram, 3, 86, 7), 3);
  ASSERT_EQ(ram[0xF00 + 10], ram[3 * 8192 + 0xF00 + 10]) << "tile 10: the same palette";
  ASSERT_NE(ram[0xF00 + 152], ram[3 * 8192 + 0xF00 + 152]) << "tile 152: the palette differs";
  for (int f = 0; f < 2; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    shownLikeModel(*run.m, *run.pic, f + 2, 1, 5000);
  }
}

// Within a chunk that differs from page 0, the tiles found alike: a
// hexagon from the span cache whose tile rows lie in them is not drawn
// there, and must be drawn again once page 0 changes under it. Page 0 and
// the background (page 3) differ in a dot's tile alone (chunk 10, tile
// column 11). Frame 0 draws the hexagon A beside it (tile columns 12-14),
// frame 1 the same (left out); then page 0 takes a rectangle under A in
// tile column 12, and frame 2 must copy it; frame 3, into page 2, draws
// the hexagon B in tile columns 13-15, which finds the chunk unlike in
// both tiles against page 0's new id; frame 4 draws A into page 1 again,
// whose tiles were found against page 0's old id. After every display the
// drawn page and the pattern table shown equal the picture model's.
TEST_F(InterpTest, Colour17SkipsTilesFoundLikePageZero) {
  Bytes s(kBank, 0);
  Code c;
  dotScene(s, c);
  auto at = [&](int off, int x, int y) { placed(c, off, x, y); };
  struct Frame {
    int page, x;
  };
  const Frame frames[] = {{1, 210}, {1, 210}, {1, 210}, {2, 224}, {1, 210}};
  for (int f = 0; f < 5; ++f) {
    if (f == 2) {
      c.select(0);
      at(0x040, 200, 46);
    }
    c.copy(3, frames[f].page).select(frames[f].page);
    at(0x060, frames[f].x, 50);  // A: page x 97-113; B: 104-120; lines 17-31
    c.display(frames[f].page).yield();
  }
  c.kill();
  Modelled run = pastFirstFrame(c.b, s);
  ASSERT_NE(run.pic, nullptr);
  for (int f = 0; f < 5; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    Bytes ram = shownLikeModel(*run.m, *run.pic, f + 2, frames[f].page, 2000);
    if (f == 2 || f == 4) {
      ASSERT_EQ(pixel(ram, 1, 100, 21), 1) << "page 0's rectangle, under A";
    }
  }
}

// A chunk copied from page 0, or from a page whose chunk eq_row found
// unlike page 0's in some tiles, and drawn into since in others: a hexagon
// from the span cache draws its tile row in the tiles that may differ from
// page 0's alone (the drawn ones, and those eq_row found unlike), the rest
// left as they are. A first frame fills the slots of the three hexagons (A
// in tile columns 12-14, B in 13-15, C in 10-12, lines 17-31) in page 2;
// then page 1 takes a copy of page 0 (frames 1, 2) or of page 3 (frames 3-5,
// unlike page 0 in its dot's tile, column 11) and a dot of colour 2 in
// tile column 14 (but in frame 3), and a hexagon: A beside the dot, B over
// it (it must go), A again (eq_row finds the dot's tile unlike), C over
// page 3's dot (page 0's comes back), B over the drawn dot. After every
// display the drawn page and the pattern table shown equal the picture
// model's.
TEST_F(InterpTest, Colour17DrawsTheTilesThatMayDifferAlone) {
  Bytes s(kBank, 0);
  Code c;
  dotScene(s, c);
  auto at = [&](int off, int x, int y) { placed(c, off, x, y); };
  c.copy(0, 2).select(2);
  for (int x : {210, 224, 186}) at(0x060, x - 80, 50);  // five tile columns left
  c.display(2).yield();
  struct Frame {
    int src, hexX;
    bool dot;
  };
  const Frame frames[] = {
      {0, 210, true}, {0, 224, true}, {3, 210, false}, {3, 186, true}, {3, 224, true}};
  for (const Frame& f : frames) {
    c.copy(f.src, 1).select(1);
    if (f.dot) at(0x020, 233, 49);  // page x 116, lines 23-24
    at(0x060, f.hexX, 50);
    c.display(1).yield();
  }
  c.kill();
  Modelled run = pastFirstFrame(c.b, s);
  ASSERT_NE(run.pic, nullptr);
  shownLikeModel(*run.m, *run.pic, 2, 2, 2000);
  for (int f = 0; f < 5; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    Bytes ram = shownLikeModel(*run.m, *run.pic, f + 3, 1, 2000);
    if (frames[f].dot) {
      EXPECT_EQ(pixel(ram, 1, 116, 23) == pixel(ram, 0, 116, 23), frames[f].hexX == 224)
          << "the drawn dot gone under B alone";
    }
    if (f == 3) EXPECT_EQ(pixel(ram, 1, 93, 23), pixel(ram, 0, 93, 23)) << "page 0's dot";
  }
}

// Scrolled copies into a filled hidden page (the lines the scroll does not
// reach keep the fill) and into page 0, down and up, as the model VM
// scrolls.
TEST_F(InterpTest, ScrollsPagesLikeTheModelVM) {
  Code c;
  c.select(0).fill(0, 0).poly(0, 80, 60).poly(32, 200, 120);
  c.fill(1, 3).set(0xF9, 40).copy(0x80, 1);
  c.set(0xF9, -40).copy(0xC0, 2).display(2).yield();
  c.set(0xF9, 30).copy(0x82, 0).display(1).yield().kill();
  bootProgram(c.b);
  Model m(c.b);
  ASSERT_TRUE(runTo(1));
  for (int i = 0; i < 8; ++i) emu_->RunFrame(0);
  m.frames(1);
  Bytes ram = prg();
  EXPECT_EQ(emu_->ram()[kPgKind + 1], 0) << "page 1 is scrolled at once ...";
  EXPECT_EQ(emu_->ram()[buildruntime::contract::kPageScroll + 1], 0)
      << "... with no scroll pending";
  int lit = 0;
  EXPECT_GT(agreement(ram, 2, m.vm, 2, &lit), 0.98) << "page 2, shown: page 0 moved up 20 lines";
  EXPECT_GT(lit, 500);
  ASSERT_TRUE(runTo(2));
  for (int i = 0; i < 8; ++i) emu_->RunFrame(0);
  m.frames(1);
  ram = prg();
  EXPECT_GT(agreement(ram, 1, m.vm, 1, &lit, true), 0.98)
      << "page 1, shown: page 0 moved down 19 lines";
  EXPECT_GT(lit, 500);
  EXPECT_GT(agreement(ram, 0, m.vm, 0, &lit, true), 0.98)
      << "page 0 with page 2 scrolled in at once";
  EXPECT_GT(lit, 500);
  EXPECT_EQ(pixel(ram, 1, 40, 19 + 25), 1);
  EXPECT_EQ(pixel(ram, 1, 40, 10), 3) << "above the scrolled lines: page 1's fill";
}

// Scrolled copies between deferred pages, as the game scrolls the picture
// a line a frame: the source and the destination both copies of page 0
// with the same records (the lines the scroll does not reach come from the
// source, not from the destination's stale pixels); a source that is a
// plain copy of page 0, read from page 0 and left deferred; a destination
// that is a plain copy of the source; copies of page 0 whose records differ
// (the destination's own lines stay its own).
TEST_F(InterpTest, ScrollsBetweenDeferredPagesLikeTheModelVM) {
  Bytes s = shapes();
  putRect(s, 96, 3, 250, 16);
  Code c;
  c.select(0).fill(0, 0).poly(0, 60, 24).poly(32, 200, 120).poly(96, 160, 188);
  c.fill(2, 3).display(2).yield();
  c.copy(0, 3).copy(0, 2).select(3).poly(0, 250, 176).select(2).poly(0, 250, 176);
  c.set(0xF9, -40).copy(0x83, 2).display(2).yield();
  c.copy(0, 3).copy(0, 1).set(0xF9, 30).copy(0x83, 1).display(1).yield();
  c.copy(0, 3).display(3).yield();
  c.copy(3, 2).set(0xF9, -20).copy(0x83, 2).display(2).yield();
  c.copy(0, 3).copy(0, 1).select(3).poly(0, 250, 176).select(1).poly(0, 60, 176);
  c.set(0xF9, -40).copy(0x83, 1).display(1).yield().kill();
  Modelled run = pastFirstFrame(c.b, s);
  ASSERT_NE(run.pic, nullptr);
  {
    SCOPED_TRACE("up 19 lines from a copy with records into its like");
    shownLikeModel(*run.m, *run.pic, 2, 2, 1000);
  }
  {
    SCOPED_TRACE("down 14 lines from a plain copy into a plain copy");
    shownLikeModel(*run.m, *run.pic, 3, 1, 1000);
    EXPECT_EQ(emu_->ram()[kPgKind + 3], 2) << "page 3 stays a copy of page 0";
  }
  {
    SCOPED_TRACE("page 3 made");
    shownLikeModel(*run.m, *run.pic, 4, 3, 1000);
  }
  {
    SCOPED_TRACE("up 9 lines into a plain copy of the source");
    shownLikeModel(*run.m, *run.pic, 5, 2, 1000);
  }
  {
    SCOPED_TRACE("up 19 lines from a copy into a copy with other records");
    shownLikeModel(*run.m, *run.pic, 6, 1, 1000);
  }
}

// Text into page 0 with the built-in font, as the model VM draws it; a
// bitmap of the part's list lands in page 0 byte for byte.
TEST_F(InterpTest, DrawsTextAndLoadsBitmaps) {
  Code c;
  c.select(0).fill(0, 0).u8(0x12).u16(0x123).u8(10).u8(50).u8(1).yield();
  c.load(6).yield();  // not in the list: nothing
  c.load(5).yield().kill();
  bootProgram(c.b);
  Model m(c.b);
  ASSERT_TRUE(runTo(1));
  m.frames(1);
  Bytes ram = prg();
  int lit = 0;
  EXPECT_GT(agreement(ram, 0, m.vm, 0, &lit), 0.99);
  EXPECT_GT(lit, 20) << "the text's pixels";
  ASSERT_TRUE(runTo(2));
  EXPECT_EQ(prg(), ram) << "an unknown bitmap changes nothing";
  ASSERT_TRUE(runTo(3));
  ram = prg();
  Bytes want = bitmapBank();
  EXPECT_TRUE(std::equal(want.begin(), want.begin() + 4080, ram.begin()));
}

// Text switches its tiles' sub-palettes once per lit cell, as one-pixel
// spans would: with a switch that is not idempotent (sub-palette j to
// j + 1) each tile of the text over a fill in sub-palette 0 ends in its lit
// pixel count mod 4; with an idempotent one (every j to 1) in 1.
TEST_F(InterpTest, TextSwitchesTilePalettesOncePerLitCell) {
  for (uint8_t sw : {uint8_t(0x39), uint8_t(0x55)}) {
    SCOPED_TRACE(sw);
    Code c;
    c.select(0).fill(0, 0).u8(0x12).u16(0x123).u8(9).u8(13).u8(5).yield().kill();
    bootProgram(c.b, shapes(), sw);
    ASSERT_TRUE(runTo(1));
    Bytes ram = prg();
    int touched = 0, mixed = 0;
    for (int t = 0; t < 240; ++t) {
      int lit = 0;
      for (int line = 8 * (t / 20); line < 8 * (t / 20) + 8; ++line) {
        for (int x = 8 * (t % 20); x < 8 * (t % 20) + 8; ++x) lit += pixel(ram, 0, x, line) != 0;
      }
      int pal = ram[0xF00 + t] >> 6;
      int want = lit == 0 ? 0 : sw == 0x39 ? lit % 4 : 1;
      EXPECT_EQ(pal, want) << "tile " << t << " with " << lit << " lit pixels";
      touched += lit != 0;
      mixed += lit % 4 != 1 && lit % 4 != 0;
    }
    EXPECT_GE(touched, 3) << "the text's tiles";
    if (sw == 0x39) {
      EXPECT_GE(mixed, 1) << "a tile where once per tile would differ";
    }
  }
}

// A bitmap replaces page 0, so the hidden pages with records are
// materialised first; drawing them must not lose which bitmap was asked for.
TEST_F(InterpTest, LoadsABitmapAfterMaterialisingHiddenPages) {
  Code c;
  c.select(1).fill(1, 0).poly(0, 80, 60).load(5).yield().kill();
  bootProgram(c.b);
  ASSERT_TRUE(runTo(1));
  Bytes ram = prg();
  Bytes want = bitmapBank();
  EXPECT_TRUE(std::equal(want.begin(), want.begin() + 4080, ram.begin()))
      << "page 0 holds bitmap 5";
  EXPECT_EQ(emu_->ram()[kPgKind + 1], 0) << "page 1 was materialised";
  EXPECT_EQ(emu_->ram()[kPgLenLo + 1], 0);
  EXPECT_EQ(pixel(ram, 1, 40, 30), 1) << "with its rectangle";
}

// Hidden pages only record: 385 shapes into page 1 materialise it once,
// when its list is full; a filled page copied stays a fill; a copy of page
// 1 shows page 1's pixels from before later drawing into page 1.
TEST_F(InterpTest, DefersDrawingIntoHiddenPages) {
  Code c;
  c.set(0, 385).select(1).fill(1, 0);
  int loop = c.at();
  c.poly(0, 80, 60).dbra(0, loop);
  c.fill(2, 3).copy(2, 3);
  c.copy(1, 2).select(1).poly(32, 200, 120).yield();
  c.display(2).yield().kill();
  bootProgram(c.b);
  Model m(c.b);
  ASSERT_TRUE(runTo(1));
  auto len = [&](int p) { return emu_->ram()[kPgLenLo + p] | (emu_->ram()[kPgLenHi + p] << 8); };
  EXPECT_EQ(emu_->ram()[kPgKind + 1], 0) << "page 1 was materialised";
  EXPECT_EQ(len(1), 20) << "the 385th shape and the later one wait in the list";
  EXPECT_EQ(emu_->ram()[kPgKind + 3], 1) << "page 3 is a solid fill";
  EXPECT_EQ(emu_->ram()[kPgArg + 3], 3);
  EXPECT_EQ(len(3), 0);
  EXPECT_EQ(emu_->ram()[kPgKind + 2], 2) << "page 2 is a copy of page 1 ...";
  EXPECT_EQ(emu_->ram()[kPgArg + 2], 1);
  EXPECT_EQ(len(2), 10) << "... with page 1's waiting record";
  ASSERT_TRUE(runTo(2));
  for (int i = 0; i < 8; ++i) emu_->RunFrame(0);
  m.frames(2);
  Bytes ram = prg();
  EXPECT_EQ(emu_->ram()[kPgKind + 2], 0);
  EXPECT_EQ(len(2), 0);
  EXPECT_GT(agreement(ram, 2, m.vm, 2), 0.99) << "page 2 as the model VM has it: no slanted shape";
  EXPECT_EQ(pixel(ram, 2, 100, 60), 0);
  EXPECT_EQ(pixel(ram, 2, 40, 30), 1);
}

// A copy of a hidden page with a list of 32 records (320 bytes, more than
// a page of the list) takes the list over whole: the page it went to,
// shown, equals the picture model's byte for byte.
TEST_F(InterpTest, CopiesALongListOfAHiddenPage) {
  Code c;
  c.select(1).fill(1, 0);
  for (int i = 0; i < 32; ++i) c.poly(i % 2 == 0 ? 0 : 32, 20 + 9 * i, 30 + 5 * i);
  c.copy(1, 2).display(2).yield().kill();
  bootProgram(c.b);
  Result<std::unique_ptr<nespicture::Picture>> pic = nespicture::Picture::New(rom_);
  ASSERT_TRUE(pic.ok());
  Model m(c.b, shapes(), pic->get());
  ASSERT_TRUE(runTo(1));
  for (int i = 0; i < 8; ++i) emu_->RunFrame(0);
  m.frames(1);
  int lit = 0;
  expectPageLikeModel(prg(), 2, (*pic)->Page(2), 0, &lit);
  EXPECT_GT(lit, 3000) << "the 32 shapes";
}

// A part change to an absent part is dropped (the thread that asked has
// stopped, the others go on); one to a present part restarts thread 0.
TEST_F(InterpTest, LoadsPresentPartsAndDropsAbsentOnes) {
  Code c;
  c.setvec(1, 0x40).load(16003).kill();
  c.pad(0x40);
  c.addc(1, 1);
  int j = c.at();
  c.u8(0x0A).u8(0x01).u8(1).u8(3).u16(j + 9).load(16002);  // at 3: part 16002
  c.yield().jmp(0x40);
  bootProgram(c.b);
  ASSERT_TRUE(runTo(2));
  EXPECT_EQ(peek("cur_part"), 1);
  EXPECT_EQ(threadPc(0), 0xFFFF);
  EXPECT_EQ(var(1), 1);
  ASSERT_TRUE(runTo(4));
  EXPECT_EQ(var(1), 3);
  EXPECT_EQ(peek("cur_part"), 2);
  EXPECT_EQ(threadPc(0), 0) << "thread 0 waits at offset 0";
  EXPECT_EQ(threadPc(1), 0xFFFF) << "part start resets the threads";
}

// Cycles per instruction, from the game frames that programs of 100
// copies of one instruction (then a yield) reach in 120 NES frames, less
// those of an empty frame. Printed for the record; the bounds are loose.
// The display test keeps the game's clock: at frame length n (variable
// 0xFF) a display comes every n x 1.2019776 NES frames on average, and a
// stall no longer than DISP_DEBT frames is made up by the displays after it
// (they come at once until the clock is reached); a longer stall loses only
// what is over the debt.
TEST_F(InterpTest, DisplaysKeepTheGamesClock) {
  const double perDisplay = 5 * 0.02 * 60.0988;  // variable 0xFF = 5
  const int debt = ram("DISP_DEBT");             // a constant the runtime exports
  ASSERT_GT(debt, 0);
  // Displays counted over `frames` NES frames, with a busy loop of `stall`
  // iterations before the 20th display (0: none); the longest gap between
  // two displays comes back in *gap.
  auto run = [&](int stall, int frames, int* gap) {
    Code c;
    c.set(0xFF, 5).set(2, 20);
    int loop = c.at();
    c.display(0xFF);
    int skip = c.at();
    c.dbra(2, 0);  // target patched below
    c.set(1, stall);
    int busy = c.at();
    c.dbra(1, busy);
    int after = c.at();
    c.b[skip + 2] = static_cast<uint8_t>(after >> 8);
    c.b[skip + 3] = static_cast<uint8_t>(after);
    c.yield().jmp(loop);
    c.pad(0x1000);
    bootProgram(c.b);
    emu_->ram()[ram("mon_stop")] = 0;  // free-running
    emu_->ram()[ram("mon_stop") + 1] = 0;
    int shown = 0, last = peek16("disp_last"), lastAt = 0;
    *gap = 0;
    for (int i = 1; i <= frames; ++i) {
      emu_->RunFrame(0);
      int d = peek16("disp_last");
      if (d == last) continue;
      ++shown;
      if (shown > 1) *gap = std::max(*gap, i - lastAt);
      last = d;
      lastAt = i;
    }
    return shown;
  };
  const int frames = 1800;
  int gap = 0;
  int steady = run(1, frames, &gap);
  EXPECT_NEAR(steady, frames / perDisplay, 2) << "at frame length 5";
  EXPECT_LE(gap, 7);
  int shortStall = run(12000, frames, &gap);
  ASSERT_GT(gap, 20) << "the busy loop should hold a display back";
  ASSERT_LT(gap, debt) << "the busy loop is meant to stay within the debt";
  EXPECT_NEAR(shortStall, steady, 2) << "a stall of " << gap << " frames is made up";
  int longStall = run(60000, frames, &gap);
  ASSERT_GT(gap, debt + 40) << "the busy loop is meant to exceed the debt";
  EXPECT_NEAR(longStall, steady - (gap - debt) / perDisplay, 3)
      << "a stall of " << gap << " frames loses what is over " << debt;
}

TEST_F(InterpTest, MeasuresInstructionCosts) {
  struct Case {
    const char* name;
    std::function<void(Code&)> emit;
    double bound;
    int page = 1;  // 0: drawn at once (no fill in the loop)
    int copies = 100;
  };
  std::vector<Case> cases = {
      {"none", [](Code&) {}, 0},
      {"set", [](Code& c) { c.set(1, 1234); }, 130},
      {"add", [](Code& c) { c.add(1, 2); }, 150},
      {"addc", [](Code& c) { c.addc(1, 3); }, 170},
      {"jmp (to the next)", [](Code& c) { c.jmp(c.at() + 3); }, 170},
      {"cond (no jump)", [](Code& c) { c.u8(0x0A).u8(0x00).u8(1).u8(7).u16(0); }, 220},
      {"call+ret", [](Code& c) { c.call(0x1000); }, 450},
      {"poly (deferred)", [](Code& c) { c.poly(0, 80, 60); }, 500},
      {"poly 17x20 pixels", [](Code& c) { c.poly(0, 80, 60); }, 15000, 0, 5},
      {"poly 30x24 slanted", [](Code& c) { c.poly(32, 80, 60); }, 19000, 0, 5},
      {"fill page 0", [](Code& c) { c.fill(0, 1); }, 30000, 0, 2},
      {"text, 4 glyphs", [](Code& c) { c.u8(0x12).u16(0x123).u8(10).u8(50).u8(1); }, 20000, 0, 5},
  };
  double none = 0;
  for (const Case& k : cases) {
    Code c;
    c.select(k.page);
    int loop = c.at();
    for (int i = 0; i < k.copies; ++i) k.emit(c);
    if (k.page == 1) c.fill(1, 0);
    c.yield().jmp(loop);
    c.pad(0x1000);
    c.ret();
    bootProgram(c.b);
    int g0 = peek16("gframe");
    stopAt(0);
    for (int i = 0; i < 120; ++i) emu_->RunFrame(0);
    int frames = (peek16("gframe") - g0) & 0xFFFF;
    ASSERT_GT(frames, 0);
    double perFrame = 120 * 29780.5 * 0.96 / frames;  // the NMI takes about 4%
    if (none == 0) {
      none = perFrame;
      std::printf("a frame of one thread: %.0f cycles\n", none);
      continue;
    }
    double each = (perFrame - none) / k.copies;
    std::printf("%-18s %6.0f cycles\n", k.name, each);
    EXPECT_LT(each, k.bound) << k.name;
  }
}

// Runs the model VM one frame behind the console: the console to game
// frame n, then the model's frame n; a music mark that the console stored
// at the end of that frame (its count mus_marks moved on) goes into the
// model's variable 0xF4 too, as if its own music had played it.
void InterpTest::followMarks(awvm::VM& vm, int n, int* done, int maxFrames) {
  for (; *done < n; ++*done) {
    ASSERT_TRUE(runTo(*done + 1, maxFrames)) << "game frame " << *done + 1 << " not reached";
    awvm::walkerInput(vm, 0);  // the runtime writes the input variables every frame
    Result<bool> r = vm.Frame();
    ASSERT_TRUE(r.ok() && *r);
    uint8_t marks = peek("mus_marks");
    if (marks != marks_) {
      vm.Vars[0xF4] = var(0xF4);
      marks_ = marks;
    }
  }
}

// Window colours of the picture, and whether anything outside the window
// is lit.
std::set<uint32_t> windowColours(const Picture& pic, bool* outside) {
  std::set<uint32_t> in;
  *outside = false;
  uint32_t backdrop = pic[0];
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      bool win = y >= 64 && y < 160 && x >= 48 && x < 208;
      if (win) {
        in.insert(pic[y * kWidth + x]);
      } else if (y >= 56 && y < 168 && pic[y * kWidth + x] != backdrop) {
        *outside = true;
      }
    }
  }
  return in;
}

// The converted demo: the intro's threads and variables follow the model VM
// frame by frame, and the window shows changing, many-coloured pictures.
TEST_F(InterpTest, RunsTheDemoIntroLikeTheModelVM) {
  if (!HaveData("awdemo")) GTEST_SKIP() << "no demo data under " << DataDir();
  nesconvert::Config cfg;
  std::unique_ptr<awbase::Data> data;
  awvm::PartMap parts;
  startDemo(cfg, data, parts);
  if (HasFatalFailure()) return;
  NoMusic src(*data);
  awvm::VM vm = awvm::New(src, parts, cfg.InitialVars, nullptr, nullptr, nullptr);
  ASSERT_TRUE(vm.LoadPart(16001).ok());

  const char* shots = std::getenv("POLYCART_SHOTS");
  std::set<uint64_t> pictures;
  size_t most = 0;
  int done = 0;
  marks_ = peek("mus_marks");
  for (int f : {1, 2, 3, 5, 20, 40, 60, 80, 100, 130, 160, 200, 250, 300, 400, 500}) {
    followMarks(vm, f, &done);
    if (HasFatalFailure()) return;
    expectLikeModel(vm, "game frame " + std::to_string(f));
    EXPECT_EQ(peek("front_pg"), vm.Front);
    for (int i = 0; i < 8; ++i) emu_->RunFrame(0);
    {
      // The shown page against the model's, through the colour record now
      // unpacked (pages drawn under another record differ where it does).
      Bytes ram = prg();
      int fp = peek("front_pg"), same = 0, n = 0;
      const uint8_t* rec = emu_->ram() + buildruntime::contract::kRecDraw;
      bool deferred = emu_->ram()[kPgKind + fp] != 0 || emu_->ram()[kPgLenLo + fp] != 0 ||
                      emu_->ram()[kPgLenHi + fp] != 0;
      for (int y = 0; y < 96 && !deferred; ++y) {
        for (int x = 0; x < 160; ++x) {
          int c = vm.Pages[vm.Front][160 * y + x] & 15;
          int want = ((x + y) & 1) ? rec[16 + c] & 3 : rec[c] & 3;
          int got = pixel(ram, fp, x, y);
          if (want != 0 || got != 0) {
            ++n;
            same += got == want;
          }
        }
      }
      std::printf("game frame %d: page %d, %d of %d lit pixels as the model's%s\n", f, fp, same, n,
                  deferred ? " (deferred)" : "");
      // From frame 200 the intro draws polygons (before, a bitmap that the
      // converter turns into pixel value 0 throughout, and its fades).
      if (f >= 200) {
        EXPECT_FALSE(deferred);
        EXPECT_GT(n, 5000) << "lit pixels at game frame " << f;
        EXPECT_GT(same, 0.9 * n) << "pixels as the model's at game frame " << f;
      }
    }
    bool outside = false;
    std::set<uint32_t> colours = windowColours(emu_->picture(), &outside);
    EXPECT_FALSE(outside) << "picture outside the window at game frame " << f;
    most = std::max(most, colours.size());
    pictures.insert(Checksum(emu_->picture()));
    if (shots != nullptr) {
      EXPECT_TRUE(
          WritePng(std::string(shots) + "/intro_" + std::to_string(f) + ".png", emu_->picture())
              .ok());
    }
  }
  EXPECT_GE(most, 4u) << "colours in the window";
  EXPECT_GE(pictures.size(), 5u) << "distinct pictures";
}

// The first level: held Start skips the intro; from the part's start, with
// the variables the console had then, threads and variables follow the
// model VM, and the shown pages agree with the model's pixels.
TEST_F(InterpTest, RunsTheFirstLevelLikeTheModelVM) {
  if (!HaveData("awdemo")) GTEST_SKIP() << "no demo data under " << DataDir();
  nesconvert::Config cfg;
  std::unique_ptr<awbase::Data> data;
  awvm::PartMap parts;
  startDemo(cfg, data, parts);
  if (HasFatalFailure()) return;
  // Hold the interpreter between frames, then hold Start until the part
  // has changed (the part loads in the main loop, threads held).
  ASSERT_TRUE(runTo(peek16("gframe") + 2));
  for (int i = 0; i < 400 && peek("cur_part") != 2; ++i) emu_->RunFrame(kStart);
  ASSERT_EQ(peek("cur_part"), 2);
  for (int i = 0; i < 3; ++i) emu_->RunFrame(0);
  base_ = peek16("gframe");
  NoMusic src(*data);
  awvm::VM vm = awvm::New(src, parts, {}, nullptr, nullptr, nullptr);
  ASSERT_TRUE(vm.LoadPart(16002).ok());
  for (int n = 0; n < 256; ++n) vm.Vars[n] = var(n);
  int done = 0;
  marks_ = peek("mus_marks");
  for (int f : {1, 2, 5, 10, 20, 40, 60, 90}) {
    followMarks(vm, f, &done, 6000);
    if (HasFatalFailure()) return;
    expectLikeModel(vm, "level frame " + std::to_string(f));
  }
  for (int i = 0; i < 12; ++i) emu_->RunFrame(0);
  bool outside = false;
  std::set<uint32_t> colours = windowColours(emu_->picture(), &outside);
  EXPECT_FALSE(outside);
  EXPECT_GE(colours.size(), 3u);
  const char* shots = std::getenv("POLYCART_SHOTS");
  if (shots != nullptr) {
    EXPECT_TRUE(WritePng(std::string(shots) + "/level1.png", emu_->picture()).ok());
  }
}

}  // namespace
}  // namespace polycart::emu
