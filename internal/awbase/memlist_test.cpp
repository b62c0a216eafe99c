#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "awbase/awbase.h"
#include "result/file.h"
#include "result/text.h"
#include "testsupport/testsupport.h"

namespace polycart::awbase {
namespace {

// A fresh folder, removed afterwards.
class MemlistTest : public ::testing::Test {
 protected:
  void write(const std::string& name, const Bytes& b) {
    ASSERT_TRUE(WriteFileAtomic(JoinPath(dir_, name), b).ok());
  }

  // One 20-byte record.
  static Bytes record(int state, int type, int rank, int bank, uint32_t off, uint32_t packed,
                      uint32_t size) {
    Bytes r = {uint8_t(state), uint8_t(type), 0xDE, 0xAD, 0xBE, 0xEF, uint8_t(rank), uint8_t(bank)};
    for (uint32_t v : {off, packed, size}) {
      for (int s = 24; s >= 0; s -= 8) r.push_back(uint8_t(v >> s));
    }
    return r;
  }
  static Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  testsupport::TempDir tmp_;
  std::string dir_ = tmp_.path();
};

TEST_F(MemlistTest, EmptyOrTerminatedListHasNoEntries) {
  for (const Bytes& b : {Bytes{}, cat({Bytes{0xFF}, record(0, 2, 0, 1, 0, 4, 4)})}) {
    write("MEMLIST.BIN", b);
    auto d = OpenData(dir_);
    ASSERT_TRUE(d.ok()) << d.error().message();
    EXPECT_TRUE((*d)->Entries.empty());
    auto r = (*d)->Load(0);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "resource 0x00 is not in MEMLIST.BIN");
  }
}

TEST_F(MemlistTest, RecordsAreParsedAndFragmentIgnored) {
  Bytes b = cat({record(1, 2, 3, 4, 0x01020304, 0x10, 0x20), record(0, 6, 9, 0x0D, 7, 8, 9),
                 Bytes{0, 1, 2, 3, 4}});
  ASSERT_EQ(b.size(), 45u);
  auto es = ParseMemlist(b);
  ASSERT_EQ(es.size(), 2u);
  EXPECT_EQ(es[0].Num, 0);
  EXPECT_EQ(es[0].State, 1);
  EXPECT_EQ(es[0].Type, 2);
  EXPECT_EQ(es[0].Rank, 3);
  EXPECT_EQ(es[0].Bank, 4);
  EXPECT_EQ(es[0].Offset, 0x01020304u);
  EXPECT_EQ(es[0].Packed, 0x10u);
  EXPECT_EQ(es[0].Size, 0x20u);
  EXPECT_EQ(es[1].Num, 1);
  EXPECT_EQ(es[1].Bank, 0x0D);
  EXPECT_EQ(es[1].Size, 9u);
}

TEST_F(MemlistTest, NamesMatchInAnyCase) {
  write("Memlist.Bin", record(0, 2, 0, 1, 2, 3, 3));
  write("bAnK01", Bytes{9, 9, 'a', 'b', 'c', 9});
  auto d = OpenData(dir_);
  ASSERT_TRUE(d.ok()) << d.error().message();
  ASSERT_EQ((*d)->Entries.size(), 1u);
  auto r = (*d)->Load(0);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(**r, (Bytes{'a', 'b', 'c'}));
}

TEST_F(MemlistTest, FindFileFirstSortedMatchWins) {
  write("bank01", Bytes{1});
  write("BANK01", Bytes{2});
  auto [path, found] = FindFile(dir_, "bank01");
  ASSERT_TRUE(found);
  EXPECT_EQ(path, dir_ + "/BANK01");
  // The Kelvin sign folds onto k.
  write(
      "BAN\xE2\x84\xAA"
      "02",
      Bytes{3});
  EXPECT_TRUE(FindFile(dir_, "bank02").second);
  EXPECT_FALSE(FindFile(dir_, "bank0").second);
  EXPECT_FALSE(FindFile(dir_ + "/nowhere", "bank01").second);
}

TEST_F(MemlistTest, PlainEntryIsNeverUnpacked) {
  // These 12 bytes are a valid empty ByteKiller stream, but packed == size.
  Bytes stream = {0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0, 0};
  write("MEMLIST.BIN", record(0, 2, 0, 1, 0, 12, 12));
  write("BANK01", stream);
  auto d = OpenData(dir_);
  ASSERT_TRUE(d.ok());
  auto r = (*d)->Load(0);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(**r, stream);
}

TEST_F(MemlistTest, PackedEntryIsUnpackedAndChecked) {
  // "00 000" + 'Q': one literal byte, in the first bit word below its sentinel.
  uint32_t bits = 1u << 13;
  for (int i = 0; i < 8; i++) bits |= uint32_t(('Q' >> (7 - i)) & 1) << (5 + i);
  Bytes stream;
  for (uint32_t v : {bits, bits, 1u}) {
    for (int s = 24; s >= 0; s -= 8) stream.push_back(uint8_t(v >> s));
  }
  write("MEMLIST.BIN", cat({record(0, 2, 0, 1, 0, 12, 1), record(0, 2, 0, 1, 0, 12, 2)}));
  write("BANK01", stream);
  auto d = OpenData(dir_);
  ASSERT_TRUE(d.ok());
  auto r = (*d)->Load(0);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(**r, Bytes{'Q'});
  // The same stream under an entry announcing 2 bytes: the stream says 1.
  auto e = (*d)->Load(1);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().message(), "resource 0x01 unpacked to 1 bytes, expected 2");
}

