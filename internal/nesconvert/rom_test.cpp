/*
 * Exercises bank placement, the header and the assembled file on small synthetic data. Each fake
 * bank is filled with its own byte value, so a bank that ends up in the wrong place is recognised
 * by content. bankOf cuts one bank out of a finished file and allAre checks its filling. The size
 * and failure cases set nextBank directly instead of placing megabytes of data.
 */
#include "nesconvert/rom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace polycart::nesconvert {
namespace {

Bytes filled(size_t n, uint8_t v) { return Bytes(n, v); }

// Six distinct runtime banks, recognisable by their first byte.
struct FakeRuntime {
  Bytes util = filled(kBankSize, 0xA0), fixed = filled(kBankSize, 0xF1);
  std::array<Bytes, 4> upload = {filled(kBankSize, 0xB0), filled(kBankSize, 0xB1),
                                 filled(kBankSize, 0xB2), filled(kBankSize, 0xB3)};
  // The result only points into this object, so the object must outlive it, and a change in a
  // bank's length shows only in a view taken afterwards.
  RuntimeImage view() const { return {util, fixed, {upload[0], upload[1], upload[2], upload[3]}}; }
};

// Bank b starts at 16 + b * 8192, so bank 1 is at offset 8208.
std::span<const uint8_t> bankOf(const Bytes& file, int b) {
  return std::span<const uint8_t>(file).subspan(kHeaderSize + static_cast<size_t>(b) * kBankSize,
                                                kBankSize);
}

bool allAre(std::span<const uint8_t> s, uint8_t v) {
  return std::all_of(s.begin(), s.end(), [v](uint8_t x) { return x == v; });
}

TEST(RomTest, PlaceSplitsIntoBanksAndPadsWithFF) {
  Rom rom;
  // One byte more than a bank, which forces a second bank holding a single data byte. The counting
  // pattern wraps at 256, so that byte is 0 and can't be mistaken for the 0xFF padding.
  Bytes block(8193);
  std::iota(block.begin(), block.end(), 0);
  EXPECT_EQ(rom.Place("res:1", block), 6);
  EXPECT_EQ(rom.nextBank, 8);
  // The count is asserted before the lookups because operator[] on the map would quietly add an
  // empty bank for a missing number.
  ASSERT_EQ(rom.banks.size(), 2u);
  EXPECT_TRUE(std::equal(block.begin(), block.begin() + kBankSize, rom.banks[6].begin()));
  EXPECT_EQ(rom.banks[7][0], block[8192]);
  EXPECT_TRUE(allAre(std::span<const uint8_t>(rom.banks[7]).subspan(1), 0xFF));

  // An empty block still takes a whole bank of 0xFF.
  EXPECT_EQ(rom.Place("res:2", {}), 8);
  EXPECT_EQ(rom.nextBank, 9);
  EXPECT_TRUE(allAre(rom.banks[8], 0xFF));

  // Exactly one bank's worth takes one bank.
  EXPECT_EQ(rom.Place("res:3", filled(kBankSize, 1)), 9);
  EXPECT_EQ(rom.nextBank, 10);
}

TEST(RomTest, PlaceUnderAKnownKeyReturnsTheFirstBlock) {
  Rom rom;
  EXPECT_EQ(rom.Place("mus:5", filled(10, 1)), 6);
  // 20000 bytes would need three banks; nextBank staying at 7 proves that the second block was not
  // stored.
  EXPECT_EQ(rom.Place("mus:5", filled(20000, 2)), 6);
  EXPECT_EQ(rom.nextBank, 7);
  EXPECT_EQ(rom.banks[6][0], 1);
  EXPECT_EQ(rom.Place("mus:6", filled(10, 3)), 7);
}

TEST(RomTest, NesHeader) {
  auto h = NesHeader(64);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(*h, (Bytes{0x4E, 0x45, 0x53, 0x1A, 0x20, 0x00, 0x50, 0x08, 0x00, 0x00, 0x09, 0x07, 0x00,
                       0x00, 0x00, 0x00}));
  // The limit applies to n / 2 in integer division: 511 still gives 255, while 512 gives 256 and
  // fails.
  ASSERT_TRUE(NesHeader(511).ok());
  EXPECT_EQ((*NesHeader(511))[4], 255);
  auto big = NesHeader(512);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().message(), "needs exponent-multiplier notation for >255 PRG banks");
}

