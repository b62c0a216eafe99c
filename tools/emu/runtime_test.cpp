// The runtime's frame machinery on the emulator: start-up, the upload of a
// presented page through the scan-line interrupt, re-uploading a changed
// chunk alone, and the hold-Start countdown. The runtime is assembled from
// src/ the way buildruntime does it (labels give the RAM addresses); the
// upload banks come from runtime/.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "buildruntime/buildruntime.h"
#include "buildruntime/contract.h"
#include "emu.h"
#include "result/file.h"
#include "state.h"
#include "testrom.h"
#include "testrun.h"

namespace polycart::emu {
namespace {

namespace contract = buildruntime::contract;

// The window of src/gen/window.inc as committed: the builder's default row.
const int kWinRow = buildruntime::layoutFor(buildruntime::kDefaultWindowRow).winRow;
const int kWinCol = buildruntime::layoutFor(buildruntime::kDefaultWindowRow).winCol;
constexpr double kFrameCycles = 29780.5;

// Empty when src/gen/window.inc is the committed one, whose window row the
// expectations below are for; else why the tests do not run.
std::string windowError() {
  Result<Bytes> win = ReadFile(SourceDir() + "/src/gen/window.inc");
  if (!win.ok() ||
      std::string(win->begin(), win->end()).find("WIN_ROW    = 8\n") == std::string::npos)
    return "src/gen/window.inc is not the one for window row 8";
  return "";
}

// What the test ROM's directory holds beyond parts 1 and 2 (first part 1,
// which skips to 2).
struct Dir {
  int skipTo = 2;  // part 1's skip target
  bool part8 = true;
  std::vector<InitVar> vars;
  bool magic = true;
};

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PathExists(DefaultCorePath()))
      GTEST_SKIP() << "no emulator core at " << DefaultCorePath() << " (run tools/emu/setup.sh)";
    if (std::string w = windowError(); !w.empty()) GTEST_SKIP() << w;
    if (!build().error.empty()) GTEST_SKIP() << build().error;
  }
  static const RuntimeBuild& build() { return SharedRuntime(); }

  // A RAM variable's address (labels of procs may share names with it).
  static int var(const std::string& name) {
    auto it = build().labels.find(name);
    if (it != build().labels.end()) {
      for (int a : it->second) {
        if (a < 0x800) return a;
      }
    }
    ADD_FAILURE() << "no RAM label " << name;
    return 0x7FF;
  }
  static int label(const std::string& name) {
    auto it = build().labels.find(name);
    return it == build().labels.end() ? -1 : it->second.front();
  }

  // Starts the test ROM and runs until start-up has finished.
  void boot(const Dir& dir = Dir()) {
    std::array<uint8_t, 16> skips;
    skips.fill(0xFF);
    skips[1] = static_cast<uint8_t>(dir.skipTo);
    std::map<int, std::array<uint8_t, 8>> parts = {{1, {6, 7, 0, 5, 0, 0xA2, 0, 0xA2}},
                                                   {2, {6, 7, 0, 5, 0, 0xA2, 0, 0xA2}}};
    if (dir.part8) parts[8] = {6, 7, 0, 5, 0, 0xA2, 0, 0xA2};
    Bytes d = DirectoryBank(1, parts, skips, dir.vars);
    if (!dir.magic) d[0] = d[1] = d[2] = d[3] = 0;
    // The parts' bytecode (bank 6): thread 0 stops at once, so the
    // interpreter idles and the frame machinery has the machine to itself.
    Bytes code(kBank, 0);
    code[0] = 0x11;
    Result<Bytes> rom = TestRom(build().rt, d, {{6, code}});
    ASSERT_TRUE(rom.ok()) << rom.error().message();
    auto e = Emulator::Open(DefaultCorePath(), *rom);
    ASSERT_TRUE(e.ok()) << e.error().message();
    emu_ = std::move(*e);
    for (int i = 0; i < 30 && peek("boot_done") == 0; ++i) emu_->RunFrame(0);
    ASSERT_EQ(peek("boot_done"), 1) << "start-up did not finish in 30 frames";
  }

  uint8_t peek(const std::string& name, int offset = 0) { return emu_->ram()[var(name) + offset]; }
  void poke(const std::string& name, uint8_t v, int offset = 0) {
    emu_->ram()[var(name) + offset] = v;
  }
  int peek16(const std::string& name) { return peek(name) | (peek(name, 1) << 8); }

  Bytes block(const char* path) {
    Result<Bytes> s = emu_->SaveState();
    EXPECT_TRUE(s.ok());
    Result<Bytes> b = ReadBlock(*s, path);
    EXPECT_TRUE(b.ok()) << b.error().message();
    return b.ok() ? *b : Bytes();
  }

  // Applies edit to cartridge RAM (32 KB, page p at 8192 × p) and pattern
  // memory through the save state.
  void patch(const std::function<void(std::span<uint8_t> prg, std::span<uint8_t> chr)>& edit) {
    Result<Bytes> s = emu_->SaveState();
    ASSERT_TRUE(s.ok());
    Result<std::span<uint8_t>> prg = Block(*s, kPrgRam), chr = Block(*s, kChrRam);
    ASSERT_TRUE(prg.ok() && chr.ok());
    edit(*prg, *chr);
    ASSERT_TRUE(emu_->LoadState(*s).ok());
  }

  // Presents page through the debug mailbox and runs until the frame is on
  // screen. Returns the upload's progress (up_row, the window row where it
  // goes on) after each frame that ended with the upload still unfinished;
  // the frame after the last entry's shows the page.
  std::vector<int> presentAndWait(int page) {
    poke("mon_present", 0x80 | page);
    std::vector<int> rows;
    for (int n = 0; n < 20; ++n) {
      emu_->RunFrame(0);
      EXPECT_EQ(peek("mon_present"), 0) << "the main loop did not take the request";
      if (peek("up_busy") == 0) return rows;
      rows.push_back(peek("up_row"));
    }
    ADD_FAILURE() << "the upload did not finish in 20 frames";
    return rows;
  }

  void shot(const std::string& name) {
    const char* dir = std::getenv("POLYCART_SHOTS");
    if (dir != nullptr) {
      EXPECT_TRUE(WritePng(std::string(dir) + "/" + name + ".png", emu_->picture()).ok());
    }
  }

  std::unique_ptr<Emulator> emu_;
};

