/*
 * Builds small disk images in memory, writes them to a temporary folder and runs the extraction on
 * them, comparing log lines, error texts and written files. The AmigaTest fixture holds what its
 * tests share: the folder, a Game whose banks feed writeDisks, and the log lines gathered through
 * logf, which pile up over several runs until a test clears them. FindMemlist is also tested on
 * bare byte arrays. realRoundTrip makes the same trip with real game data and skips itself when
 * there is none.
 */
#include "fetch/amiga.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>

#include "awbase/awbase.h"
#include "fetch/adf.h"
#include "fetch/fixtures.h"
#include "fetch/names.h"
#include "nesconvert/config.h"
#include "result/file.h"

namespace polycart::fetch {
namespace {

using testing::ADFBuilder;
using testing::filler;
using testing::Game;
using testing::kStrings;
using testing::putBE32;
using testing::StringTable;
using testing::TempDir;

std::string fileText(const std::string& path) {
  // A failed read becomes its error text in angle brackets, so a comparison fails with the reason
  // in view instead of needing its own check.
  auto b = ReadFile(path);
  return b.ok() ? std::string(b->begin(), b->end()) : "<" + b.error().message() + ">";
}

std::string bytesText(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct AmigaTest : ::testing::Test {
  TempDir tmp;
  Game game;
  std::vector<std::string> lines;
  // Captures this, so the lines land in the fixture's own vector in the order they are logged.
  Logf logf = [this](const std::string& line) { lines.push_back(line); };

  std::string src() { return tmp / "src"; }
  std::string out() { return tmp / "out"; }

  // Disk a.adf (OFS): the program, BANK01 and a stale bank03 that the later
  // disk replaces; disk b.adf (FFS): bank03 and a folder of extras.
  void writeDisks(const Bytes& program, std::function<void(ADFBuilder&, ADFBuilder&)> more = {}) {
    // Both images are built afresh and written under fixed names, so a second call in one test
    // replaces the disks of the first. The optional callback adds files just before the images are
    // written.
    ADFBuilder a(false), b(true);
    a.File(ADFBuilder::kRoot, "another", program);
    // The names differ in case on purpose (BANK01, bank03, Bank03): extraction has to treat them
    // alike for the later bank03 to replace the stale one.
    a.File(ADFBuilder::kRoot, "BANK01", game.banks[1]);
    // Same length as the real bank but other bytes, so the final content comparison shows which of
    // the two disks won.
    a.File(ADFBuilder::kRoot, "bank03", filler(game.banks[3].size(), 7));
    b.File(ADFBuilder::kRoot, "Bank03", game.banks[3]);
    // Lies in a folder, so its path does not start with "bank" and it must not be counted or
    // written.
    b.File(b.Dir(ADFBuilder::kRoot, "Extras"), "bank09", filler(10, 1));
    if (more) more(a, b);
    ASSERT_TRUE(MakeDirs(src()).ok());
    ASSERT_TRUE(WriteFileAtomic(JoinPath(src(), "a.adf"), a.image()).ok());
    ASSERT_TRUE(WriteFileAtomic(JoinPath(src(), "b.adf"), b.image()).ok());
  }
};

TEST_F(AmigaTest, ExtractsVerifiesAndWritesStrings) {
  writeDisks(game.program(game.memlist));
  std::string strings = tmp / "config/strings.json";
  Status st = ExtractAmiga(src(), out(), strings, logf);
  ASSERT_TRUE(st.ok()) << st.error().message();
  // The whole log is compared, which also fixes its order: disks first, then the summary, the
  // omitted banks and the strings. The table has 30 entries, one of which names no bank, hence 29
  // less the omitted ones.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "reading a.adf", "reading b.adf",
                       "extracted MEMLIST.BIN + 2 banks to " + out() + " (" +
                           std::to_string(29 - game.omitted) + " resources verified)",
                       "    " + std::to_string(game.omitted) +
                           " resources omitted: BANK02 not on the disks",
                       "wrote " + strings + " (3 full-game strings extracted, 3 total)"}));
  auto names = ListDir(out());
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, (std::vector<std::string>{"BANK01", "BANK03", "MEMLIST.BIN"}));
  EXPECT_EQ(fileText(JoinPath(out(), "MEMLIST.BIN")), bytesText(game.memlist));
  EXPECT_EQ(fileText(JoinPath(out(), "BANK03")), bytesText(game.banks[3]));

  // The directory loads resource by resource through the game data reader.
  auto data = awbase::OpenData(out());
  ASSERT_TRUE(data.ok()) << data.error().message();
  ASSERT_EQ((*data)->Entries.size(), 30u);
  for (int i = 1; i < 30; i++) {
    auto r = (*data)->Load(i);
    // Byte 7 of a 20-byte entry holds the bank number. Bank 2 is on neither disk, so its resources
    // must fail to load with a message naming the bank, while the others must match the fixture's
    // unpacked bytes.
    if (game.memlist[static_cast<size_t>(i) * 20 + 7] == 2) {
      EXPECT_EQ(r.error().message(), Sprintf("BANK02 is missing (resource 0x%02X)", i));
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_TRUE(**r == game.resources[static_cast<size_t>(i)]) << i;
  }

  // And the strings read back through the converter's strings reader.
  nesconvert::Config cfg;
  cfg.StringsPath = strings;
  auto read = nesconvert::LoadStrings(cfg);
  ASSERT_TRUE(read.ok()) << read.error().message();
  // The expected text is UTF-8: the accented letter takes the two bytes C3 A9.
  EXPECT_EQ(*read, (std::map<int, std::string>{
                       {1, "P E A N U T  3000"}, {0x45, "Caf\xC3\xA9\nau lait"}, {0x180, "end"}}));
}

