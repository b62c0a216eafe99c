/*
 * Converts small made-up data sets end to end and reads the string, variable, skip, sound and DPCM
 * tables back out of the resulting ROM. The byte-building helpers assemble bytecode, convertParts
 * adds it to a data set with one palette and one shape resource and runs the conversion, and the
 * outcome carries the report, the log and the ROM. Tables are found through the pointers in the
 * directory, so the checks compare positions with one another and not with fixed addresses. The
 * asciiText and skipMap tests call their function directly, without a conversion.
 */
#include "nesconvert/tables.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "nesconvert/convert_test.h"
#include "sfx/dpcm.h"
#include "sfx/sfx.h"

namespace polycart::nesconvert {
namespace {

using testutil::FakeData;
using testutil::RomView;
using testutil::TempDir;

// Joins the pieces in order and closes them with the end opcode, so prog({}) is a one-byte program
// that names no sound and no string.
Bytes prog(std::initializer_list<Bytes> pieces) {
  Bytes out;
  for (const Bytes& p : pieces) out.insert(out.end(), p.begin(), p.end());
  out.push_back(0x11);  // opKill
  return out;
}
// The resource number goes high byte first: sound 256 becomes 18 01 00 00 00 00.
Bytes sound(int r) {
  return {0x18, static_cast<uint8_t>(r >> 8), static_cast<uint8_t>(r), 0, 0, 0};
}
// The string number goes high byte first. No test here looks at the three operands behind it, as
// the checks concern which strings are stored.
Bytes drawString(int n) {
  return {0x12, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 1, 2, 15};
}

// A sampled sound: 8-byte header, then noise (or a tone) of n samples.
Bytes soundRes(size_t n, bool tone) {
  Bytes b(8, 0);
  // The fixed seed makes the noise equal on every run, so results can be compared byte for byte.
  // Noise values lie between -80 and 80; the tone is a square wave, 20 samples at -60 and then 20
  // at 60.
  uint32_t x = 12345;
  for (size_t k = 0; k < n; k++) {
    x = x * 1103515245u + 12345u;
    int v = tone ? ((k / 20) % 2 ? 60 : -60) : static_cast<int>((x >> 16) % 161) - 80;
    b.push_back(static_cast<uint8_t>(static_cast<int8_t>(v)));
  }
  return b;
}

// Turns the optional features off, so that a test switches on just the one it checks.
Config baseConfig() {
  Config cfg;
  cfg.ColourPlans = false;
  cfg.DPCMSFX = false;
  cfg.ProfileDemo3 = false;
  cfg.ProfileWalkers = false;
  cfg.HasParts = true;
  return cfg;
}

using testutil::Outcome;

// One conversion of a data set whose parts 16001.. run the given programs
// (palette and shapes shared).
Outcome convertParts(const TempDir& tmp, FakeData fd, const std::vector<Bytes>& programs,
                     Config cfg) {
  // Both fd and cfg are copies, so a test can change its own and convert again. Add returns the
  // resource number, which the part entries below refer to.
  int pal = fd.Add(0x10, Bytes(1024, 0x05));
  int poly = fd.Add(0x12, Bytes(16, 1));
  for (size_t i = 0; i < programs.size(); i++) {
    int code = fd.Add(0x11, programs[i]);
    cfg.Parts[16001 + static_cast<int>(i)] = {pal, code, poly, 0};
  }
  // The data has to be on disk before ConvertDir, which works on the directory.
  fd.Write(tmp.path());
  return testutil::ConvertDir(tmp, cfg);
}

bool logHas(const Outcome& o, const std::string& line) { return testutil::LogHas(o, line); }

// A valid sequence gives one "?" however many bytes it has, while in a broken one each byte gives
// its own: F4 90 80 80 lies past the last code point and gives four.
TEST(TablesTest, AsciiText) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"Hello, 1991!", "Hello, 1991!"},
      {"caf\xC3\xA9", "caf?"},      // two-byte character
      {"\xF0\x9D\x84\x9E!", "?!"},  // outside the BMP: one character
      {"\xE2\x82\xAC", "?"},        // euro sign
      {"a\xFF"
       "b",
       "a?b"},                       // byte that starts nothing
      {"\xE2\x82", "??"},            // truncated sequence: byte by byte
      {"\xC0\xAF", "??"},            // overlong form
      {"\xED\xA0\x80", "???"},       // surrogate
      {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
      {"\x80x", "?x"},               // lone continuation byte
  };
  // The terminator is added to the expected text here, so the empty input must give a single zero
  // byte.
  for (const Case& c : cases) {
    Bytes want(c.want.begin(), c.want.end());
    want.push_back(0);
    EXPECT_EQ(asciiText(c.in), want) << c.in;
  }
}