TEST(RomTest, AssemblyPlacesEveryBank) {
  FakeRuntime rt;
  Rom rom;
  rom.Place("res:1", filled(100, 0x11));
  // The palette bank claims number 7 between two placed blocks but is not in rom.banks yet; only
  // assembly stores it there.
  palBank pb{rom.nextBank++, 3, filled(kBankSize, 0xFF)};
  pb.buf[0] = 0x77;
  rom.Place("res:2", filled(100, 0x22));
  Bytes directory = filled(kBankSize, 0xD0);

  auto img = AssembleImage(rom, directory, {pb}, rt.view());
  ASSERT_TRUE(img.ok()) << img.error().message();
  // Banks 6, 7 and 8 are taken, so nextBank is 9 and the fixed bank makes 10.
  EXPECT_EQ(img->used, 10);
  EXPECT_EQ(img->total, 32);
  // 16 + 32 * 8192 bytes.
  ASSERT_EQ(img->file.size(), 262160u);
  EXPECT_EQ(img->file[4], 16);
  EXPECT_TRUE(allAre(bankOf(img->file, 0), 0xA0));
  for (int i = 0; i < 4; i++) EXPECT_TRUE(allAre(bankOf(img->file, 1 + i), 0xB0 + i));
  EXPECT_TRUE(allAre(bankOf(img->file, 5), 0xD0));
  EXPECT_EQ(bankOf(img->file, 6)[0], 0x11);
  EXPECT_EQ(bankOf(img->file, 7)[0], 0x77);
  EXPECT_EQ(bankOf(img->file, 8)[0], 0x22);
  for (int b = 9; b < 31; b++) EXPECT_TRUE(allAre(bankOf(img->file, b), 0xFF)) << b;
  EXPECT_TRUE(allAre(bankOf(img->file, 31), 0xF1));
}

// The rows sit on both sides of each doubling: 32 used banks still fit in 32, 33 need 64, and 128
// is the largest size accepted.
TEST(RomTest, AssemblySizes) {
  struct Case {
    int nextBank;
    int used, total;
    size_t fileSize;
  } cases[] = {
      {6, 7, 32, 262160},   {11, 12, 32, 262160},     {31, 32, 32, 262160},
      {32, 33, 64, 524304}, {127, 128, 128, 1048592},
  };
  FakeRuntime rt;
  for (const Case& c : cases) {
    Rom rom;
    rom.nextBank = c.nextBank;
    auto img = AssembleImage(rom, filled(kBankSize, 0), {}, rt.view());
    ASSERT_TRUE(img.ok()) << c.nextBank;
    EXPECT_EQ(img->used, c.used) << c.nextBank;
    EXPECT_EQ(img->total, c.total) << c.nextBank;
    EXPECT_EQ(img->file.size(), c.fileSize) << c.nextBank;
    EXPECT_EQ(img->file[4], c.total / 2);
    EXPECT_TRUE(allAre(bankOf(img->file, c.total - 1), 0xF1)) << c.nextBank;
    // With spare banks, the one before the last was never made and must read 0xFF. Without any,
    // that number counts as handed out, so it is not checked.
    if (c.total > c.used) {
      EXPECT_TRUE(allAre(bankOf(img->file, c.total - 2), 0xFF));
    }
  }
}

TEST(RomTest, AssemblyFailures) {
  FakeRuntime rt;
  Rom rom;
  // 128 data-side banks plus the fixed one make 129, and 129 * 8 is the 1032 KB in the message.
  rom.nextBank = 128;
  auto img = AssembleImage(rom, filled(kBankSize, 0), {}, rt.view());
  ASSERT_FALSE(img.ok());
  EXPECT_EQ(img.error().message(), "needs 1032 KB of PRG ROM; the MMC5 maps 1024 KB at most");

  Rom small;
  rt.upload[2].pop_back();
  auto bad = AssembleImage(small, filled(kBankSize, 0), {}, rt.view());
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "runtime bank upload2.bin is 8191 bytes, expected 8192");
}

}  // namespace
}  // namespace polycart::nesconvert
