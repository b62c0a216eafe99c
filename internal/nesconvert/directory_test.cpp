/*
 * Checks the directory bank's layout byte by byte: where appended tables land, which sizes are the
 * last to fit, and how a part record is stored. Each test starts from a fresh bank, whose fill
 * position is 272.
 */
#include "nesconvert/directory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace polycart::nesconvert {
namespace {

TEST(DirectoryTest, StartsZeroWithTheTableAreaAt272) {
  Directory d;
  EXPECT_EQ(d.bytes().size(), 8192u);
  EXPECT_TRUE(std::all_of(d.bytes().begin(), d.bytes().end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(d.fill(), 272);
  // 272 is 0x110, so the first table's address is 0xA000 + 0x110.
  EXPECT_EQ(d.Here(), 0xA110);
}

TEST(DirectoryTest, AppendFillsExactlyToTheEnd) {
  Directory d;
  // 272 + 7920 = 8192, the last size that fits.
  auto a = d.Append(Bytes(7920, 0x5A));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, 0xA110);
  EXPECT_EQ(d.fill(), 8192);
  EXPECT_EQ(d.bytes()[8191], 0x5A);
  EXPECT_EQ(d.bytes()[271], 0);
  // An empty table still fits at the very end and gets the end's address.
  auto e = d.Append({});
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(*e, 0xC000);

  Directory over;
  auto f = over.Append(Bytes(7921, 1));
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().message(), "directory bank is full (too many strings?)");
  // The size check comes before the copy, so a failed append leaves the position and the bytes as
  // they were.
  EXPECT_EQ(over.fill(), 272);
  EXPECT_EQ(over.bytes()[272], 0);
}

TEST(DirectoryTest, AppendsFollowOneAnother) {
  Directory d;
  Bytes t1 = {1, 2, 3}, t2 = {0xFF};
  EXPECT_EQ(*d.Append(t1), 0xA000 + 272);
  EXPECT_EQ(*d.Append(t2), 0xA000 + 275);
  EXPECT_EQ(d.Here(), 0xA000 + 276);
  EXPECT_EQ(d.bytes()[274], 3);
  EXPECT_EQ(d.bytes()[275], 0xFF);
}

TEST(DirectoryTest, ColourBlockLimit) {
  Directory d;
  // 272 + 4420 = 4692 is allowed, one byte more is not.
  EXPECT_EQ(d.TryColourBlock(Bytes(4421, 7)), 0);
  EXPECT_EQ(d.fill(), 272);
  EXPECT_EQ(d.TryColourBlock(Bytes(4420, 7)), 0xA110);
  EXPECT_EQ(d.fill(), 4692);
  EXPECT_EQ(d.TryColourBlock(Bytes(1, 7)), 0);
  // An empty block ends exactly at the limit, so it gets an address and not the 0 of a refusal.
  EXPECT_EQ(d.TryColourBlock({}), 0xA000 + 4692);
}

TEST(DirectoryTest, PartRecordLayout) {
  Directory d;
  // Index 1 starts at 16 + 8 = 24 and index 2 at 32; both addresses are stored low byte first.
  d.SetPartRecord(1, {6, 7, 0, 5, 0xA110, 0xA3F4});
  d.SetPartRecord(2, {8, 9, 10, 11, 0xA000, 0xA5FE});
  const Bytes& b = d.bytes();
  EXPECT_EQ(Bytes(b.begin() + 24, b.begin() + 32), (Bytes{6, 7, 0, 5, 0x10, 0xA1, 0xF4, 0xA3}));
  EXPECT_EQ(Bytes(b.begin() + 32, b.begin() + 40), (Bytes{8, 9, 10, 11, 0x00, 0xA0, 0xFE, 0xA5}));
  // Record 0 before them and records 3 to 15 after them must stay untouched.
  for (int off = 16; off < 24; off++) EXPECT_EQ(b[off], 0);
  for (int off = 40; off < 144; off++) EXPECT_EQ(b[off], 0);
}

}  // namespace
}  // namespace polycart::nesconvert