// The test pattern: plane bytes of tile t, pixel line y, and its palette.
uint8_t plane0(int t, int y) { return static_cast<uint8_t>((t * 37 + y * 11) ^ 0x5A); }
uint8_t plane1(int t, int y) { return static_cast<uint8_t>(t * 73 + y * 29 + 0x33); }
uint8_t tilePal(int t) { return static_cast<uint8_t>(((t * 5 + t / 20) & 3) << 6); }

void drawPattern(std::span<uint8_t> page, int salt) {
  for (int t = 0; t < 240; ++t) {
    int row = t / 20, col = t % 20;
    for (int y = 0; y < 8; ++y) {
      int line = 8 * row + y;
      page[40 * line + col] = plane0(t + salt, y);
      page[40 * line + 20 + col] = plane1(t + salt, y);
    }
    page[contract::kTilePal - contract::kFramePage + t] = tilePal(t);
  }
}

// Sixteen distinct colours: backdrop, then three per sub-palette.
const uint8_t kColours[16] = {0x0F, 0x16, 0x2A, 0x12, 0x0F, 0x27, 0x1A, 0x11,
                              0x0F, 0x30, 0x25, 0x14, 0x0F, 0x38, 0x0B, 0x13};

// Checks that the picture shows, in the window cells, the pattern of the page
// (colour classes: 0 for pixel value 0, else palette × 4 + value) with one
// consistent and distinct picture colour per class, and the backdrop in the
// rest of the window rows' span. salt(t) gives the pattern variant per tile.
void expectWindow(const Picture& pic, const std::function<int(int)>& salt) {
  std::map<int, uint32_t> colour;
  std::map<uint32_t, int> cls;
  int bad = 0;
  for (int t = 0; t < 240; ++t) {
    int row = t / 20, col = t % 20;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        int v = ((plane0(t + salt(t), y) >> (7 - x)) & 1) |
                (((plane1(t + salt(t), y) >> (7 - x)) & 1) << 1);
        int c = v == 0 ? 0 : (tilePal(t) >> 6) * 4 + v;
        uint32_t px = pic[(8 * (kWinRow + row) + y) * kWidth + 8 * (kWinCol + col) + x];
        auto [it, fresh] = colour.emplace(c, px);
        auto [jt, fresh2] = cls.emplace(px, c);
        if (it->second != px || jt->second != c) ++bad;
      }
    }
  }
  EXPECT_EQ(bad, 0) << "pixels whose colour does not match their tile's pattern and palette";
  EXPECT_EQ(colour.size(), 13u) << "colour classes seen in the window";
  // Left and right of the window, and the rows just above and below it.
  uint32_t backdrop = colour[0];
  for (int y = 8 * kWinRow - 8; y < 8 * kWinRow + 96 + 8; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      bool inside =
          y >= 8 * kWinRow && y < 8 * kWinRow + 96 && x >= 8 * kWinCol && x < 8 * kWinCol + 160;
      if (!inside && pic[y * kWidth + x] != backdrop) {
        ADD_FAILURE() << "not backdrop at " << x << "," << y;
        return;
      }
    }
  }
}