TEST(TablesTest, StringsKeptByUseAndIndexed) {
  TempDir tmp;
  // Covers a decimal key, a hexadecimal key, a surrogate pair that is one character, and a value
  // that is a number instead of a text.
  std::string json = "{\"1\": \"ONE\", \"0x2\": \"caf\\u00e9 \\ud834\\udd1e\", \"3\": 5}";
  std::string path = tmp.file("strings.json");
  ASSERT_TRUE(WriteFileAtomic(path, json).ok());
  Config cfg = baseConfig();
  cfg.StringsPath = path;

  // Only string 2 is drawn: only string 2 is stored.
  Outcome o = convertParts(tmp, {}, {prog({drawString(2)})}, cfg);
  ASSERT_TRUE(o.report.ok()) << o.report.error().message();
  RomView rom(o.rom);
  EXPECT_EQ(rom.d16(dir::kStringCount), 1);
  int index = RomView::off(rom.d16(dir::kStringIndex));
  // An index entry takes four bytes: the string number, then the address of its text.
  EXPECT_EQ(rom.d16(index), 2);
  int text = RomView::off(rom.d16(index + 2));
  // The letters "caf", one "?" for the accented letter, a space, one "?" for the surrogate pair
  // and the terminator make seven bytes.
  EXPECT_EQ(rom.block(5, text, 7), (Bytes{'c', 'a', 'f', '?', ' ', '?', 0}));
  EXPECT_EQ(text + 7, index);  // texts, then the index
  // One index entry is 4 bytes long, and the variable table starts right behind it.
  EXPECT_EQ(rom.d16(dir::kVarTable), rom.d16(dir::kStringIndex) + 4);

  // No string drawn at all: every string of the file, ascending.
  Outcome all = convertParts(tmp, {}, {prog({})}, cfg);
  ASSERT_TRUE(all.report.ok());
  RomView r2(all.rom);
  ASSERT_EQ(r2.d16(dir::kStringCount), 3);
  int idx = RomView::off(r2.d16(dir::kStringIndex));
  // At four bytes an entry, string 3 has its number at idx + 8 and its text address at idx + 10.
  EXPECT_EQ(r2.d16(idx), 1);
  EXPECT_EQ(r2.d16(idx + 4), 2);
  EXPECT_EQ(r2.d16(idx + 8), 3);
  EXPECT_EQ(r2.block(5, RomView::off(r2.d16(idx + 2)), 4), (Bytes{'O', 'N', 'E', 0}));
  EXPECT_EQ(r2.d8(RomView::off(r2.d16(idx + 10))), 0);  // not a text: empty

  // Strings that do not fit.
  std::string big = "{";
  // With their terminators, three texts of 3000 characters need 9003 bytes, more than the 8192 of
  // one bank.
  for (int i = 0; i < 3; i++)
    big += Sprintf("%s\"%d\": \"%s\"", i ? ", " : "", i, std::string(3000, 'x').c_str());
  ASSERT_TRUE(WriteFileAtomic(path, big + "}").ok());
  Outcome full = convertParts(tmp, {}, {prog({})}, cfg);
  ASSERT_FALSE(full.report.ok());
  EXPECT_EQ(full.report.error().message(), "directory bank is full (too many strings?)");
  EXPECT_TRUE(full.rom.empty());

  // A strings file that cannot be read.
  cfg.StringsPath = tmp.file("nope.json");
  Outcome missing = convertParts(tmp, {}, {prog({})}, cfg);
  ASSERT_FALSE(missing.report.ok());
  EXPECT_EQ(missing.report.error().message(),
            "open " + tmp.file("nope.json") + ": no such file or directory");
}

