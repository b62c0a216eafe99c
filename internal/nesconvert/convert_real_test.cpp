// Conversions of the real game data, read back from the ROM and checked
// table by table against what the other packages make of the same data.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "awvm/profiler.h"
#include "nesconvert/bitmap.h"
#include "nesconvert/colourblock.h"
#include "nesconvert/colourmap.h"
#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "nesconvert/convert_test.h"
#include "nesconvert/music.h"
#include "nesconvert/tables.h"
#include "sfx/dpcm.h"
#include "sfx/sfx.h"

namespace polycart::nesconvert {
namespace {

using testutil::RomView;
using testutil::TempDir;

// Converts the real data sets with their presets, then checks the ROM image against the source
// resources and against fresh results from the packages that produced its tables. convertReal
// makes a RealRun holding the configuration, report, log and image, and both parameterised tests
// start from one. RomChecker follows the directory's tables through the image and gathers the bank
// numbers they give, so its last check can compare them with the banks the report counts. The
// planner test records the profile again and rebuilds colour blocks and bitmaps from it. The
// damage test needs no RealRun: it converts altered copies of the demo data and looks at the
// message or the output file.
struct RealRun {
  std::string dataDir;
  Config cfg;
  // Holds an error until Convert's result is stored, so a run that was not filled in fails the
  // ok() check.
  Result<Report> report = Error("not run");
  std::vector<std::string> log;
  Bytes rom;
};

// Converts a data set with a preset and its own strings.json, as
// "polycart convert --config NAME --strings DIR/strings.json" does.
std::unique_ptr<RealRun> convertReal(const std::string& set, const std::string& preset) {
  // Null means that the data set or the preset was not found, and the tests skip on it. A failed
  // conversion still returns a run, whose report carries the error.
  auto run = std::make_unique<RealRun>();
  run->dataDir = testutil::dataSet(set);
  if (run->dataDir.empty()) return nullptr;
  auto cfg = PresetConfig(preset);
  if (!cfg.ok() || !cfg->has_value()) return nullptr;
  run->cfg = **cfg;
  run->cfg.StringsPath = JoinPath(run->dataDir, "strings.json");
  run->cfg.Dir.clear();
  TempDir tmp;
  std::string out = tmp.file(set + ".nes");
  // The log callback captures a plain pointer because a unique_ptr cannot be copied into it. The
  // pointer stays valid, as run outlives the Convert call.
  RealRun* r = run.get();
  run->report = Convert(
      run->dataDir, out, run->cfg, [r](const std::string& l) { r->log.push_back(l); },
      testutil::FakeRuntime());
  // The image is copied into memory here, while tmp is still in scope.
  run->rom = testutil::readAll(out);
  return run;
}

// Reads every table of a written ROM and compares it with the data.
class RomChecker {
 public:
  // Keeps references to the run and the data, so both must outlive the checker.
  RomChecker(const RealRun& run, awbase::Data& data) : run_(run), rom_(run.rom), data_(data) {}

  // The order matters at the end: the part, music and DPCM checks fill named_, and the last check
  // compares it with the full set of banks. An ASSERT that fails in one check leaves only that
  // check, so the later ones still run and may report follow-on failures.
  void checkAll() {
    checkLayout();
    checkParts();
    checkMusic();
    checkSounds();
    checkStrings();
    checkInitialVars();
    checkDPCM();
    checkSkips();
    checkEveryBankIsNamed();
  }

 private:
  // Dereferences the result without a test; the caller must have asserted that the report is ok.
  const Report& rep() const { return *run_.report; }

  // Load gives a result around a pointer, hence the two dereferences. A failed load is recorded as
  // a test failure and yields empty bytes, so the calling check can carry on.
  Bytes res(int num) {
    auto r = data_.Load(num);
    EXPECT_TRUE(r.ok()) << num;
    return r.ok() ? **r : Bytes();
  }
  // Marks the consecutive banks that a block of this size takes from its first bank on. The size
  // is rounded up to whole 8192-byte banks: 9000 bytes take 2. An empty block still counts as 1,
  // because its table entry names a bank all the same.
  void cover(int bank, size_t size) {
    size_t n = std::max<size_t>(1, (size + kBankSize - 1) / kBankSize);
    for (size_t i = 0; i < n; i++) named_.insert(bank + static_cast<int>(i));
  }