TEST_F(AmigaTest, EmptyStringsPathSkipsStrings) {
  Bytes program = game.program(game.memlist);
  program.resize(1000 + game.memlist.size() + 100);  // no string table at all
  writeDisks(program);
  Status st = ExtractAmiga(src(), out(), "", logf);
  ASSERT_TRUE(st.ok()) << st.error().message();
  // Two "reading" lines, the summary and the omitted banks; a fifth line would mean that strings
  // were written.
  EXPECT_EQ(lines.size(), 4u);
  // The same program with a strings path fails only at the last step, and no strings file may be
  // left behind.
  EXPECT_EQ(ExtractAmiga(src(), out(), tmp / "s.json", logf).error().message(),
            "extract Amiga strings: string table not found in executable");
  EXPECT_FALSE(PathExists(tmp / "s.json"));
}

// Directory tables spoiled one way each; the files written before the
// check stay in place.
TEST_F(AmigaTest, VerificationFailures) {
  // Overwrites four bytes of entry i in big-endian order. Field 8 is the offset in the bank and
  // field 16 the unpacked size; entry 4's offset, for example, starts at byte 4 * 20 + 8 = 88.
  auto entry = [](Bytes& t, int i, size_t field, uint32_t v) {
    putBE32(&t, static_cast<size_t>(i) * 20 + field, v);
  };
  struct Case {
    const char* name;
    std::function<void(Bytes& table, Game& g)> spoil;
    std::string want;
  };
  std::vector<Case> cases = {
      {"span beyond bank",
       [&](Bytes& t, Game& g) { entry(t, 4, 8, static_cast<uint32_t>(g.banks[1].size())); },
       "resource 0x04 exceeds BANK01"},
      {"packed stream corrupt",
       [&](Bytes& t, Game& g) {
         // Resource 3's check word, 8 bytes before the end of its stream.
         size_t end =
             (t[3 * 20 + 8] << 24 | t[3 * 20 + 9] << 16 | t[3 * 20 + 10] << 8 | t[3 * 20 + 11]) +
             (t[3 * 20 + 14] << 8 | t[3 * 20 + 15]);
         g.banks[3][end - 8] ^= 0x01;
       },
       "resource 0x03: ByteKiller decompression CRC mismatch!"},
      {"wrong size", [&](Bytes& t, Game&) { entry(t, 7, 16, 5000); },
       "resource 0x07 unpacked to " + std::to_string(100 + 37 * 7) + " bytes, expected 5000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A fresh Game for each case keeps one case's damage out of the next. It is copied into the
    // fixture after spoiling, because writeDisks takes the banks from there while the table
    // travels inside the program.
    Game g;
    Bytes table = g.memlist;
    c.spoil(table, g);
    game = g;
    writeDisks(g.program(table));
    Status st = ExtractAmiga(src(), dir / "out", "", logf);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().message(), c.want);
    EXPECT_TRUE(PathExists(dir / "out/BANK03"));
    EXPECT_TRUE(PathExists(dir / "out/MEMLIST.BIN"));
  }
}