TEST(TablesTest, InitialVariables) {
  TempDir tmp;
  Config cfg = baseConfig();
  cfg.InitialVars = {{0x54, 129}, {0x3C, 12345}, {0x10, -1}};
  Outcome o = convertParts(tmp, {}, {prog({})}, cfg);
  ASSERT_TRUE(o.report.ok()) << o.report.error().message();
  RomView rom(o.rom);
  EXPECT_EQ(rom.d8(dir::kVarCount), 3);
  int t = RomView::off(rom.d16(dir::kVarTable));
  // An entry is the variable number and a 16-bit value, low byte first: 129 is 81 00, 12345 is
  // 0x3039 and so 39 30, and -1 is FF FF. The order is that of the configuration, not that of the
  // numbers.
  EXPECT_EQ(rom.block(5, t, 9), (Bytes{0x54, 0x81, 0x00, 0x3C, 0x39, 0x30, 0x10, 0xFF, 0xFF}));
  EXPECT_EQ(RomView::off(rom.d16(dir::kDPCMTable)), t + 9);

  // The count is stored in one byte, so 256 must be refused. All the entries set the same
  // variable, which shows that entries are counted, not distinct variables.
  cfg.InitialVars.assign(256, {1, 2});
  Outcome many = convertParts(tmp, {}, {prog({})}, cfg);
  ASSERT_FALSE(many.report.ok());
  EXPECT_EQ(many.report.error().message(), "too many initial variables: 256 (at most 255)");
}

TEST(TablesTest, SkipTable) {
  TempDir tmp;
  Config cfg = baseConfig();
  cfg.SkipIntro = SkipSpec{16001, 16003};
  cfg.SkipParts = {{16001, 16002}, {16007, 16001}};
  // The programs are there so that the parts exist: a skip that names an absent part fails the
  // conversion.
  std::vector<Bytes> programs(7, prog({}));  // parts 16001-16007
  Outcome o = convertParts(tmp, {}, programs, cfg);
  ASSERT_TRUE(o.report.ok()) << o.report.error().message();
  RomView rom(o.rom);
  for (int i = 0; i < 16; i++) {
    // A slot is the part number less 16000, and 0xFF means no skip. The skip_parts entry for 16001
    // replaces the intro's target 16003, so slot 1 holds 2; slot 7 holds 1.
    int want = i == 1 ? 2 : i == 7 ? 1 : 0xFF;
    EXPECT_EQ(rom.d8(dir::kSkipTable + i), want) << i;
  }
  EXPECT_EQ(rom.d8(dir::kFirstSkipFrom), 1);
  EXPECT_EQ(rom.d8(dir::kFirstSkipTo), 2);

  Config intro = baseConfig();
  // The target is absent here. The error speaks of skip_parts even for the intro skip, as both
  // settings end up in one map.
  intro.SkipIntro = SkipSpec{16001, 16002};
  Outcome bad = convertParts(tmp, {}, {prog({})}, intro);
  ASSERT_FALSE(bad.report.ok());
  EXPECT_EQ(bad.report.error().message(), "skip_parts: part 16002 is not in the data");
  EXPECT_TRUE(bad.rom.empty());

  Config src = baseConfig();
  // Here the source is absent and the target exists: both ends of a skip are checked.
  src.SkipParts = {{16009, 16001}};
  Outcome bad2 = convertParts(tmp, {}, {prog({})}, src);
  ASSERT_FALSE(bad2.report.ok());
  EXPECT_EQ(bad2.report.error().message(), "skip_parts: part 16009 is not in the data");
}

// Sounds 75 and 108 are one recording under two numbers: their prepared
// scripts are equal, and so are their DPCM samples.
struct SoundData {
  FakeData fd;
  Bytes splash = soundRes(5086, false), tone = soundRes(3000, true);
  SoundData() {
    // PadTo fills the list so that the next Add gets the wanted number, which needs the numbers in
    // ascending order.
    fd.PadTo(20);
    fd.Add(0, tone);  // 20: no prepared script, gets a tone record
    fd.PadTo(75);
    fd.Add(0, splash);
    fd.PadTo(108);
    fd.Add(0, splash);
    fd.PadTo(200);
    fd.Add(2, Bytes(32000, 0));  // 200: a bitmap, not a sound
    fd.PadTo(256);
    fd.Add(0, tone);  // 256: too high a number for the table
  }
  Bytes program() const {
    // Six sounds are played, but 20, 75 and 108 are the ones that get records: the others have the
    // wrong type, a number above one byte, or, for 0, no sound behind it.
    return prog({sound(20), sound(75), sound(108), sound(200), sound(256), sound(0)});
  }
};