  void checkLayout() {
    ASSERT_EQ(rom_.file.size(), kHeaderSize + static_cast<size_t>(rom_.total) * kBankSize);
    auto header = NesHeader(rom_.total);
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(Bytes(rom_.file.begin(), rom_.file.begin() + kHeaderSize), *header);
    EXPECT_EQ(rep().RomKB, rom_.total * 8);
    // The seven others are banks 0 to 5, which come before the data, and the last bank of the ROM.
    EXPECT_EQ(rep().BanksUsed, rep().DataBanks + 7);
    // These two values are the fill bytes of the fake runtime, which show that its banks landed
    // first and last.
    EXPECT_EQ(rom_.bank(0)[0], 0xA0);
    EXPECT_EQ(rom_.bank(rom_.total - 1)[0], 0xF0);
    // Data banks start at 6, so the unused ones run from the end of the data up to the last bank.
    // With 6 data banks in a 32-bank ROM these are banks 12 to 30, and they must be all 0xFF.
    for (int b = rep().DataBanks + 6; b < rom_.total - 1; b++) {
      auto bank = rom_.bank(b);
      ASSERT_TRUE(std::all_of(bank.begin(), bank.end(), [](uint8_t x) { return x == 0xFF; })) << b;
    }
    EXPECT_EQ(std::string(rom_.dir().begin(), rom_.dir().begin() + 4), "PLCT");
    // Without a configured first part, the first part in the report is expected. The directory
    // stores it relative to 16000, so 16001 is held as 1.
    int first = run_.cfg.HasFirstPart ? run_.cfg.FirstPart : rep().Parts.front().Pid;
    EXPECT_EQ(rom_.d8(dir::kFirstPart), first - 16000);
  }

  // Compares each reported part with resources loaded afresh through the part table, and notes the
  // banks its record names. Records of parts that were not packed must have palette bank 0, a
  // number that a packed part cannot have.
  void checkParts() {
    auto table = PartTable(run_.cfg);
    std::set<int> packed;
    for (const PartReport& pr : rep().Parts) {
      SCOPED_TRACE(pr.Pid);
      packed.insert(pr.Pid - 16000);
      const awbase::PartRes& r = table.at(pr.Pid);
      PartRecord rec = rom_.record(pr.Pid - 16000);
      Bytes code = res(r.Code), poly = res(r.Poly);
      EXPECT_EQ(pr.Bytecode, static_cast<int>(code.size()));
      EXPECT_EQ(pr.Polygons, static_cast<int>(poly.size()));
      EXPECT_EQ(rom_.block(rec.CodeBank, 0, code.size()), code);
      EXPECT_EQ(rom_.block(rec.PolyBank, 0, poly.size()), poly);
      cover(rec.CodeBank, code.size());
      cover(rec.PolyBank, poly.size());
      // A part without second shapes has resource number 0 here, and its record must then hold
      // bank 0 and the report a size of 0.
      if (r.Poly2 != 0) {
        Bytes poly2 = res(r.Poly2);
        EXPECT_EQ(pr.Polygons2, static_cast<int>(poly2.size()));
        EXPECT_EQ(rom_.block(rec.Poly2Bank, 0, poly2.size()), poly2);
        cover(rec.Poly2Bank, poly2.size());
      } else {
        EXPECT_EQ(rec.Poly2Bank, 0);
        EXPECT_EQ(pr.Polygons2, 0);
      }
      // The report's sound and music counts must agree with a new scan of the same bytecode.
      awbase::ScanOut scan = awbase::ScanBytecode(code);
      EXPECT_EQ(pr.SoundsIgnored, scan.Sounds);
      EXPECT_EQ(pr.MusicIgnored, scan.Music);
      checkColourBlock(pr, rec);
      checkBitmaps(pr, rec, scan);
    }
    for (int i = 0; i < 16; i++) {
      if (!packed.count(i)) {
        EXPECT_EQ(rom_.record(i).PalBank, 0) << i;
      }
    }
  }