TEST_F(AmigaTest, ProgramAndNameFailures) {
  // The program exists but holds only filler, so the search for the table fails, not the search
  // for the file.
  writeDisks(filler(5000, 3));
  EXPECT_EQ(ExtractAmiga(src(), out(), "", logf).error().message(),
            "MEMLIST table not found in Amiga executable");

  TempDir other;
  ADFBuilder a(true);
  // A disk with a bank but no program must stop the run before anything is looked up in it.
  a.File(ADFBuilder::kRoot, "bank01", filler(10, 1));
  ASSERT_TRUE(WriteFileAtomic(other / "x.adf", a.image()).ok());
  EXPECT_EQ(ExtractAmiga(other.path(), out(), "", logf).error().message(),
            "Amiga executable \"another\" not found in ADFs");

  // A folder whose name starts like a bank would put a file into a
  // subfolder of the data directory: it is refused.
  writeDisks(game.program(game.memlist), [&](ADFBuilder&, ADFBuilder& b) {
    b.File(b.Dir(ADFBuilder::kRoot, "banks"), "x", filler(10, 2));
  });
  EXPECT_EQ(ExtractAmiga(src(), out(), "", logf).error().message(),
            "refusing to write \"BANKS/X\": not a plain file name");
  // The refusal must come before the subfolder is created, not just before the file is written.
  EXPECT_FALSE(PathExists(JoinPath(out(), "BANKS")));

  EXPECT_EQ(ExtractAmiga(tmp / "nothing", out(), "", logf).error().message(),
            "no .adf files found in " + (tmp / "nothing") + " (or Bonus/rom Amiga/)");
}

TEST(FindMemlist, FindsTheTableAtEvenOffsets) {
  Game g;
  // Covers a table at the very start, one at the smallest step of the search and one far inside.
  for (size_t before : {size_t{0}, size_t{2}, size_t{700}}) {
    Bytes exe = filler(before, 5);
    exe.insert(exe.end(), g.memlist.begin(), g.memlist.end());
    exe.resize(exe.size() + 10, 0);
    auto t = FindMemlist(exe);
    ASSERT_TRUE(t.ok()) << t.error().message();
    EXPECT_TRUE(*t == g.memlist);
  }
  // One byte of filler puts the table at an odd offset, which the search steps over.
  Bytes odd = filler(1, 5);
  odd.insert(odd.end(), g.memlist.begin(), g.memlist.end());
  EXPECT_EQ(FindMemlist(odd).error().message(), "MEMLIST table not found in Amiga executable");
  // Exactly 600 bytes past the table start is too short to try it.
  Bytes cut(g.memlist.begin(), g.memlist.begin() + 600);
  EXPECT_EQ(FindMemlist(cut).error().message(), "MEMLIST table not found in Amiga executable");
  // The 30 entries take 600 bytes, and with 19 more the span is 619 long: enough to try the table
  // at offset 0, but the entry at 600 would end at 620.
  Bytes open(g.memlist.begin(), g.memlist.end() - 20);
  open.resize(open.size() + 19, 0xFF);  // the terminator's first byte is there, not its entry
  EXPECT_EQ(FindMemlist(open).error().message(), "MEMLIST terminator not found");
}