TEST(TablesTest, SoundTableAndSharedScripts) {
  const auto& patches = sfx::Patches();
  // The sharing checks below depend on both scripts existing and being equal, so this is settled
  // first.
  ASSERT_TRUE(patches.count(75) && patches.count(108));
  ASSERT_EQ(patches.at(75).script, patches.at(108).script);
  TempDir tmp;
  SoundData sd;
  Outcome o = convertParts(tmp, sd.fd, {sd.program()}, baseConfig());
  ASSERT_TRUE(o.report.ok()) << o.report.error().message();
  RomView rom(o.rom);
  int t = RomView::off(rom.d16(dir::kSoundTable));
  auto rec = sfx::ConvertSound(sd.tone);
  ASSERT_TRUE(rec.has_value());
  // A record is the sound number and four bytes. For a sound without a prepared script these come
  // from ConvertSound; otherwise they are 0, the mode and the script's address, low byte first.
  EXPECT_EQ(rom.block(5, t, 5), (Bytes{20, (*rec)[0], (*rec)[1], (*rec)[2], (*rec)[3]}));
  const sfx::patch& p = patches.at(75);
  EXPECT_EQ(rom.d8(t + 5), 75);
  EXPECT_EQ(rom.d8(t + 6), 0);
  EXPECT_EQ(rom.d8(t + 7), p.mode);
  int addr = rom.d16(t + 8);
  EXPECT_EQ(rom.block(5, t + 10, 5),
            (Bytes{108, 0, p.mode, static_cast<uint8_t>(addr), static_cast<uint8_t>(addr >> 8)}));
  // Three records of 5 bytes end at t + 15, and with the closing 0xFF the table has the 16 bytes
  // that the log reports.
  EXPECT_EQ(rom.d8(t + 15), 0xFF);
  // The one stored script sits right before the table.
  EXPECT_EQ(RomView::off(addr) + static_cast<int>(p.script.size()), t);
  EXPECT_EQ(rom.block(5, RomView::off(addr), p.script.size()), p.script);
  EXPECT_TRUE(logHas(o, Sprintf("  sound effects: 3 resources analysed (2 multi-voice, 16 B table "
                                "+ %zu B scripts)",
                                p.script.size())));
  // DPCM is off: the table is one 0xFF and the report has no DPCM counts.
  int d = RomView::off(rom.d16(dir::kDPCMTable));
  EXPECT_EQ(rom.d8(d), 0xFF);
  EXPECT_EQ(o.report->DPCMSamples + o.report->DPCMBanks, 0);
}

TEST(TablesTest, DPCMSamplesShareOneBlob) {
  TempDir tmp;
  SoundData sd;
  Config cfg = baseConfig();
  cfg.DPCMSFX = true;
  Outcome o = convertParts(tmp, sd.fd, {sd.program()}, cfg);
  ASSERT_TRUE(o.report.ok()) << o.report.error().message();
  // The expected sample comes from calling the lookup and the encoder directly, so the test checks
  // placement and table bytes, not the quality of the encoding.
  auto row = sfx::LookupHeroDPCM(75, sd.splash);
  ASSERT_TRUE(row.has_value());
  auto sample =
      sfx::EncodeHeroDPCM(75, row->Name, row->Expected, row->MaxRate, row->Flags, sd.splash);
  ASSERT_TRUE(sample.ok());

  RomView rom(o.rom);
  int t = RomView::off(rom.d16(dir::kDPCMTable));
  int bank = rom.d8(t + 1);
  // The flags keep their high four bits and the rate index fills the low four.
  uint8_t last = static_cast<uint8_t>((row->Flags & 0xF0) | (sample->RateIdx & 0x0F));
  // The NES sample channel plays 16 x L + 1 bytes for a length byte L, so 513 bytes would give 32.
  uint8_t len16 = static_cast<uint8_t>((sample->Data.size() - 1) / 16);
  EXPECT_EQ(rom.block(5, t, 11), (Bytes{75, static_cast<uint8_t>(bank), 0, len16, last, 108,
                                        static_cast<uint8_t>(bank), 0, len16, last, 0xFF}));
  // The sample bank follows the data banks: code, shapes, bitmap-less part.
  EXPECT_EQ(bank, o.report->DataBanks + 6 - 1);
  EXPECT_EQ(rom.block(bank, 0, sample->Data.size()), sample->Data);
  // The unused tail is filled with 0x55, whose alternating bits step a delta counter up and down
  // by turns.
  auto rest = rom.bank(bank).subspan(sample->Data.size());
  EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0x55; }));
  // Both sound numbers count as samples, and the payload in the log counts the shared blob twice.
  EXPECT_EQ(o.report->DPCMSamples, 2);
  EXPECT_EQ(o.report->DPCMBanks, 1);
  std::string hz = Sprintf("%.0f", sfx::DMCRate(sample->RateIdx));
  EXPECT_TRUE(logHas(o, Sprintf("  DPCM hero SFX: 2 samples in 1 banks (%zu B payload)",
                                2 * sample->Data.size())));
  EXPECT_TRUE(logHas(o, Sprintf("    0x4B %-30s bank=%2d off=$C000 len=%4zu B rate=$%02X (%s Hz) "
                                "flags=$%02X",
                                row->Name.c_str(), bank, sample->Data.size(), sample->RateIdx,
                                hz.c_str(), row->Flags)));
}