TEST_F(MemlistTest, ErrorMessages) {
  Bytes list;
  for (int i = 0; i < 301; i++) list = cat({list, record(0, 0, 0, 0, 0, 1, 1)});
  // 0x0D lives in bank 3; 0x0E in bank 1 past its end; 0x0F in bank 1 with
  // a stream that is not ByteKiller.
  auto put = [&](int n, const Bytes& r) { std::copy(r.begin(), r.end(), list.begin() + 20 * n); };
  put(13, record(0, 0, 0, 3, 0, 1, 1));
  put(14, record(0, 0, 0, 1, 2, 4, 4));
  put(15, record(0, 0, 0, 1, 0, 3, 9));
  write("MEMLIST.BIN", list);
  write("BANK01", Bytes{1, 2, 3, 4, 5});
  auto d = OpenData(dir_);
  ASSERT_TRUE(d.ok());
  struct Case {
    int num;
    const char* want;
  } cases[] = {
      {13, "BANK03 is missing (resource 0x0D)"},   {14, "BANK01 is too short for resource 0x0E"},
      {15, "ByteKiller stream is truncated"},      {0, "resource 0x00 has no bank"},
      {300, "resource 0x12C has no bank"},         {301, "resource 0x12D is not in MEMLIST.BIN"},
      {-1, "resource 0x-1 is not in MEMLIST.BIN"},
  };
  for (const Case& c : cases) {
    auto r = (*d)->Load(c.num);
    ASSERT_FALSE(r.ok()) << c.num;
    EXPECT_EQ(r.error().message(), c.want);
  }
  auto none = OpenData(dir_ + "/sub");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "no MEMLIST.BIN in " + dir_ + "/sub");
}

TEST_F(MemlistTest, CacheKeepsBytesAndFailuresAreRetried) {
  write("MEMLIST.BIN", cat({record(0, 0, 0, 1, 1, 2, 2), record(0, 0, 0, 2, 0, 1, 1)}));
  write("BANK01", Bytes{0, 7, 8});
  auto d = OpenData(dir_);
  ASSERT_TRUE(d.ok());
  auto first = (*d)->Load(0);
  ASSERT_TRUE(first.ok());
  std::filesystem::remove(JoinPath(dir_, "BANK01"));
  auto again = (*d)->Load(0);
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_EQ(first->get(), again->get());  // the same shared bytes

  auto missing = (*d)->Load(1);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "BANK02 is missing (resource 0x01)");
  write("bank02", Bytes{42});
  auto later = (*d)->Load(1);
  ASSERT_TRUE(later.ok()) << later.error().message();
  EXPECT_EQ(**later, Bytes{42});
}