// Marks chunk k of tile row r of a cartridge RAM page as changed, as drawing
// does: its content id changes (the tables hold the old one after a present
// of the page) and stays off 0, the id of a table's chunk not known.
void markChunk(std::span<uint8_t> page, int r, int k) {
  uint8_t& id = page[contract::kChunkIds - contract::kFramePage + 4 * r + k];
  id = static_cast<uint8_t>(id == 0xFF ? 1 : id + 1);
}

// Starts with page 1 showing the pattern: returns after the first present.
#define SHOW_PATTERN()                                                                            \
  do {                                                                                            \
    patch([](std::span<uint8_t> prg, std::span<uint8_t>) { drawPattern(prg.subspan(8192), 0); }); \
    for (int i = 0; i < 16; ++i) poke("pal_buf", kColours[i], i);                                 \
    poke("pal_dirty", 1);                                                                         \
  } while (0)

TEST_F(RuntimeTest, StartsUpWithVectorsNametableAndSprites) {
  // The contract's addresses, and the vectors at the end of fixed.bin.
  EXPECT_EQ(label("reset"), 0xE000);
  EXPECT_EQ(label("nmi"), 0xE086);
  EXPECT_EQ(label("irq"), 0xE231);
  const Bytes& f = build().rt.fixed;
  EXPECT_EQ(Bytes(f.end() - 6, f.end()), (Bytes{0x86, 0xE0, 0x00, 0xE0, 0x31, 0xE2}));
  boot();
  // The main loop runs and the NMI comes every frame.
  int idle = peek16("idle"), frames = peek16("frames");
  emu_->RunFrame(0);
  EXPECT_NE(peek16("idle"), idle);
  EXPECT_EQ(peek16("frames"), (frames + 1) & 0xFFFF);
  EXPECT_EQ(peek("cur_part"), 1);
  EXPECT_EQ(peek("req_part"), 0xFF);
  // The part's code banks (6 and the next) are mapped for its threads.
  EXPECT_EQ(peek("sh_5114"), 0x86);
  EXPECT_EQ(peek("sh_5115"), 0x87);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(peek("part_rec", i), (std::array<int, 8>{6, 7, 0, 5, 0, 0xA2, 0, 0xA2}[i]));
  Bytes nt = block(kNametables);
  int next = 0, wrong = 0;
  for (int r = 0; r < 30; ++r) {
    for (int c = 0; c < 32; ++c) {
      bool win = r >= kWinRow && r < kWinRow + 12 && c >= kWinCol && c < kWinCol + 20;
      if (nt[32 * r + c] != (win ? next++ : 0xFE)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "nametable cells";
  // Attributes (attr.inc) for row 8: rows 2-4 read 00 44 55 55 55 55 11 00.
  EXPECT_EQ(Bytes(nt.begin() + 0x3C0 + 16, nt.begin() + 0x3C0 + 24),
            (Bytes{0, 0x44, 0x55, 0x55, 0x55, 0x55, 0x11, 0}));
  // The countdown's sprite page: skip_oam, then hidden sprites.
  Bytes prg = block(kPrgRam);
  EXPECT_EQ(prg[0x1300], 39);  // first sprite: y 39, tile 240, palette 1, x 101
  EXPECT_EQ(prg[0x1301], 240);
  EXPECT_EQ(prg[0x1303], 101);
  EXPECT_EQ(prg[0x1300 + 4 * 12], 0xFF);
}

// Two runs with the same input give the same pictures; only one emulator
// may be open at a time.
TEST_F(RuntimeTest, RunsAreRepeatable) {
  std::vector<uint64_t> sums[2];
  for (auto& run : sums) {
    emu_.reset();
    boot();
    auto second = Emulator::Open(DefaultCorePath(), Bytes(16, 0));
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message(), "another emulator is open");
    SHOW_PATTERN();
    poke("mon_present", 0x81);
    for (int f = 0; f < 40; ++f) {
      emu_->RunFrame(f >= 10 && f < 30 ? kStart : 0);
      run.push_back(Checksum(emu_->picture()));
    }
  }
  EXPECT_EQ(sums[0], sums[1]);
  EXPECT_NE(sums[0][2], sums[0][39]) << "the picture should change while the page shows up";
}

TEST_F(RuntimeTest, ReadsInitialVariablesAndIgnoresTheMagic) {
  // 90 entries of 3 bytes cross a 256-byte page of the directory.
  std::vector<InitVar> vars;
  for (int i = 0; i < 90; ++i)
    vars.push_back({static_cast<uint8_t>(i * 2 + 1), static_cast<uint16_t>(0x8001 + 0x0101 * i)});
  vars.push_back({0xFF, 0x1234});
  Dir dir;
  dir.vars = vars;
  dir.magic = false;
  boot(dir);
  const uint8_t* ram = emu_->ram();
  for (const InitVar& v : vars) {
    EXPECT_EQ(ram[contract::kVarLo + v.n] | (ram[contract::kVarHi + v.n] << 8), v.value)
        << "variable " << int(v.n);
  }
  EXPECT_EQ(ram[contract::kVarLo] | (ram[contract::kVarHi] << 8), 0)
      << "variable 0 is not in the table";
  EXPECT_EQ(peek("cur_part"), 1);
}

TEST_F(RuntimeTest, UploadsPresentedPageAndShowsItInTheWindow) {
  boot();
  SHOW_PATTERN();
  int disp = peek("disp_tab");
  // 48 chunks at 12 a frame (three whole rows of four per interrupt, 27 units
  // = 3 x 9) take four interrupts; the NMI after the last shows the frame.
  EXPECT_EQ(presentAndWait(1), (std::vector<int>{3, 6, 9, 12}));
  EXPECT_EQ(peek("disp_tab"), disp ^ 1);
  emu_->RunFrame(0);
  shot("pattern");
  expectWindow(emu_->picture(), [](int) { return 0; });
  // The tile palettes reached ExRAM with the shown table in bit 0.
  Bytes ex = block(kExRam);
  for (int t = 0; t < 240; ++t) {
    ASSERT_EQ(ex[32 * (kWinRow + t / 20) + kWinCol + t % 20], tilePal(t) | (disp ^ 1))
        << "tile " << t;
  }
}

TEST_F(RuntimeTest, ReuploadsOnlyTheMarkedChunk) {
  boot();
  SHOW_PATTERN();
  const std::vector<int> full = {3, 6, 9, 12};
  ASSERT_EQ(presentAndWait(1), full);
  ASSERT_EQ(presentAndWait(1), full) << "the second table still lacks the whole page";
  // Change the tiles of chunks (row 3, chunk 2) and (row 7, chunk 0) in the
  // page, mark only the first, and spoil chunk (0, 0) of the back table.
  int back = peek("disp_tab") ^ 1;
  patch([&](std::span<uint8_t> prg, std::span<uint8_t> chr) {
    std::span<uint8_t> page = prg.subspan(8192);
    for (int t : {3 * 20 + 10, 3 * 20 + 14, 7 * 20 + 0, 7 * 20 + 4}) {
      for (int y = 0; y < 8; ++y) {
        int line = 8 * (t / 20) + y;
        page[40 * line + t % 20] = plane0(t + 1, y);
        page[40 * line + 20 + t % 20] = plane1(t + 1, y);
      }
    }
    for (int i = 0; i < 80; ++i) chr[0x1000 * back + i] = 0xFF;
    markChunk(page, 3, 2);
  });
  EXPECT_EQ(presentAndWait(1), std::vector<int>{12}) << "one chunk fits the first interrupt";
  Bytes chr = block(kChrRam);
  auto tileIs = [&](int t, int salt) {
    for (int y = 0; y < 8; ++y) {
      if (chr[0x1000 * back + 16 * t + y] != plane0(t + salt, y) ||
          chr[0x1000 * back + 16 * t + 8 + y] != plane1(t + salt, y))
        return false;
    }
    return true;
  };
  for (int t = 3 * 20 + 10; t < 3 * 20 + 15; ++t)
    EXPECT_TRUE(tileIs(t, t == 70 || t == 74 ? 1 : 0)) << t;
  EXPECT_TRUE(tileIs(7 * 20 + 0, 0)) << "an unmarked chunk was sent";
  EXPECT_EQ(chr[0x1000 * back], 0xFF) << "chunk (0, 0) was sent again";
  emu_->RunFrame(0);
  shot("rechunk");
}

TEST_F(RuntimeTest, HoldingStartCountsDownAndSkips) {
  boot();
  const int digit = 251;            // SKIP_DIGIT for row 8
  const int oamDigit = 4 * 11 + 1;  // SKIP_DSPR 11
  std::map<int, Picture> pics;
  int prev = 0;
  for (int f = 0; f < 200 && peek("cur_part") == 1; ++f) {
    emu_->RunFrame(kStart);
    int c = peek("skip_cnt");
    if (c < 180) {
      ASSERT_EQ(c, prev + 1) << "frame " << f;
      if (c >= 2) {
        // The NMI sent the sprites before counting this frame.
        int want = digit + (c - 1 >= 60) + (c - 1 >= 120);
        Bytes oam = block(kOam);
        ASSERT_EQ(oam[oamDigit], want) << "count " << c;
        ASSERT_EQ(oam[0], 39);
      }
      if (c == 30 || c == 90 || c == 150) {
        pics[c] = emu_->picture();
        shot("count" + std::to_string(c));
      }
    }
    prev = c;
  }
  EXPECT_EQ(peek("cur_part"), 2) << "the skip did not happen";
  EXPECT_EQ(prev, 180);
  // The three digits look different; the message is the same.
  auto region = [](const Picture& p, int x0, int x1) {
    std::vector<uint32_t> r;
    for (int y = 39; y < 58; ++y)
      r.insert(r.end(), p.begin() + y * kWidth + x0, p.begin() + y * kWidth + x1);
    return r;
  };
  EXPECT_NE(region(pics[30], 143, 151), region(pics[90], 143, 151));
  EXPECT_NE(region(pics[90], 143, 151), region(pics[150], 143, 151));
  EXPECT_EQ(region(pics[30], 100, 140), region(pics[150], 100, 140));
  emu_->RunFrame(kStart);  // the NMI that asked for the skip sent the sprites first
  EXPECT_NE(region(pics[30], 100, 140), region(emu_->picture(), 100, 140)) << "message still shown";
  // Part 2 has no skip: Start does not count there, even after a release.
  emu_->RunFrame(0);
  EXPECT_EQ(peek("skip_cnt"), 0);
  for (int f = 0; f < 5; ++f) emu_->RunFrame(kStart);
  EXPECT_EQ(peek("skip_cnt"), 0);
}

TEST_F(RuntimeTest, SkipToAnAbsentPartKeepsTheCurrentOne) {
  Dir dir;
  dir.skipTo = 3;  // no record for part 16003
  boot(dir);
  for (int f = 0; f < 185; ++f) emu_->RunFrame(kStart);
  EXPECT_EQ(peek("skip_cnt"), 180);
  EXPECT_EQ(peek("cur_part"), 1);
  EXPECT_EQ(peek("req_part"), 0xFF) << "the request for the absent part was not dropped";
  EXPECT_EQ(peek("skip_req"), 0);
}

TEST_F(RuntimeTest, ReleasingStartResetsTheCountdown) {
  boot();
  for (int f = 0; f < 100; ++f) emu_->RunFrame(kStart);
  EXPECT_EQ(peek("skip_cnt"), 100);
  shot("countdown");
  emu_->RunFrame(0);
  EXPECT_EQ(peek("skip_cnt"), 0);
  emu_->RunFrame(0);
  Bytes oam = block(kOam);
  EXPECT_EQ(peek("skip_cnt"), 0);
  for (int f = 0; f < 179; ++f) emu_->RunFrame(kStart);
  EXPECT_EQ(peek("skip_cnt"), 179);
  EXPECT_EQ(peek("cur_part"), 1);
}

TEST_F(RuntimeTest, SelectSwitchesToPart16008WhenPresent) {
  for (bool present : {false, true}) {
    emu_.reset();
    Dir dir;
    dir.part8 = present;
    boot(dir);
    emu_->RunFrame(kSelect);
    emu_->RunFrame(0);
    emu_->RunFrame(0);
    EXPECT_EQ(peek("cur_part"), present ? 8 : 1) << "part 16008 present: " << present;
  }
}

TEST_F(RuntimeTest, SendsScatteredChunksAsSeparateRuns) {
  boot();
  SHOW_PATTERN();
  const std::vector<int> full = {3, 6, 9, 12};
  ASSERT_EQ(presentAndWait(1), full);
  ASSERT_EQ(presentAndWait(1), full);
  // Chunks 0 and 2 of every row: 24 runs of one chunk, 3 units each, nine to
  // an interrupt: rows 0-3 and the first of row 4, then the rest of row 4 and
  // rows 5-8, then rows 9-11.
  patch([](std::span<uint8_t> prg, std::span<uint8_t>) {
    for (int r = 0; r < 12; ++r) {
      markChunk(prg.subspan(8192), r, 0);
      markChunk(prg.subspan(8192), r, 2);
    }
  });
  EXPECT_EQ(presentAndWait(1), (std::vector<int>{4, 9, 12}));
  for (int r = 0; r < 12; ++r) EXPECT_EQ(peek("up_rows", r), 0) << "row " << r;
}

TEST_F(RuntimeTest, SendsPendingSpriteTilesWhenSevenUnitsRemain) {
  boot();
  SHOW_PATTERN();
  patch([](std::span<uint8_t> prg, std::span<uint8_t>) {
    for (int i = 0; i < 128; ++i) prg[0x1200 + i] = static_cast<uint8_t>(i ^ 0xA5);
  });
  poke("spr_pending", 1);
  // The fourth interrupt ends with no budget left: the tiles go in a fifth.
  EXPECT_EQ(presentAndWait(1), (std::vector<int>{3, 6, 9, 12, 12}));
  EXPECT_EQ(peek("spr_pending"), 0);
  Bytes chr = block(kChrRam);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(chr[0x1F00 + i], i ^ 0xA5) << i;
}

// The figures of the frame budget: CPU time left to the main thread in each
// frame, from the passes of its idle loop, while nothing happens, with a
// palette change, and through the frames of a full upload.
TEST_F(RuntimeTest, LeavesFrameTimeToTheMainThread) {
  boot();
  SHOW_PATTERN();
  for (int i = 0; i < 3; ++i) emu_->RunFrame(0);
  // A pass of the main loop (IDLE_PASS cycles, counted in frame.s and
  // exported to the label file) is the unit: a single frame's figure is
  // within a pass or two of the truth, an average of several closer.
  const int pass = label("IDLE_PASS");
  ASSERT_GT(pass, 0) << "no IDLE_PASS in the label file";
  auto freeCycles = [&](int frames) {
    int before = peek16("idle");
    for (int i = 0; i < frames; ++i) emu_->RunFrame(0);
    return ((peek16("idle") - before) & 0xFFFF) * pass / frames;
  };
  int quiet = freeCycles(16);
  poke("pal_dirty", 1);
  int palette = freeCycles(1);
  poke("mon_present", 0x81);
  std::vector<int> upload;
  int disp = peek("disp_tab");
  for (int i = 0; i < 6; ++i) upload.push_back(freeCycles(1));
  ASSERT_NE(peek("disp_tab"), disp);
  std::printf("free cycles per frame: %d quiet, %d with a palette write\n", quiet, palette);
  std::printf("through a full upload (present, four interrupts, the flip):");
  for (int c : upload) std::printf(" %d", c);
  std::printf("\n");
  RecordProperty("free_quiet", quiet);
  RecordProperty("free_uploading", upload[1]);
  // The NMI (with the idle IRQ) needs little; the palette about 665 more.
  EXPECT_LT(kFrameCycles - quiet, 1500);
  EXPECT_NEAR(quiet - palette, 665, 100);
  // The upload interrupt must end before the NMI: at most the lines from
  // IRQ_LINE 160 to 241, 81 x 113.67 cycles; and it spends its budget.
  int irq = quiet - upload[1];
  EXPECT_LT(irq, 81 * 113.67);
  EXPECT_GT(irq, 27 * 324 * 0.8);
  EXPECT_NEAR(upload[2], upload[1], 100);
  EXPECT_GT(upload[1], 15000);
}

}  // namespace
}  // namespace polycart::emu