TEST(TablesTest, NoDPCMBankPastTheCapAndTheROMSizeLimit) {
  // Bytecode in bank 6 and shapes in banks 7-126: nextBank is 127 before
  // the DPCM step, so no sample bank is made, and the ROM has 128 banks.
  for (int extra : {0, 1}) {
    TempDir tmp;
    SoundData sd;
    // With extra at 1 the shapes take one bank more, which makes 129 banks of 8 KB, or 1032 KB.
    sd.fd.Add(0x13, Bytes(static_cast<size_t>(120 + extra) * kBankSize, 0x42));
    int poly = static_cast<int>(sd.fd.entries.size()) - 1;
    int pal = sd.fd.Add(0x10, Bytes(1024, 0x05));
    int code = sd.fd.Add(0x11, sd.program());
    sd.fd.Write(tmp.path());
    Config cfg = baseConfig();
    cfg.DPCMSFX = true;
    cfg.Parts[16001] = {pal, code, poly, 0};
    Outcome o;
    std::string out = tmp.file("out.nes");
    // Convert is called with an output path of the test's own, so that the failing case can check
    // that no file was left there.
    o.report = Convert(
        tmp.path(), out, cfg, [&o](const std::string& l) { o.log.push_back(l); },
        testutil::FakeRuntime());
    if (extra == 1) {
      ASSERT_FALSE(o.report.ok());
      EXPECT_EQ(o.report.error().message(),
                "needs 1032 KB of PRG ROM; the MMC5 maps 1024 KB at most");
      EXPECT_FALSE(PathExists(out));
      continue;
    }
    ASSERT_TRUE(o.report.ok()) << o.report.error().message();
    RomView rom(testutil::readAll(out));
    EXPECT_EQ(rom.total, 128);
    EXPECT_EQ(o.report->BanksUsed, 128);
    EXPECT_EQ(o.report->DPCMBanks, 0);
    // The table exists even without samples; its first byte is then the terminator.
    EXPECT_EQ(rom.d8(RomView::off(rom.d16(dir::kDPCMTable))), 0xFF);
    for (const std::string& l : o.log) EXPECT_EQ(l.find("DPCM"), std::string::npos) << l;
    EXPECT_TRUE(logHas(o, "  128 of 128 banks used (1024 KB ROM), 121 data banks"));
  }
}

TEST(TablesTest, SkipMap) {
  Config cfg;
  EXPECT_TRUE(skipMap(cfg).empty());
  cfg.SkipIntro = SkipSpec{16001, 16002};
  cfg.SkipParts = {{16001, 16005}, {16003, 16004}};
  // The skip_parts entry wins for 16001, so the intro's target 16002 is gone from the map.
  EXPECT_EQ(skipMap(cfg), (std::map<int, int>{{16001, 16005}, {16003, 16004}}));
}

}  // namespace
}  // namespace polycart::nesconvert