  // The block's 32 record numbers name records inside the block; record 0
  // is the static mapping, whose draw bytes are the report's lut.
  void checkColourBlock(const PartReport& pr, const PartRecord& rec) {
    // The block lies either in the directory bank or in a data bank. Only a data bank goes into
    // named_, since that set is compared with the data banks alone.
    ASSERT_TRUE(rec.PalBank == kDirBank || rec.PalBank >= 6);
    if (rec.PalBank != kDirBank) named_.insert(rec.PalBank);
    int off = RomView::off(rec.ColAddr);
    ASSERT_GE(off, 0);
    // This first bound covers the 32 record numbers and record 0. The numbers must be read before
    // the bound for the remaining records can be worked out.
    ASSERT_LE(off + kBlockRecords + kRecordSize, kBankSize);
    Bytes nums = rom_.block(rec.PalBank, off, 32);
    std::set<int> distinct(nums.begin(), nums.end());
    EXPECT_EQ(pr.ColourPlans, static_cast<int>(distinct.size()));
    // The set is sorted, so its last element is the highest record number: numbers 0, 1 and 3 mean
    // room for 4 records. It cannot be empty, as 32 numbers were read.
    int records = *distinct.rbegin() + 1;
    ASSERT_LE(off + kBlockRecords + kRecordSize * records, kBankSize);
    Bytes rec0 = rom_.block(rec.PalBank, off + kBlockRecords, 16);
    for (int c = 0; c < 16; c++) EXPECT_EQ(rec0[static_cast<size_t>(c)], pr.Lut[c] & 0xFF) << c;
  }

  // Walks the part's list of two-byte rows, resource number then bank, up to the 0xFF that ends
  // it. Each row must name a bitmap that the part's bytecode refers to, and the row count must
  // match the report.
  void checkBitmaps(const PartReport& pr, const PartRecord& rec, const awbase::ScanOut& scan) {
    int off = RomView::off(rec.BmpAddr);
    int n = 0;
    for (; rom_.d8(off + 2 * n) != 0xFF; n++) {
      int b = rom_.d8(off + 2 * n), bank = rom_.d8(off + 2 * n + 1);
      EXPECT_TRUE(scan.Resources.count(b)) << b;
      EXPECT_EQ(data_.Entries[static_cast<size_t>(b)].Type, 2) << b;
      // Parts may share a converted bitmap, so the same bank can turn up again; the set absorbs
      // that.
      named_.insert(bank);
      // The page form: tile bytes hold a sub-palette in bits 7-6 only.
      Bytes page = rom_.block(bank, 0, kPageBytes);
      for (int t = 0; t < 240; t++) ASSERT_EQ(page[3840 + static_cast<size_t>(t)] & 0x3F, 0);
    }
    EXPECT_EQ(pr.Bitmaps, n);
  }

  // Joins what the bytecode of all reported parts refers to. The music, sound and string tables
  // serve the whole ROM, so they are compared with this union and not with a single part.
  usedSets used() {
    usedSets u;
    for (const PartReport& pr : rep().Parts) {
      awbase::ScanOut s = awbase::ScanBytecode(res(PartTable(run_.cfg).at(pr.Pid).Code));
      u.modules.insert(s.Modules.begin(), s.Modules.end());
      u.sounds.insert(s.SoundRes.begin(), s.SoundRes.end());
      u.strings.insert(s.Strings.begin(), s.Strings.end());
    }
    return u;
  }

