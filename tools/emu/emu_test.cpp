// Tests of the harness itself: the save-state walker and the test image.
#include "emu.h"

#include <gtest/gtest.h>

#include "state.h"
#include "testrom.h"

namespace polycart::emu {
namespace {

// A chunk: id of up to three letters, little-endian length, payload.
Bytes chunk(const std::string& id, const Bytes& payload) {
  Bytes b(id.begin(), id.end());
  // Pads a three-letter id with a zero byte; "NST\x1A" already fills the four.
  b.resize(4, 0);
  // The length covers the payload alone, not the 8-byte header: chunk("RAM", {0, 5}) is 10 bytes
  // long with length 2.
  uint32_t n = payload.size();
  for (int i = 0; i < 4; ++i) b.push_back((n >> (8 * i)) & 0xFF);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// Joins sibling chunks into the payload of their parent.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(StateTest, FindsNestedBlocksAndPatchesInPlace) {
  // A leaf's payload starts with a byte that says whether it is compressed, 0 for plain. ReadBlock
  // leaves it out, so {0, 7, 8} reads as {7, 8}.
  Bytes state = chunk(
      "NST\x1A",
      cat({chunk("NFO", {1, 2}),
           chunk("IMG", chunk("MPR", cat({chunk("VRM", {0, 7, 8}), chunk("WRM", {0, 9})})))}));
  Result<Bytes> vrm = ReadBlock(state, "IMG/MPR/VRM");
  ASSERT_TRUE(vrm.ok()) << vrm.error().message();
  EXPECT_EQ(*vrm, (Bytes{7, 8}));
  // Block gives a view into state, not a copy, so the write below must show up in the next
  // ReadBlock.
  Result<std::span<uint8_t>> wrm = Block(state, "IMG/MPR/WRM");
  ASSERT_TRUE(wrm.ok());
  (*wrm)[0] = 42;
  EXPECT_EQ(*ReadBlock(state, "IMG/MPR/WRM"), Bytes{42});
}

TEST(StateTest, Errors) {
  // Three 8-byte headers put RAM's payload at offset 24, and the whole is 26 bytes.
  Bytes good = chunk("NST\x1A", cat({chunk("CPU", chunk("RAM", {0, 5}))}));
  struct Case {
    Bytes state;
    std::string path, want;
  };
  Bytes truncated = good;
  // The outer length still says 18 while 17 bytes remain, so the walk fails at offset 0.
  truncated.resize(truncated.size() - 1);
  // An empty want means the read succeeds. CPU/RAM/X looks for chunks inside RAM's payload, whose
  // two bytes at 24 cannot hold a header.
  Case cases[] = {
      {good, "CPU/REG", "save state has no chunk CPU/REG"},
      {good, "APU", "save state has no chunk APU"},
      {good, "CPU/RAM", ""},
      {good, "CPU/RAM/X", "save state is malformed at 24"},
      {truncated, "CPU/RAM", "save state is malformed at 0"},
      {chunk("NST\x1A", chunk("RAM", {1, 5})), "RAM", "save state chunk RAM is compressed"},
      {Bytes{1, 2, 3}, "CPU", "save state is malformed at 0"},
  };
  for (const Case& c : cases) {
    Result<Bytes> r = ReadBlock(c.state, c.path);
    if (c.want.empty()) {
      EXPECT_TRUE(r.ok()) << c.path;
    } else {
      ASSERT_FALSE(r.ok()) << c.path;
      EXPECT_EQ(r.error().message(), c.want) << c.path;
    }
  }
}

TEST(EmulatorTest, MissingCore) {
  // Needs no installed core: the path is checked before anything is loaded, and the ROM bytes are
  // not looked at.
  auto e = Emulator::Open("/nonexistent/core.so", Bytes(16, 0));
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().message(),
            "no emulator core at /nonexistent/core.so (run tools/emu/setup.sh)");
}

TEST(TestRomTest, LaysOutHeaderBanksAndDirectory) {
  Runtime rt;
  // Each bank gets its own fill value, so a byte read back tells which bank landed there.
  rt.util.assign(kBank, 0x11);
  rt.fixed.assign(kBank, 0x22);
  for (int i = 0; i < 4; ++i) rt.upload[i].assign(kBank, 0x30 + i);
  std::array<uint8_t, 16> skips;
  // Only entry 3 differs from the 0xFF fill; the checks at offsets 14, 15 and 0x92 + 3 look for
  // it.
  skips.fill(0xFF);
  skips[3] = 4;
  Bytes dir = DirectoryBank(2, {{2, {6, 7, 0, 5, 0x10, 0xA1, 0x20, 0xA1}}}, skips);
  Result<Bytes> rom = TestRom(rt, dir, {{6, Bytes(kBank, 0x66)}});
  ASSERT_TRUE(rom.ok()) << rom.error().message();
  ASSERT_EQ(rom->size(), 16 + 32 * kBank);
  EXPECT_EQ(Bytes(rom->begin(), rom->begin() + 16),
            (Bytes{0x4E, 0x45, 0x53, 0x1A, 16, 0, 0x50, 0x08, 0, 0, 0x09, 0x07, 0, 0, 0, 0}));
  // Reads a byte by bank and offset, stepping over the 16-byte file header.
  auto at = [&](int bank, size_t off) { return (*rom)[16 + bank * kBank + off]; };
  EXPECT_EQ(at(0, 0), 0x11);
  // The last of the four upload banks, filled with 0x30 + 3, sits in bank 4.
  EXPECT_EQ(at(4, kBank - 1), 0x33);
  EXPECT_EQ(at(5, 4), 2);            // first part
  EXPECT_EQ(at(5, 16 + 16 + 3), 5);  // part 2's colour block bank
  EXPECT_EQ(at(5, 0x92 + 3), 4);
  EXPECT_EQ(at(5, 14), 3);
  EXPECT_EQ(at(5, 15), 4);
  EXPECT_EQ(at(6, 100), 0x66);
  // A bank that was given no data reads as 0xFF.
  EXPECT_EQ(at(7, 0), 0xFF);
  EXPECT_EQ(at(31, 0), 0x22);
  // The empty tables' terminators: music 0xFF 0xFF, sound and DPCM 0xFF.
  auto word = [&](size_t off) { return at(5, off) | (at(5, off + 1) << 8); };
  EXPECT_EQ(at(5, word(12) - 0xA000), 0xFF);
  EXPECT_EQ(at(5, word(12) - 0xA000 + 1), 0xFF);
  EXPECT_EQ(at(5, word(0x90) - 0xA000), 0xFF);
  EXPECT_EQ(at(5, word(0xA2) - 0xA000), 0xFF);

  // Bank 31 holds the fixed code, as checked above, so data for it must be refused.
  Result<Bytes> bad = TestRom(rt, dir, {{31, Bytes(kBank, 0)}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "data bank 31 is outside 6-30");
}

}  // namespace
}  // namespace polycart::emu
