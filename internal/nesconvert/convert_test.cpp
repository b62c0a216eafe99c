#include "nesconvert/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

#include "nesconvert/bitmap.h"
#include "nesconvert/colourblock.h"
#include "nesconvert/colourmap.h"
#include "nesconvert/convert_test.h"

namespace polycart::nesconvert {
namespace {

using testutil::FakeData;
using testutil::RomView;
using testutil::TempDir;

// Bytecode pieces.
Bytes setPalette(int p) { return {0x0B, static_cast<uint8_t>(p), 0}; }
Bytes fill(int colour) { return {0x0E, 0, static_cast<uint8_t>(colour)}; }
Bytes drawString(int n, int colour) {
  return {0x12, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 1,
          2,    static_cast<uint8_t>(colour)};
}
Bytes load(int r) { return {0x19, static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r)}; }
Bytes sound(int r) {
  return {0x18, static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r), 0, 0, 0};
}
Bytes music(int r) {
  return {0x1A, static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r), 0, 0, 0};
}
Bytes kill() { return {0x11}; }
Bytes program(std::initializer_list<Bytes> pieces) {
  Bytes out;
  for (const Bytes& p : pieces) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A palette resource of 32 palettes whose colours differ from one another.
Bytes paletteRes(int seed) {
  Bytes b;
  for (int p = 0; p < 32; p++) {
    for (int c = 0; c < 16; c++) {
      int r = (c + seed) & 15, g = (c * 3 + p) & 15, bl = (15 - c) & 15;
      b.push_back(static_cast<uint8_t>(r));
      b.push_back(static_cast<uint8_t>((g << 4) | bl));
    }
  }
  return b;
}

Bytes bitmapRes() {
  Bytes b(32000);
  for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>((i * 37) ^ (i >> 5));
  return b;
}

Bytes pattern(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(seed));
  return b;
}

Config zeroConfig() {
  Config cfg;
  cfg.ColourPlans = false;
  cfg.DPCMSFX = false;
  cfg.ProfileSeconds = 0;
  cfg.ProfileDemo3 = false;
  cfg.ProfileWalkers = false;
  cfg.HasParts = true;
  return cfg;
}

using testutil::Outcome;

Outcome convert(const TempDir& tmp, const Config& cfg) { return testutil::ConvertDir(tmp, cfg); }

bool logHas(const Outcome& r, const std::string& line) { return testutil::LogHas(r, line); }

// Two parts that share a polygon resource; the first shows a bitmap.
struct TwoParts {
  FakeData fd;
  int pal1, code1, poly, pal2, code2, poly2, bmp;
  Bytes code1Bytes, code2Bytes;
  TwoParts() {
    pal1 = fd.Add(0x10, paletteRes(1));
    code1Bytes = program({setPalette(3), fill(5), fill(7), fill(7), load(0), kill()});
    code1 = fd.Add(0x11, code1Bytes);
    poly = fd.Add(0x12, pattern(9000, 1));
    pal2 = fd.Add(0x10, paletteRes(2));
    code2Bytes = program({setPalette(1), drawString(2, 0x0F), sound(0), music(0), Bytes{0x1B}});
    code2 = fd.Add(0x11, code2Bytes);
    poly2 = fd.Add(0x12, pattern(100, 2));
    bmp = fd.Add(2, bitmapRes());
    // The first part loads the bitmap: patch its opLoad operand.
    fd.entries[static_cast<size_t>(code1)].bytes[14] = static_cast<uint8_t>(bmp);
    code1Bytes = fd.entries[static_cast<size_t>(code1)].bytes;
  }
  Config config() const {
    Config cfg = zeroConfig();
    cfg.Parts[16001] = {pal1, code1, poly, 0};
    cfg.Parts[16002] = {pal2, code2, poly, poly2};
    return cfg;
  }
};