// Damaged or hostile data directories fail at once with a clear message:
// no read of a FIFO (which blocked for ever), of a device, or of a sparse
// file of many gigabytes (which ended in std::bad_alloc).
TEST_F(MemlistTest, FilesThatAreNotSmallRegularFilesAreRefused) {
  const Bytes list = cat({record(0, 0, 0, 1, 0, 1, 1)});
  auto fifo = [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); };
  auto huge = [](size_t n) {
    return [n](const std::string& p) {
      ASSERT_TRUE(WriteFileAtomic(p, std::string("x")).ok());
      std::filesystem::resize_file(p, n);
    };
  };
  auto zero = [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); };
  struct Case {
    const char* file;  // made by make; the other of MEMLIST.BIN and BANK01 is fine
    std::function<void(const std::string&)> make;
    const char* want;  // after "read DIR/FILE: "
  } cases[] = {
      {"MEMLIST.BIN", fifo, "not a regular file"},
      {"MEMLIST.BIN", huge(kMaxMemlistBytes + 1), "larger than 1048576 bytes"},
      {"BANK01", fifo, "not a regular file"},
      {"BANK01", zero, "not a regular file"},
      {"BANK01", huge(kMaxBankBytes + 1), "larger than 16777216 bytes"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(MakeDirs(dir_).ok());
    std::string target = JoinPath(dir_, c.file);
    if (std::string(c.file) != "MEMLIST.BIN") write("MEMLIST.BIN", list);
    if (std::string(c.file) != "BANK01") write("BANK01", Bytes{9});
    c.make(target);
    auto d = OpenData(dir_);
    Result<ResBytes> r = d.ok() ? (*d)->Load(0) : Result<ResBytes>(d.error());
    ASSERT_FALSE(r.ok()) << c.file << " " << c.want;
    EXPECT_EQ(r.error().message(), "read " + target + ": " + c.want);
  }
  // Just below the limit is read.
  std::filesystem::remove_all(dir_);
  ASSERT_TRUE(MakeDirs(dir_).ok());
  write("MEMLIST.BIN", list);
  huge(kMaxBankBytes)(JoinPath(dir_, "BANK01"));
  auto d = OpenData(dir_);
  ASSERT_TRUE(d.ok());
  EXPECT_TRUE((*d)->Load(0).ok());
}

// A directory that cannot be listed says why, instead of "no MEMLIST.BIN".
TEST_F(MemlistTest, UnlistableDirectoryReportsTheListingError) {
  write("MEMLIST.BIN", record(0, 0, 0, 1, 0, 1, 1));
  std::string file = JoinPath(dir_, "MEMLIST.BIN");
  auto d = OpenData(file);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().message(), "open " + file + ": Not a directory");
  auto m = ReadMemlist(file);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().message(), "open " + file + ": Not a directory");
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: permissions are not enforced";
  std::filesystem::permissions(
      dir_, std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
  auto locked = OpenData(dir_);
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(locked.error().message(), "open " + dir_ + ": Permission denied");
}

// The directory is listed when it is opened and each bank read once: later
// loads neither list it again nor read the bank again (before, each load
// did both, which made a folder of many files or a large bank slow).
TEST_F(MemlistTest, DirectoryListedOnceAndEachBankReadOnce) {
  write("MEMLIST.BIN", cat({record(0, 0, 0, 1, 0, 1, 1), record(0, 0, 0, 1, 1, 1, 1),
                            record(0, 0, 0, 2, 0, 1, 1)}));
  write("bank01", Bytes{1, 2});
  write("bank02", Bytes{3});
  auto d = OpenData(dir_);
  ASSERT_TRUE(d.ok());
  auto first = (*d)->Load(0);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(**first, Bytes{1});
  // A new BANK02 would sort before bank02 in a fresh listing; a changed
  // bank01 would give other bytes if it were read again.
  write("BANK02", Bytes{4});
  write("bank01", Bytes{7, 8});
  auto second = (*d)->Load(1);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(**second, Bytes{2});
  auto third = (*d)->Load(2);
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(**third, Bytes{3});
}