TEST_F(AmigaTest, FetchFullFromFolderOrSteam) {
  writeDisks(game.program(game.memlist));
  Status st = FetchFull(out(), src(), "", logf);
  ASSERT_TRUE(st.ok()) << st.error().message();
  EXPECT_EQ(lines.at(0), "extracting from " + src());
  EXPECT_EQ(lines.at(1), "reading a.adf");

  // Found through a Steam library under a fake home folder.
  std::string gameDir = tmp / "home/.local/share/Steam/steamapps/common/Another World";
  ASSERT_TRUE(MakeDirs(JoinPath(gameDir, "Bonus")).ok());
  // Moves the disks instead of copying them, so the second run can find them only below the Steam
  // folder.
  ASSERT_EQ(::rename(src().c_str(), JoinPath(gameDir, "Bonus/rom Amiga").c_str()), 0);
  SteamEnv env;
  // Answers for HOME alone; other variables read as empty, so the real user's environment cannot
  // affect the search.
  env.Getenv = [&](const std::string& name) { return name == "HOME" ? tmp / "home" : ""; };
  lines.clear();
  st = FetchFull(tmp / "out2", "", "", logf, env);
  ASSERT_TRUE(st.ok()) << st.error().message();
  EXPECT_EQ(lines.at(0), "found by folder name: " + gameDir);
  EXPECT_EQ(lines.at(1), "extracting from " + gameDir);
  EXPECT_TRUE(PathExists(tmp / "out2/MEMLIST.BIN"));

  // Without even HOME nothing is found. The empty output folder also shows that the hint prints
  // the default name.
  env.Getenv = [](const std::string&) { return std::string(); };
  EXPECT_EQ(
      FetchFull("", "", "", logf, env).error().message(),
      "Another World: 20th Anniversary Edition not found in any Steam library (appid 233550).\n"
      "Install it through Steam, or pass the install folder directly:\n"
      "  polycart fetch-full --from \"<install dir>\" data-full");
}