TEST(ConvertTest, TwoPartsRecordsBanksAndReport) {
  TempDir tmp;
  TwoParts tp;
  tp.fd.Write(tmp.path());
  Outcome run = convert(tmp, tp.config());
  ASSERT_TRUE(run.report.ok()) << run.report.error().message();
  RomView rom(run.rom);
  ASSERT_EQ(rom.file.size(), 262160u);
  EXPECT_EQ(rom.total, 32);

  // Runtime banks at their places.
  EXPECT_EQ(rom.bank(0)[0], 0xA0);
  for (int i = 0; i < 4; i++) EXPECT_EQ(rom.bank(1 + i)[100], 0xB0 + i);
  EXPECT_EQ(rom.bank(31)[8191], 0xF0);

  // Records: only parts 1 and 2.
  for (int i : {0, 3, 4, 15}) {
    PartRecord r = rom.record(i);
    EXPECT_EQ(r.CodeBank | r.PolyBank | r.Poly2Bank | r.PalBank | r.ColAddr | r.BmpAddr, 0) << i;
  }
  PartRecord r1 = rom.record(1), r2 = rom.record(2);
  EXPECT_EQ(r1.PolyBank, r2.PolyBank);  // shared polygon resource, one copy
  EXPECT_EQ(rom.block(r1.CodeBank, 0, tp.code1Bytes.size()), tp.code1Bytes);
  EXPECT_EQ(rom.block(r2.CodeBank, 0, tp.code2Bytes.size()), tp.code2Bytes);
  EXPECT_EQ(rom.block(r1.PolyBank, 0, 9000), pattern(9000, 1));  // runs into a second bank
  EXPECT_EQ(r1.Poly2Bank, 0);
  EXPECT_EQ(rom.block(r2.Poly2Bank, 0, 100), pattern(100, 2));
  std::set<int> banks = {r1.CodeBank, r1.PolyBank, r1.PolyBank + 1, r2.CodeBank, r2.Poly2Bank};
  EXPECT_EQ(banks.size(), 5u);

  // Two parts: colour blocks (724 bytes without a profile) in the directory,
  // the first at the start of the table area, each followed by its bitmap list.
  EXPECT_EQ(r1.PalBank, 5);
  EXPECT_EQ(r1.ColAddr, 0xA000 + 272);
  EXPECT_EQ(r1.BmpAddr, r1.ColAddr + 724);
  EXPECT_EQ(r2.PalBank, 5);
  int list1 = RomView::off(r1.BmpAddr);
  EXPECT_EQ(rom.d8(list1), tp.bmp);
  int bmpBank = rom.d8(list1 + 1);
  EXPECT_EQ(rom.d8(list1 + 2), 0xFF);
  EXPECT_EQ(r2.ColAddr, r1.BmpAddr + 3);
  EXPECT_EQ(r2.BmpAddr, r2.ColAddr + 724);
  EXPECT_EQ(rom.d8(RomView::off(r2.BmpAddr)), 0xFF);  // no bitmaps

  // The colour block and bitmap are those of the static mapping; fill counts
  // 1 for colour 5 and 2 for colour 7 make 7 the main colour.
  auto pals = awbase::ReadPalettes(paletteRes(1));
  awbase::ScanOut scan = awbase::ScanBytecode(tp.code1Bytes);
  PartColourMap colours = PartColours(scan.Palettes, 7, pals);
  ColourBlockOut cb = ColourBlock(16001, nullptr, scan.TextColour, scan.TextOrder, nullptr,
                                  scan.Palettes, pals, colours);
  EXPECT_EQ(rom.block(5, RomView::off(r1.ColAddr), cb.Block.size()), cb.Block);
  auto bmp = ConvertBitmap(bitmapRes(), std::nullopt, colours.Lut, colours.Avg);
  ASSERT_TRUE(bmp.ok());
  EXPECT_EQ(rom.block(bmpBank, 0, kPageBytes), *bmp);

  // Tables after the parts: music FF FF, sound FF, no strings, no
  // variables, DPCM FF.
  int music = RomView::off(rom.d16(dir::kMusicTable));
  EXPECT_EQ(music, RomView::off(r2.BmpAddr) + 1);
  EXPECT_EQ(rom.d8(music), 0xFF);
  EXPECT_EQ(rom.d8(music + 1), 0xFF);
  EXPECT_EQ(RomView::off(rom.d16(dir::kSoundTable)), music + 2);
  EXPECT_EQ(rom.d16(dir::kStringCount), 0);
  EXPECT_EQ(RomView::off(rom.d16(dir::kStringIndex)), music + 3);
  EXPECT_EQ(rom.d8(dir::kVarCount), 0);
  EXPECT_EQ(rom.d16(dir::kVarTable), rom.d16(dir::kDPCMTable));
  EXPECT_EQ(RomView::off(rom.d16(dir::kDPCMTable)), music + 3);
  EXPECT_EQ(rom.d8(music + 3), 0xFF);
  for (int o = music + 4; o < 8192; o++) ASSERT_EQ(rom.d8(o), 0) << o;

  // Header of the directory.
  EXPECT_EQ(std::string(rom.dir().begin(), rom.dir().begin() + 4), "PLCT");
  EXPECT_EQ(rom.d8(dir::kFirstPart), 1);
  EXPECT_EQ(rom.d8(14), 0xFF);
  EXPECT_EQ(rom.d8(15), 0xFF);
  for (int o = 146; o < 162; o++) EXPECT_EQ(rom.d8(o), 0xFF);
  for (int o = 164; o < 272; o++) EXPECT_EQ(rom.d8(o), 0) << o;

  // Report.
  const Report& rep = *run.report;
  ASSERT_EQ(rep.Parts.size(), 2u);
  EXPECT_EQ(rep.Parts[0].Pid, 16001);
  EXPECT_EQ(rep.Parts[0].ColourPlans, 1);
  EXPECT_EQ(rep.Parts[0].Bytecode, static_cast<int>(tp.code1Bytes.size()));
  EXPECT_EQ(rep.Parts[0].Polygons, 9000);
  EXPECT_EQ(rep.Parts[0].Polygons2, 0);
  EXPECT_EQ(rep.Parts[0].Bitmaps, 1);
  EXPECT_EQ(rep.Parts[0].Lut, colours.Lut);
  EXPECT_EQ(rep.Parts[1].Polygons2, 100);
  EXPECT_EQ(rep.Parts[1].Bitmaps, 0);
  EXPECT_EQ(rep.Parts[1].SoundsIgnored, 1);
  EXPECT_EQ(rep.Parts[1].MusicIgnored, 1);
  EXPECT_EQ(rep.Parts[1].UnreadableAt, std::vector<int>{21});
  // Banks: code 1, polygons (2), bitmap, code 2, polygons 2 = 6 data banks.
  EXPECT_EQ(rep.DataBanks, 6);
  EXPECT_EQ(rep.BanksUsed, 13);
  EXPECT_EQ(rep.RomKB, 256);
  EXPECT_EQ(rep.DPCMSamples, 0);
  EXPECT_EQ(rep.DPCMBanks, 0);

  std::string lut;
  for (int v : colours.Lut) lut += (lut.empty() ? "" : ", ") + std::to_string(v);
  EXPECT_TRUE(logHas(run, Sprintf("  part 16001: bytecode %zu B, polygons 9000 B, polygons2 0 B, "
                                  "1 bitmaps, lut [%s]",
                                  tp.code1Bytes.size(), lut.c_str())));
  EXPECT_TRUE(logHas(run,
                     "    1 sound and 1 music calls: synthesised pulse/triangle sfx and "
                     "square-wave music"));
  EXPECT_TRUE(logHas(run, "    warning: bytecode not decodable at 0x0015"));
  EXPECT_TRUE(logHas(run, "  13 of 32 banks used (256 KB ROM), 6 data banks"));
}