// The game's files of a directory, for callers that must not overwrite them.
TEST_F(MemlistTest, GameFilesAreTheDataFilesInAnyCase) {
  for (const char* n :
       {"Memlist.Bin", "BANK01", "bank0d", "BANK0G", "BANK1", "demo3.JOY", "game.nes"})
    write(n, Bytes{1});
  std::vector<std::string> want;
  for (const char* n : {"BANK01", "Memlist.Bin", "bank0d", "demo3.JOY"})
    want.push_back(JoinPath(dir_, n));
  EXPECT_EQ(GameFiles(dir_), want);
  EXPECT_EQ(GameFiles(dir_ + "/none"), std::vector<std::string>{});

  std::string other = dir_ + "-other";
  ASSERT_TRUE(MakeDirs(other).ok());
  std::filesystem::create_hard_link(JoinPath(dir_, "BANK01"), JoinPath(other, "hard"));
  std::filesystem::create_symlink(JoinPath(dir_, "Memlist.Bin"), JoinPath(other, "soft"));
  ASSERT_TRUE(WriteFileAtomic(JoinPath(other, "plain"), Bytes{1}).ok());
  struct Case {
    std::string path, want;
  } cases[] = {
      {JoinPath(dir_, "bank0d"), JoinPath(dir_, "bank0d")},
      {JoinPath(dir_, "./sub/../BANK01"), ""},  // no such folder: no such file
      {JoinPath(dir_, "game.nes"), ""},
      {JoinPath(dir_, "new.nes"), ""},
      {JoinPath(other, "hard"), JoinPath(dir_, "BANK01")},
      {JoinPath(other, "soft"), JoinPath(dir_, "Memlist.Bin")},
      {JoinPath(other, "plain"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(IsGameFile(dir_, c.path), c.want) << c.path;
  std::filesystem::remove_all(other);
}

std::string dataDir() {
  const char* env = std::getenv("POLYCART_DATA");
  return env != nullptr ? env : "../shared/data";
}

// Every resource of both real data sets whose bank is there unpacks to its
// stated size (so every packed one passes its check word).
TEST(RealData, EveryPresentResourceLoads) {
  for (const char* set : {"awdemo", "awfull"}) {
    std::string dir = JoinPath(dataDir(), set);
    if (!PathExists(JoinPath(dir, "MEMLIST.BIN"))) GTEST_SKIP() << "no game data in " << dir;
    auto d = OpenData(dir);
    ASSERT_TRUE(d.ok()) << d.error().message();
    EXPECT_EQ((*d)->Entries.size(), 146u) << set;
    int loaded = 0, packed = 0;
    for (const Entry& e : (*d)->Entries) {
      if (e.Bank == 0 || !FindFile(dir, Sprintf("bank%02x", e.Bank)).second) continue;
      auto r = (*d)->Load(e.Num);
      ASSERT_TRUE(r.ok()) << set << ": " << r.error().message();
      EXPECT_EQ((*r)->size(), e.Size) << set << " resource " << e.Num;
      loaded++;
      if (e.Packed != e.Size) packed++;
    }
    EXPECT_GT(packed, 50) << set;
    if (std::string(set) == "awfull") {
      EXPECT_EQ(loaded, 146);
    }
  }
}

// The demo ships the full game's sounds and music: where both sets hold one,
// both unpack to the same bytes.
TEST(RealData, DemoSoundsAreTheFullGames) {
  std::string demoDir = JoinPath(dataDir(), "awdemo"), fullDir = JoinPath(dataDir(), "awfull");
  if (!PathExists(JoinPath(demoDir, "MEMLIST.BIN")) ||
      !PathExists(JoinPath(fullDir, "MEMLIST.BIN"))) {
    GTEST_SKIP() << "no game data in " << dataDir();
  }
  auto demo = OpenData(demoDir);
  auto full = OpenData(fullDir);
  ASSERT_TRUE(demo.ok() && full.ok());
  int compared = 0;
  for (const Entry& e : (*demo)->Entries) {
    if (e.Type > 1) continue;
    auto a = (*demo)->Load(e.Num);
    if (!a.ok()) continue;  // its bank is not in the demo
    auto b = (*full)->Load(e.Num);
    ASSERT_TRUE(b.ok()) << b.error().message();
    EXPECT_EQ(**a, **b) << "resource " << e.Num;
    compared++;
  }
  EXPECT_GT(compared, 40);
}

}  // namespace
}  // namespace polycart::awbase
