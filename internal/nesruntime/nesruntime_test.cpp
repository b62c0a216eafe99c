/*
 * Checks loading from a directory, the built-in set and the naming of bank sets. The directory
 * tests write small marked files into a temporary directory and compare whole banks or exact error
 * messages, which also pins the order in which files are read. The built-in set is compared with
 * runtime/ in the source tree, and that test is skipped when a bank is absent there.
 */
#include "nesruntime/nesruntime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "result/file.h"
#include "result/text.h"
#include "testsupport/testsupport.h"

namespace polycart::nesruntime {
namespace {

// Same order as the loader reads, so an index here is also the bank's place in that order.
const char* kNames[] = {"util.bin",    "fixed.bin",   "upload0.bin",
                        "upload1.bin", "upload2.bin", "upload3.bin"};

class LoadTest : public ::testing::Test {
 protected:
  LoadTest() : dir(tmp.path()) {}
  // Bank i is filled with i + 1, so each field can be told apart.
  void write(size_t i, size_t size = kBankSize) {
    ASSERT_TRUE(
        WriteFileAtomic(JoinPath(dir, kNames[i]), Bytes(size, static_cast<uint8_t>(i + 1))).ok());
  }
  // Must stay declared before dir: members are initialised in declaration order, and dir takes its
  // path from tmp.
  testsupport::TempDir tmp;
  std::string dir;
};

TEST_F(LoadTest, AllSixBanksExtraFilesIgnored) {
  for (size_t i = 0; i < 6; i++) write(i);
  // Load asks for its six names only, so this file's 16384 bytes never meet the size check.
  ASSERT_TRUE(WriteFileAtomic(JoinPath(dir, "runtime.bin"), Bytes(16384, 0)).ok());
  auto rb = Load(dir);
  ASSERT_TRUE(rb.ok()) << rb.error().message();
  EXPECT_EQ(rb->Util, Bytes(kBankSize, 1));
  EXPECT_EQ(rb->Fixed, Bytes(kBankSize, 2));
  // Upload[i] is file i + 2, hence the fill value i + 3.
  for (size_t i = 0; i < 4; i++)
    EXPECT_EQ(rb->Upload[i], Bytes(kBankSize, static_cast<uint8_t>(3 + i)));
}

TEST_F(LoadTest, OnlyFixedFailsOnUtilFirst) {
  write(1);
  auto rb = Load(dir);
  ASSERT_FALSE(rb.ok());
  EXPECT_EQ(rb.error().message(), "open " + dir + "/util.bin: No such file or directory");
  EXPECT_TRUE(IsNotExist(rb.error()));
}

TEST_F(LoadTest, FirstMissingUploadIsNamed) {
  // Leaves out index 4, upload2.bin; upload3.bin is present, so the error can only come from the
  // gap.
  for (size_t i : {0, 1, 2, 3, 5}) write(i);
  auto rb = Load(dir);
  ASSERT_FALSE(rb.ok());
  EXPECT_EQ(rb.error().message(), "open " + dir + "/upload2.bin: No such file or directory");
}

TEST_F(LoadTest, WrongSizeIsRefused) {
  // Index 3 is upload1.bin, the only short file.
  for (size_t i = 0; i < 6; i++) write(i, i == 3 ? 100 : kBankSize);
  auto rb = Load(dir);
  ASSERT_FALSE(rb.ok());
  EXPECT_EQ(rb.error().message(), dir + "/upload1.bin is 100 bytes, want 8192");
}

// The built-in set is what runtime/ held when the program was built.
TEST(Embedded, MatchesTheCommittedBanks) {
  std::string runtime = JoinPath(POLYCART_SOURCE_DIR, "runtime");
  auto rb = Embedded();
  for (const char* name : kNames) {
    // The first name absent here is the one Embedded should report, since both go through the
    // names in the same order.
    if (!PathExists(JoinPath(runtime, name))) {
      ASSERT_FALSE(rb.ok());
      std::string n = name;
      EXPECT_EQ(rb.error().message(), "open " + n + ": file does not exist (runtime/" + n +
                                          " was missing when polycart was built)");
      GTEST_SKIP() << "runtime/ is incomplete: " << rb.error().message();
    }
  }
  ASSERT_TRUE(rb.ok()) << rb.error().message();
  auto fromDir = Load(runtime);
  ASSERT_TRUE(fromDir.ok()) << fromDir.error().message();
  EXPECT_EQ(rb->Util, fromDir->Util);
  EXPECT_EQ(rb->Fixed, fromDir->Fixed);
  EXPECT_EQ(rb->Upload, fromDir->Upload);
  // fixed.bin ends with the NMI, reset and IRQ vectors into $E000-$FFFF.
  ASSERT_EQ(rb->Fixed.size(), kBankSize);
  // The vectors are the last six bytes, low byte first, so v + 1 is each high byte: offsets 8187,
  // 8189 and 8191. A high byte of 0xE0 or more points into the fixed bank.
  for (size_t v = kBankSize - 6; v < kBankSize; v += 2) EXPECT_GE(rb->Fixed[v + 1], 0xE0) << v;
}

TEST(Identity, NamesTheBankSet) {
  RuntimeBanks a;
  a.Util.assign(kBankSize, 0x11);
  a.Fixed.assign(kBankSize, 0x22);
  for (auto& u : a.Upload) u.assign(kBankSize, 0x33);
  std::string id = Identity(a);
  ASSERT_EQ(id.size(), 12u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_EQ(Identity(a), id) << "the same banks, the same name";
  // One byte anywhere, or banks swapped, gives another name.
  RuntimeBanks b = a;
  // Flips one bit in the very last byte hashed, which shows that the digest reaches the end of the
  // set.
  b.Upload[3][8191] ^= 1;
  EXPECT_NE(Identity(b), id);
  RuntimeBanks c = a;
  std::swap(c.Util, c.Fixed);
  EXPECT_NE(Identity(c), id);
}

}  // namespace
}  // namespace polycart::nesruntime