TEST(ConvertTest, SameInputSameBytes) {
  TempDir tmp;
  TwoParts tp;
  tp.fd.Write(tmp.path());
  Outcome a = convert(tmp, tp.config());
  Outcome b = convert(tmp, tp.config());
  ASSERT_TRUE(a.report.ok() && b.report.ok());
  EXPECT_EQ(a.rom, b.rom);
  EXPECT_EQ(JSON(*a.report), JSON(*b.report));
  EXPECT_EQ(a.log, b.log);
}

TEST(ConvertTest, InMemoryGivesTheFileConvertWrites) {
  TempDir tmp;
  TwoParts tp;
  tp.fd.Write(tmp.path());
  Outcome file = convert(tmp, tp.config());
  ASSERT_TRUE(file.report.ok()) << file.report.error().message();
  std::vector<std::string> log;
  Result<Converted> mem = ConvertInMemory(
      tmp.path(), tp.config(), [&log](const std::string& l) { log.push_back(l); },
      testutil::FakeRuntime());
  ASSERT_TRUE(mem.ok()) << mem.error().message();
  EXPECT_EQ(mem->Rom, file.rom);
  EXPECT_EQ(JSON(mem->Rep), JSON(*file.report));
  EXPECT_EQ(log, file.log);
  // The one bitmap of the first part, where its bitmap list says it is.
  ASSERT_EQ(mem->Bitmaps.size(), 1u);
  const PlacedBitmap& b = mem->Bitmaps[0];
  RomView rom(mem->Rom);
  PartRecord r1 = rom.record(1);
  EXPECT_EQ(b.Part, 16001);
  EXPECT_EQ(b.Res, tp.bmp);
  EXPECT_EQ(rom.d8(RomView::off(r1.BmpAddr)), tp.bmp);
  EXPECT_EQ(rom.d8(RomView::off(r1.BmpAddr) + 1), b.Bank);
  EXPECT_EQ(b.Pal, -1);  // no profile: the static mapping

  // A failing conversion gives its error and no image.
  Result<Converted> bad =
      ConvertInMemory(tmp.file("missing"), tp.config(), nullptr, testutil::FakeRuntime());
  EXPECT_FALSE(bad.ok());
}