// Real game data written onto disk images the way the Amiga release
// carries it comes back out file for file.
void realRoundTrip(const std::string& sub, bool ffs, size_t minDisks) {
  std::string data = testing::RealData(sub);
  if (data.empty()) GTEST_SKIP() << "real game data not found (set POLYCART_DATA)";
  TempDir tmp;
  auto memlist = ReadFile(JoinPath(data, "MEMLIST.BIN"));
  ASSERT_TRUE(memlist.ok());
  auto strings = ReadFile(JoinPath(data, "strings.json"));
  ASSERT_TRUE(strings.ok());
  auto obj = awbase::Object(*strings);
  ASSERT_TRUE(obj.ok());
  std::vector<std::pair<unsigned, std::string>> table;
  for (const auto& [k, v] : *obj) {
    table.push_back(
        {static_cast<unsigned>(*awbase::ParseNum(awbase::Value(k))), std::get<std::string>(v.V)});
  }
  // Moves string 1 to the front. The sort is stable, so the rest keep the order they had.
  std::stable_sort(table.begin(), table.end(),
                   [](const auto& a, const auto& b) { return (a.first == 1) > (b.first == 1); });
  // The filler has an even length, which places the table at an offset the search tries.
  Bytes program = filler(4096, 1);
  program.insert(program.end(), memlist->begin(), memlist->end());
  Bytes st = StringTable(table, Order::Big);
  program.insert(program.end(), st.begin(), st.end());

  // The files go onto as many disks as they need, in name order.
  auto names = ListDir(data);
  ASSERT_TRUE(names.ok());
  std::vector<ADFBuilder> disks;
  disks.emplace_back(ffs);
  disks.back().File(ADFBuilder::kRoot, "another", program);
  std::set<std::string> banks;
  for (const auto& name : *names) {
    if (name.rfind("BANK", 0) != 0) continue;
    auto bytes = ReadFile(JoinPath(data, name));
    ASSERT_TRUE(bytes.ok());
    // A data block carries 512 bytes on FFS but 488 on OFS, where a header takes 24. The division
    // rounds up: 489 bytes on OFS need 2 blocks.
    size_t per = ffs ? 512 : 488, blocks = (bytes->size() + per - 1) / per;
    // Besides its data a file needs a header block and an extension block for each further 72 data
    // blocks. For 196 blocks the sum asks for 2 + 196 + 2 = 200, one more than the 199 used.
    if (disks.back().freeBlocks() < 2 + blocks + blocks / 72) disks.emplace_back(ffs);
    disks.back().File(ADFBuilder::kRoot, LowerName(name), *bytes);
    banks.insert(name);
  }
  // Makes sure the data really was spread over several disks where the caller asks for that.
  ASSERT_GE(disks.size(), minDisks);
  for (size_t i = 0; i < disks.size(); i++) {
    ASSERT_TRUE(
        WriteFileAtomic(tmp / ("disk" + std::to_string(i + 1) + ".adf"), disks[i].image()).ok());
  }

  std::vector<std::string> lines;
  std::string out = tmp / "out", json = tmp / "strings.json";
  Status s = ExtractAmiga(tmp.path(), out, json, [&](const std::string& l) { lines.push_back(l); });
  ASSERT_TRUE(s.ok()) << s.error().message();
  auto ref = awbase::OpenData(data);
  auto got = awbase::OpenData(out);
  ASSERT_TRUE(ref.ok() && got.ok());
  int present = 0;
  std::set<std::string> absent;
  for (const auto& e : (*ref)->Entries) {
    // Follows the same rules as the extraction, so present must come out equal to the number of
    // verified resources it logs.
    if (e.Bank == 0) continue;
    std::string bank = Sprintf("BANK%02X", e.Bank);
    if (!banks.count(bank)) {
      absent.insert(bank);
      continue;
    }
    present++;
    auto a = (*ref)->Load(e.Num);
    auto b = (*got)->Load(e.Num);
    ASSERT_TRUE(a.ok() && b.ok()) << e.Num;
    EXPECT_TRUE(**a == **b) << e.Num;
  }
  // One "reading" line per disk comes first, so the summary stands at index disks.size().
  EXPECT_EQ(lines[disks.size()],
            Sprintf("extracted MEMLIST.BIN + %zu banks to %s (%d resources verified)", banks.size(),
                    out.c_str(), present));
  // Beyond the disks there are the summary and the strings line, plus one line if banks are
  // absent.
  EXPECT_EQ(lines.size(), disks.size() + 2 + (absent.empty() ? 0 : 1));
  for (const auto& name : banks)
    EXPECT_EQ(fileText(JoinPath(out, name)), fileText(JoinPath(data, name)));
  EXPECT_EQ(fileText(JoinPath(out, "MEMLIST.BIN")), fileText(JoinPath(data, "MEMLIST.BIN")));
  // Byte equality, so the strings file has to come back with the same order and formatting, not
  // just the same texts.
  EXPECT_EQ(fileText(json), fileText(JoinPath(data, "strings.json")));
}

// At least two disks are demanded here, so the banks must be collected from more than one image.
TEST(AmigaRealData, FullGameOnFFSDisks) { realRoundTrip("awfull", true, 2); }
TEST(AmigaRealData, DemoBanksOnOFSDisks) { realRoundTrip("awdemo", false, 1); }

}  // namespace
}  // namespace polycart::fetch