  // Rows are three bytes, a 16-bit resource number and a bank, and 0xFFFF ends the table. The set
  // of modules must match in both directions, so a missing module fails as well as an extra one.
  void checkMusic() {
    int t = RomView::off(rom_.d16(dir::kMusicTable));
    std::set<int> want;
    for (int m : used().modules) {
      // The bytecode can name entries of another type as modules; only those of type 1 are
      // expected in the table.
      if (data_.Entries[static_cast<size_t>(m)].Type == 1) want.insert(m);
    }
    std::set<int> got;
    for (; rom_.d16(t) != 0xFFFF; t += 3) {
      int m = rom_.d16(t), bank = rom_.d8(t + 2);
      got.insert(m);
      auto conv = ConvertMusic(res(m));
      ASSERT_TRUE(conv.ok());
      EXPECT_EQ(rom_.block(bank, 0, conv->size()), *conv) << m;
      cover(bank, conv->size());
    }
    EXPECT_EQ(got, want);
    EXPECT_FALSE(got.empty());
  }

  // Rows are five bytes and end at 0xFF. After the sound number come either 0, a mode and the
  // address of a script in bank 5, or the four bytes that ConvertSound makes. Which form is
  // expected depends on whether BuildScript finds a match for the sound.
  void checkSounds() {
    int t = RomView::off(rom_.d16(dir::kSoundTable));
    int entries = 0;
    std::set<int> sounds = used().sounds;
    for (; rom_.d8(t) != 0xFF; t += 5, entries++) {
      int s = rom_.d8(t);
      EXPECT_TRUE(sounds.count(s)) << s;
      Bytes snd = res(s);
      sfx::ScriptMatch m = sfx::BuildScript(s, snd);
      if (m.found) {
        EXPECT_EQ(rom_.d8(t + 1), 0);
        EXPECT_EQ(rom_.d8(t + 2), m.mode);
        Bytes script(m.script.begin(), m.script.end());
        EXPECT_EQ(rom_.block(5, RomView::off(rom_.d16(t + 3)), script.size()), script) << s;
      } else {
        auto rec = sfx::ConvertSound(snd);
        ASSERT_TRUE(rec.has_value()) << s;
        EXPECT_EQ(rom_.block(5, t + 1, 4), Bytes(rec->begin(), rec->end())) << s;
      }
    }
    EXPECT_GT(entries, 0);
  }

  void checkStrings() {
    auto strings = LoadStrings(run_.cfg);
    ASSERT_TRUE(strings.ok());
    std::set<int> drawn = used().strings;
    std::vector<int> want;
    for (const auto& [n, text] : *strings) {
      // If the scan finds no drawn strings at all, the whole string file is expected in the ROM
      // instead of none of it.
      if (drawn.empty() || drawn.count(n)) want.push_back(n);
    }
    // This has to stop the check on a mismatch, because the loop below reads one index row for
    // each wanted string.
    ASSERT_EQ(rom_.d16(dir::kStringCount), static_cast<int>(want.size()));
    EXPECT_GT(want.size(), 0u);
    int idx = RomView::off(rom_.d16(dir::kStringIndex));
    for (size_t i = 0; i < want.size(); i++) {
      // An index row is four bytes: the string number, then the address of its text in bank 5.
      int o = idx + 4 * static_cast<int>(i);
      EXPECT_EQ(rom_.d16(o), want[i]);
      Bytes text = asciiText(strings->at(want[i]));
      EXPECT_EQ(rom_.block(5, RomView::off(rom_.d16(o + 2)), text.size()), text) << want[i];
    }
  }

  // Rows are three bytes, the low byte of the variable number and a 16-bit value, in the order of
  // the configuration. The masks bring negative values to their stored form: -1 is read back as
  // 0xFFFF.
  void checkInitialVars() {
    const auto& vars = run_.cfg.InitialVars;
    EXPECT_EQ(rom_.d8(dir::kVarCount), static_cast<int>(vars.size()));
    int t = RomView::off(rom_.d16(dir::kVarTable));
    for (size_t i = 0; i < vars.size(); i++) {
      int o = t + 3 * static_cast<int>(i);
      EXPECT_EQ(rom_.d8(o), vars[i].K & 0xFF);
      EXPECT_EQ(rom_.d16(o + 1), vars[i].V & 0xFFFF);
    }
  }