TEST(ConvertTest, FourPartsPutColourBlocksInPaletteBanks) {
  TempDir tmp;
  FakeData fd;
  int pal = fd.Add(0x10, paletteRes(0));
  int poly = fd.Add(0x12, pattern(10, 0));
  Config cfg = zeroConfig();
  for (int i = 0; i < 4; i++) {
    int code = fd.Add(0x11, program({setPalette(i), kill()}));
    cfg.Parts[16000 + i] = {pal, code, poly, 0};
  }
  fd.Write(tmp.path());
  Outcome run = convert(tmp, cfg);
  ASSERT_TRUE(run.report.ok()) << run.report.error().message();
  RomView rom(run.rom);
  int palBank = rom.record(0).PalBank;
  EXPECT_GE(palBank, 6);
  for (int i = 0; i < 4; i++) {
    PartRecord r = rom.record(i);
    EXPECT_EQ(r.PalBank, palBank) << i;  // first fit: 4 x 724 bytes share a bank
    EXPECT_EQ(r.ColAddr, 0xA000 + 724 * i) << i;
    EXPECT_EQ(r.BmpAddr, 0xA000 + 272 + i) << i;  // bitmap lists back to back
  }
  EXPECT_TRUE(std::all_of(rom.bank(palBank).begin() + 4 * 724, rom.bank(palBank).end(),
                          [](uint8_t b) { return b == 0xFF; }));
  // The palette bank's number is taken between the placed blocks.
  EXPECT_EQ(palBank, rom.record(0).PolyBank + 1);
}

TEST(ConvertTest, ChoosingParts) {
  TempDir tmp;
  FakeData fd;
  int pal = fd.Add(0x10, paletteRes(0));
  int code = fd.Add(0x11, program({kill()}));
  int poly = fd.Add(0x12, pattern(10, 0));
  fd.Write(tmp.path());

  struct Case {
    std::map<int, std::array<int, 4>> parts;
    std::optional<int> first;
    std::string err;      // empty: succeeds
    std::string logLine;  // expected among the log lines
  } cases[] = {
      {{{16001, {pal, code, poly, 0}}, {16003, {pal, code, poly, 7}}},
       std::nullopt,
       "",
       "  part 16003 left out: resource 0x07 is not in MEMLIST.BIN"},
      {{{16001, {pal, 9, poly, 0}}},
       std::nullopt,
       "no complete part found",
       "  part 16001 left out: resource 0x09 is not in MEMLIST.BIN"},
      {{}, std::nullopt, "no complete part found", ""},
      {{{16001, {pal, code, poly, 0}}, {16002, {pal, code, 9, 0}}},
       16002,
       "first part 16002 is not in the data",
       ""},
      {{{17000, {pal, code, poly, 0}}}, std::nullopt, "part 17000 is outside 16000-16015", ""},
  };
  for (const Case& c : cases) {
    Config cfg = zeroConfig();
    cfg.Parts = c.parts;
    if (c.first) {
      cfg.HasFirstPart = true;
      cfg.FirstPart = *c.first;
    }
    Outcome run = convert(tmp, cfg);
    if (c.err.empty()) {
      EXPECT_TRUE(run.report.ok()) << run.report.error().message();
    } else {
      ASSERT_FALSE(run.report.ok());
      EXPECT_EQ(run.report.error().message(), c.err);
      EXPECT_TRUE(run.rom.empty()) << "no file on failure";
    }
    if (!c.logLine.empty()) {
      EXPECT_TRUE(logHas(run, c.logLine)) << c.logLine;
    }
  }
}

TEST(ConvertTest, DefaultPartTableWithoutSecondShapes) {
  // A directory without resource 0x11 leaves out every built-in part that
  // needs it and converts the rest.
  TempDir tmp;
  FakeData fd;
  fd.PadTo(0x11);
  fd.entries.push_back({0x12, 0, {}, 0});  // 0x11 has no bank
  fd.PadTo(0x14);
  for (int p = 0; p < 8; p++) {
    fd.Add(0x10, paletteRes(p));
    fd.Add(0x11, program({kill()}));
    fd.Add(0x12, pattern(10, p));
  }
  fd.Write(tmp.path());
  Config cfg = zeroConfig();
  cfg.HasParts = false;
  Outcome run = convert(tmp, cfg);
  ASSERT_TRUE(run.report.ok()) << run.report.error().message();
  std::vector<int> pids;
  for (const PartReport& p : run.report->Parts) pids.push_back(p.Pid);
  EXPECT_EQ(pids, (std::vector<int>{16000, 16001, 16005}));
  for (int p : {16002, 16003, 16004, 16006, 16007}) {
    EXPECT_TRUE(logHas(run, Sprintf("  part %d left out: resource 0x11 has no bank", p)));
  }
  EXPECT_TRUE(logHas(run, "  part 16008 left out: resource 0x7D is not in MEMLIST.BIN"));
}

TEST(ConvertTest, BadInput) {
  TempDir tmp;
  TwoParts tp;
  tp.fd.Write(tmp.path());
  Config cfg = tp.config();

  // Unwritable output path: the file system's error, nothing written.
  std::string out = JoinPath(tmp.file("no-such-dir"), "x.nes");
  auto r = Convert(tmp.path(), out, cfg, nullptr, testutil::FakeRuntime());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "open " + out + ": No such file or directory");

  // No data directory.
  r = Convert(tmp.file("missing"), tmp.file("x.nes"), cfg, nullptr, testutil::FakeRuntime());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "no MEMLIST.BIN in " + tmp.file("missing"));

  // A runtime bank of the wrong size.
  auto rt = testutil::FakeRuntime();
  rt.Fixed.resize(100);
  r = Convert(tmp.path(), tmp.file("x.nes"), cfg, nullptr, rt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "runtime bank fixed.bin is 100 bytes, expected 8192");
  EXPECT_FALSE(PathExists(tmp.file("x.nes")));
}

TEST(ConvertTest, DamagedBanks) {
  // A truncated bank, a missing bank and a corrupt packed resource leave the
  // part out; with no part left the conversion fails and writes nothing.
  struct Case {
    const char* name;
    int bank;             // bank of the bytecode resource
    uint32_t size;        // stated size of the bytecode resource (0: as stored)
    size_t cut;           // bytes cut from the end of BANK01
    std::string logLine;  // empty: any
  } cases[] = {
      {"truncated", 1, 0, 3, "  part 16001 left out: BANK01 is too short for resource 0x02"},
      {"missing bank", 3, 0, 0, "  part 16001 left out: BANK03 is missing (resource 0x01)"},
      {"corrupt packed", 1, 5000, 0, ""},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    FakeData fd;
    int pal = fd.Add(0x10, paletteRes(0));
    int code = fd.Add(0x11, program({kill()}));
    int poly = fd.Add(0x12, pattern(10, 0));
    fd.entries[static_cast<size_t>(code)].bank = c.bank;
    if (c.size != 0) fd.entries[static_cast<size_t>(code)].size = c.size;
    fd.Write(tmp.path());
    std::filesystem::remove(tmp.file("BANK03"));
    if (c.cut > 0) {
      Bytes bank = testutil::readAll(tmp.file("BANK01"));
      bank.resize(bank.size() - c.cut);
      ASSERT_TRUE(WriteFileAtomic(tmp.file("BANK01"), bank).ok());
    }
    Config cfg = zeroConfig();
    cfg.Parts[16001] = {pal, code, poly, 0};
    Outcome run = convert(tmp, cfg);
    ASSERT_FALSE(run.report.ok()) << c.name;
    EXPECT_EQ(run.report.error().message(), "no complete part found") << c.name;
    ASSERT_EQ(run.log.size(), 1u) << c.name;
    EXPECT_EQ(run.log[0].rfind("  part 16001 left out: ", 0), 0u) << run.log[0];
    if (!c.logLine.empty()) {
      EXPECT_EQ(run.log[0], c.logLine);
    }
    EXPECT_TRUE(run.rom.empty()) << c.name;
  }
}