  // Encodes each listed sample again and compares it with the stored one. A row is five bytes:
  // sound, bank, address, length, and a byte joining flags and rate.
  void checkDPCM() {
    int t = RomView::off(rom_.d16(dir::kDPCMTable));
    std::set<int> banks;
    int n = 0;
    for (; rom_.d8(t) != 0xFF; t += 5, n++) {
      int s = rom_.d8(t), bank = rom_.d8(t + 1), addr64 = rom_.d8(t + 2), len16 = rom_.d8(t + 3);
      Bytes snd = res(s);
      auto row = sfx::LookupHeroDPCM(s, snd);
      ASSERT_TRUE(row.has_value()) << s;
      auto sample = sfx::EncodeHeroDPCM(s, row->Name, row->Expected, row->MaxRate, row->Flags, snd);
      ASSERT_TRUE(sample.ok()) << s;
      // The length uses the unit of the NES sample channel, 16 bytes plus one: a stored 10 means
      // 161 bytes.
      EXPECT_EQ(len16 * 16 + 1, static_cast<int>(sample->Data.size())) << s;
      // The high four bits come from the flags and the low four from the rate index, so neither
      // may spill into the other.
      EXPECT_EQ(rom_.d8(t + 4), (row->Flags & 0xF0) | (sample->RateIdx & 0x0F)) << s;
      // The address counts steps of 64 bytes from the start of the bank: a stored 3 is offset 192.
      // Samples must therefore begin on a 64-byte boundary.
      EXPECT_EQ(rom_.block(bank, 64 * addr64, sample->Data.size()), sample->Data) << s;
      // Several samples can share a bank, so the report's bank count is compared with the distinct
      // banks.
      banks.insert(bank);
      named_.insert(bank);
    }
    EXPECT_EQ(rep().DPCMSamples, n);
    EXPECT_EQ(rep().DPCMBanks, static_cast<int>(banks.size()));
    if (!run_.cfg.DPCMSFX) {
      EXPECT_EQ(n, 0);
    }
  }

  // The table has one byte for each of the 16 parts: the part to go to instead, relative to 16000,
  // or 0xFF for no skip. A skip from 16002 to 16003 puts 3 at index 2.
  void checkSkips() {
    std::map<int, int> skips = skipMap(run_.cfg);
    for (int i = 0; i < 16; i++) {
      auto it = skips.find(16000 + i);
      EXPECT_EQ(rom_.d8(dir::kSkipTable + i), it == skips.end() ? 0xFF : it->second - 16000) << i;
    }
    // The directory also holds one skip pair by itself. The map is ordered, so this is the skip
    // with the lowest source part; with no skips only the source byte is checked.
    if (skips.empty()) {
      EXPECT_EQ(rom_.d8(dir::kFirstSkipFrom), 0xFF);
    } else {
      EXPECT_EQ(rom_.d8(dir::kFirstSkipFrom), skips.begin()->first - 16000);
      EXPECT_EQ(rom_.d8(dir::kFirstSkipTo), skips.begin()->second - 16000);
    }
  }

  // Every bank the conversion made is named by some table.
  void checkEveryBankIsNamed() {
    // Equality catches both a data bank that no table names and a table row that names a bank
    // outside the data. With 6 data banks the set must be exactly 6 to 11.
    std::set<int> all;
    for (int b = 6; b < 6 + rep().DataBanks; b++) all.insert(b);
    EXPECT_EQ(named_, all);
  }