TEST(ConvertTest, OnlyTheFirstFourUndecodablePlacesAreReported) {
  // Six calls to six bytes that are no instruction: the walk meets them
  // last pushed first.
  Bytes code;
  for (int t = 19; t <= 24; t++) code.insert(code.end(), {0x04, 0x00, static_cast<uint8_t>(t)});
  code.push_back(0x11);
  code.insert(code.end(), 6, 0x1B);
  TempDir tmp;
  FakeData fd;
  int pal = fd.Add(0x10, paletteRes(0));
  int c = fd.Add(0x11, code);
  int poly = fd.Add(0x12, pattern(10, 0));
  fd.Write(tmp.path());
  Config cfg = zeroConfig();
  cfg.Parts[16001] = {pal, c, poly, 0};
  Outcome run = convert(tmp, cfg);
  ASSERT_TRUE(run.report.ok()) << run.report.error().message();
  EXPECT_EQ(run.report->Parts[0].UnreadableAt, (std::vector<int>{24, 23, 22, 21}));
  EXPECT_TRUE(logHas(run, "    warning: bytecode not decodable at 0x0018, 0x0017, 0x0016, 0x0015"));
}

TEST(ConvertTest, SortedHelpers) {
  std::map<int, awbase::PartRes> m;
  m[16005] = {16005, 1, 2, 3, 0};
  m[16001] = {16001, 4, 5, 6, 7};
  auto v = sortedPartRes(m);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].PID, 16001);
  EXPECT_EQ(v[0].Poly2, 7);
  EXPECT_EQ(v[1].PID, 16005);
  awbase::ScanOut scan;
  scan.Resources = {30, 0, 7};
  EXPECT_EQ(sortedScanResources(scan), (std::vector<int>{0, 7, 30}));
}

TEST(ConvertTest, BitmapLoadedInTheDarkTakesThePaletteItWasShownUnder) {
  awbase::Palettes pals{};
  for (int p : {3, 5, 6}) pals[p][1] = awbase::RGB{255, 0, 0};  // palettes 0 and 4 stay black
  awvm::Profile prof;
  auto stale = [&](int under, int shown, double secs) {
    awvm::Pix16 pix{};
    pix[1] = secs;
    prof.Stale.Set(awvm::StaleKey{16001, under, shown}, pix);
  };
  stale(0, 4, 90);  // shown longest, but black as well
  stale(0, 5, 10);
  stale(0, 6, 30);   // the palette the picture was really seen under
  stale(0, 3, 30);   // as long, but later
  stale(2, 5, 500);  // drawn under another palette
  prof.Stale.Set(awvm::StaleKey{16002, 0, 5}, awvm::Pix16{1000});  // another part
  struct Case {
    int part, wanted, want;
  } cases[] = {
      {16001, 0, 6},  // black: the palette shown longest over it
      {16001, 3, 3},  // a palette with colours keeps its number
      {16001, 4, 4},  // black, but nothing was seen over it
      {16003, 0, 0},  // no stale pixels in this part
      {16001, 40, 40},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShownBitmapPalette(prof, c.part, c.wanted, pals), c.want)
        << c.part << " " << c.wanted;
}

}  // namespace
}  // namespace polycart::nesconvert