  const RealRun& run_;
  RomView rom_;
  awbase::Data& data_;
  // Data banks found through the tables so far, filled by cover and by direct inserts for blocks
  // that fit in one bank.
  std::set<int> named_;
};

// The parameter is a data set name followed by the preset to convert it with.
class RealConvertTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(RealConvertTest, TablesMatchTheData) {
  auto [set, preset] = GetParam();
  auto run = convertReal(set, preset);
  if (!run) GTEST_SKIP() << "no " << set << " data under " << testutil::dataRoot();
  ASSERT_TRUE(run->report.ok()) << run->report.error().message();
  auto data = awbase::OpenData(run->dataDir);
  ASSERT_TRUE(data.ok());
  RomChecker(*run, **data).checkAll();

  // The same conversion again gives the same bytes, report and log (but for
  // the walkers' line, which gives their wall-clock time).
  auto again = convertReal(set, preset);
  ASSERT_TRUE(again && again->report.ok());
  EXPECT_TRUE(again->rom == run->rom);
  EXPECT_EQ(JSON(*again->report), JSON(*run->report));
  auto steady = [](std::vector<std::string> log) {
    std::erase_if(log,
                  [](const std::string& l) { return l.find("room walkers") != std::string::npos; });
    return log;
  };
  EXPECT_EQ(steady(again->log), steady(run->log));
}

// The colour blocks and bitmaps are what the colour planner and the bitmap
// converter make of the same profile: the profile is recorded again and
// every part planned in the same order.
TEST_P(RealConvertTest, BlocksAndBitmapsMatchThePlanner) {
  auto [set, preset] = GetParam();
  auto run = convertReal(set, preset);
  if (!run) GTEST_SKIP() << "no " << set << " data under " << testutil::dataRoot();
  ASSERT_TRUE(run->report.ok()) << run->report.error().message();
  // The comparison rests on a recorded profile and its plans, so a preset with plans turned off
  // would make it meaningless.
  ASSERT_TRUE(run->cfg.ColourPlans);
  auto data = awbase::OpenData(run->dataDir);
  ASSERT_TRUE(data.ok());
  awbase::Data& d = **data;
  auto table = PartTable(run->cfg);
  awvm::PartMap included;
  // The profile must run over the parts that were really packed, not the whole part table, or its
  // recordings could differ from those behind the ROM.
  for (const PartReport& pr : run->report->Parts) included[pr.Pid] = table.at(pr.Pid);
  auto strings = LoadStrings(run->cfg);
  ASSERT_TRUE(strings.ok());
  auto prof = awvm::RunProfile(d, included, run->cfg.FirstPart, run->cfg.InitialVars, &*strings,
                               run->cfg.ProfileDemo3, run->cfg.ProfileWalkers,
                               run->cfg.ProfileSeconds, nullptr, nullptr);
  ASSERT_TRUE(prof.ok()) << prof.error().message();
  RomView rom(run->rom);
  std::map<std::string, int> keys;  // bitmap key -> bank of its first conversion
  int offered = 0;
  for (const PartReport& pr : run->report->Parts) {
    SCOPED_TRACE(pr.Pid);
    const awbase::PartRes& r = included.at(pr.Pid);
    Bytes code = **d.Load(r.Code);
    awbase::ScanOut scan = awbase::ScanBytecode(code);
    // Main colour: the most filled colour (first of equals), else the main
    // colour of the first non-empty bitmap.
    std::optional<int> main;
    // With one fill of colour 5 and two of colour 7, 7 replaces 5. The strict comparison is what
    // keeps the earlier colour on a tie.
    for (int c : scan.FillOrder) {
      if (!main || scan.Fills.at(c) > scan.Fills.at(*main)) main = c;
    }
    for (int b : scan.Resources) {
      // Once a main colour is known, this passes over all remaining resources, so bitmaps matter
      // only to a part without fills.
      if (main || b >= static_cast<int>(d.Entries.size()) || d.Entries[b].Type != 2) continue;
      auto bytes = d.Load(b);
      ASSERT_TRUE(bytes.ok());
      if ((*bytes)->empty()) continue;
      auto [colour, ok] = BitmapMainColour(**bytes);
      if (ok) main = colour;
      // Only the first bitmap with content is asked. If it gives no colour, main stays empty and
      // PartColours gets no main colour.
      break;
    }
    awbase::Palettes pals = awbase::ReadPalettes(**d.Load(r.Pal));
    PartColourMap colours = PartColours(scan.Palettes, main, pals);
    EXPECT_EQ(colours.Lut, pr.Lut);
    ColourBlockOut cb = ColourBlock(pr.Pid, &*prof, scan.TextColour, scan.TextOrder, nullptr,
                                    scan.Palettes, pals, colours);
    PartRecord rec = rom.record(pr.Pid - 16000);
    EXPECT_EQ(rom.block(rec.PalBank, RomView::off(rec.ColAddr), cb.Block.size()), cb.Block);

    int list = RomView::off(rec.BmpAddr);
    for (int i = 0; rom.d8(list + 2 * i) != 0xFF; i++) {
      int b = rom.d8(list + 2 * i), bank = rom.d8(list + 2 * i + 1);
      Bytes bitmap = **d.Load(b);
      const int* wanted = prof->Bitmaps.Find(awvm::BMKey{pr.Pid, b});
      std::optional<int> shown;
      // The palette recorded for the bitmap may be black because the picture was loaded in the
      // dark. ShownBitmapPalette then gives the one it was seen under, if the profile has one.
      if (wanted != nullptr) shown = ShownBitmapPalette(*prof, pr.Pid, *wanted, pals);
      // Points into shown, which must stay alive for as long as pal is used.
      const int* pal = shown ? &*shown : nullptr;
      Result<Bytes> want = Bytes();
      std::string key;
      // Both conditions are needed: a bitmap without a recorded palette, or with one that has no
      // plan, falls back to the part's static mapping.
      if (pal != nullptr && cb.Plans.count(*pal)) {
        // The plan's sub-palettes: pixel values 0-3 with the colours the
        // plan put in their slots, black for the backdrop.
        const colourplan::Plan& plan = cb.Plans.at(*pal);
        Offer offer;
        for (int sp = 0; sp < 4; sp++) {
          for (int j = 0; j < 4; j++) {
            // Slots 0 to 15 are colours of the palette; a higher number marks the backdrop and
            // gets the zero colour.
            int slot = plan.Slot[sp][j];
            offer[sp].push_back({j, slot < 16 ? pals[*pal][slot] : awbase::RGB{}});
          }
        }
        want = ConvertBitmap(bitmap, offer, colours.Lut, pals[*pal]);
        // The part is not in this key, so parts that show a bitmap under the same palette number
        // share the first conversion.
        key = Sprintf("%d:%d", b, *pal);
        offered++;
      } else {
        want = ConvertBitmap(bitmap, std::nullopt, colours.Lut, colours.Avg);
        key = Sprintf("%d:lut", b);
        // The mapping belongs in the key because two parts can load the same bitmap with different
        // mappings and then need separate pages.
        for (int v : colours.Lut) key += Sprintf(",%d", v);
      }
      ASSERT_TRUE(want.ok());
      if (keys.count(key)) {
        // A repeated key must name the bank of the first conversion. Its bytes were compared then,
        // so only the bank is checked here.
        EXPECT_EQ(bank, keys[key]) << "bitmap " << b;
        continue;
      }
      keys[key] = bank;
      EXPECT_EQ(rom.block(bank, 0, want->size()), *want) << "bitmap " << b;
      // Every picture of the game shows something: no converted bitmap is
      // the backdrop alone (pixel value 0 everywhere).
      EXPECT_TRUE(
          std::any_of(want->begin(), want->begin() + 3840, [](uint8_t v) { return v != 0; }))
          << "part " << pr.Pid << " bitmap " << b << " converted to the backdrop alone";
    }
  }
  EXPECT_GT(offered, 0) << "no bitmap got a plan's offer";
}

// Damaged copies of the demo data: every conversion ends with a ROM or a
// message, never a crash, and never leaves a partial file.
TEST(RealConvertDamage, DamagedDemoCopies) {
  std::string demo = testutil::dataSet("awdemo");
  if (demo.empty()) GTEST_SKIP() << "no awdemo data under " << testutil::dataRoot();
  auto names = ListDir(demo);
  ASSERT_TRUE(names.ok());
  // Where the damage loses a part that the configuration names as first part or skip target, the
  // message must name that part. Rows with an empty message accept success or failure, and the
  // checks after the conversion still apply to them.
  struct Damage {
    const char* file;
    enum { kCut, kFlip, kRemove } kind;
    size_t at;  // cut to this length, or flip 16 bytes from here
    bool plans;
    std::string err;  // expected message; empty: any outcome
  } damages[] = {
      {"BANK0D", Damage::kCut, 60000, false, "skip_parts: part 16002 is not in the data"},
      {"BANK01", Damage::kRemove, 0, false, "first part 16001 is not in the data"},
      {"MEMLIST.BIN", Damage::kCut, 100, false, "no complete part found"},
      {"MEMLIST.BIN", Damage::kRemove, 0, false, ""},
      // Inside the packed palette, bytecode and shapes of part 16001.
      {"BANK01", Damage::kFlip, 101900, false, "first part 16001 is not in the data"},
      {"BANK01", Damage::kFlip, 106000, false, "first part 16001 is not in the data"},
      {"BANK01", Damage::kFlip, 165700, false, "first part 16001 is not in the data"},
      {"BANK0D", Damage::kFlip, 5000, false, "skip_parts: part 16002 is not in the data"},
      {"BANK01", Damage::kFlip, 1000, true, ""},
      {"BANK02", Damage::kCut, 1000, true, ""},
      {"BANK05", Damage::kFlip, 3000, true, ""},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(std::string(d.file) + " " + std::to_string(d.at));
    TempDir tmp;
    for (const std::string& n : *names) {
      Bytes b = testutil::readAll(JoinPath(demo, n));
      if (n == d.file) {
        if (d.kind == Damage::kRemove) continue;
        // The minimum keeps resize from lengthening a file that is already shorter than the cut.
        if (d.kind == Damage::kCut) b.resize(std::min(b.size(), d.at));
        // Stops after 16 bytes or at the end of the file. Exclusive or with a nonzero value
        // changes each byte it touches, so the damage is certain.
        for (size_t i = d.at; d.kind == Damage::kFlip && i < d.at + 16 && i < b.size(); i++) {
          b[i] ^= 0x5A;
        }
      }
      ASSERT_TRUE(WriteFileAtomic(tmp.file(n), b).ok());
    }
    auto cfg = PresetConfig("demo");
    ASSERT_TRUE(cfg.ok() && cfg->has_value());
    Config c = **cfg;
    // Points at the copy, so the strings come from the same directory as the damaged data.
    c.StringsPath = tmp.file("strings.json");
    c.Dir.clear();
    c.ColourPlans = d.plans;
    c.ProfileSeconds = 30;
    std::string out = tmp.file("out.nes");
    auto r = Convert(tmp.path(), out, c, nullptr, testutil::FakeRuntime());
    if (!d.err.empty()) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), d.err);
    }
    if (r.ok()) {
      // 262160 bytes are a 16-byte header and 32 banks of 8192 bytes, the size of a complete ROM.
      EXPECT_EQ(testutil::readAll(out).size(), 262160u);
    } else {
      EXPECT_FALSE(r.error().message().empty());
      // A failed conversion must leave nothing at the output path, not even a shortened file.
      EXPECT_FALSE(PathExists(out));
    }
  }
}

// Each data set is paired with its own preset, and the preset's name becomes the suffix of the
// test name, such as demo.
INSTANTIATE_TEST_SUITE_P(Presets, RealConvertTest,
                         ::testing::Values(std::make_pair("awdemo", "demo"),
                                           std::make_pair("awfull", "full")),
                         [](const auto& info) { return std::string(info.param.second); });

}  // namespace
}  // namespace polycart::nesconvert
