/*
 * Runs the generated upload code on the small test CPU and checks what it stores, along with the
 * exact byte layout of the banks. A bank is copied to $A000 beside a patterned frame page at
 * $6000; a test then sets the registers, calls a routine's entry address and collects the stores
 * through the onStore hook. Layout checks pin routine sizes, branch and jump operands and the $FF
 * padding between routines, because callers reach the routines by fixed strides. The last test
 * covers the page fill, which is assembler text and is compared line by line.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "buildruntime/buildruntime.h"
#include "buildruntime/testutil_test.h"

namespace polycart::buildruntime {
namespace {

using testing::Cpu;
using testing::readText;
using testing::splitLines;
using testing::TempDir;

std::array<Bytes, 4> banks(int row) {
  // ASSERT cannot be used in a function that returns a value, so a failure is recorded and empty
  // banks are returned.
  auto b = uploadBanks(row);
  EXPECT_TRUE(b.ok());
  return b.ok() ? *b : std::array<Bytes, 4>{};
}

// A CPU with the bank mapped at $A000 and a frame page whose every byte
// differs from its neighbours.
Cpu cpuWith(const Bytes& bank) {
  Cpu c;
  std::copy(bank.begin(), bank.end(), c.mem.begin() + 0xA000);
  // Neighbours differ by about 7, and adding i >> 8 keeps the pattern from repeating every 256
  // bytes, so a load from the wrong page of memory shows up too.
  for (int i = 0; i < 0x1000; i++)
    c.mem[static_cast<size_t>(0x6000 + i)] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return c;
}

// The 16 bytes of window tile (row, col) in NES order, read from the page.
std::vector<uint8_t> tileBytes(const Cpu& c, int row, int col) {
  std::vector<uint8_t> out;
  for (int plane = 0; plane < 2; plane++)
    for (int y = 0; y < 8; y++)
      out.push_back(c.mem[static_cast<size_t>(0x6000 + 40 * (8 * row + y) + 20 * plane + col)]);
  return out;
}

TEST(Upload, BanksAreFullSizeAndMostlyRowIndependent) {
  auto b8 = banks(8);
  for (const auto& b : b8) EXPECT_EQ(b.size(), 8192u);
  for (int row : {2, 14}) {
    auto br = banks(row);
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(br[static_cast<size_t>(i)], b8[static_cast<size_t>(i)]) << row;
    // The ExRAM writer's store operands are the only bytes that move with
    // the row: bytes 4, 5 of each 6-byte load and store from offset 12
    // (table 0), bytes 6, 7 of each 8-byte load, or, store from 3584 + 5
    // (table 1).
    for (size_t off = 0; off < 8192; off++) {
      // True for the last two bytes of a step, the store's address. The copies start at 12 after
      // the 7-byte table test and the 5-byte mode write; table 1's copies have only the mode write
      // before them, hence 5.
      auto operand = [&](size_t from, size_t step) {
        return off >= from && off < from + 240 * step && (off - from) % step >= step - 2;
      };
      bool storeOperand = operand(12, 6) || operand(3584 + 5, 8);
      if (!storeOperand) {
        EXPECT_EQ(br[3][off], b8[3][off]) << "row " << row << " offset " << off;
      }
    }
    // The row must move something, or the comparison above would prove nothing.
    EXPECT_NE(br[3], b8[3]);
  }
}

TEST(Upload, ChunkRoutinesSendTilesAndChain) {
  auto b = banks(8);
  for (int bank = 0; bank < 3; bank++) {
    for (int j = 0; j < 4; j++) {
      for (int k = 0; k < 4; k++) {
        // X holds the number of chunks to send. From chunk k only 4 - k are left in the row, and
        // the last one returns without looking at X.
        for (int n = 1; n <= 4 - k; n++) {
          Cpu c = cpuWith(b[static_cast<size_t>(bank)]);
          std::vector<uint8_t> sent;
          c.onStore = [&](int addr, uint8_t v) {
            EXPECT_EQ(addr, 0x2007);
            sent.push_back(v);
          };
          c.x = static_cast<uint8_t>(n);
          ASSERT_TRUE(c.call(0xA000 + 2048 * j + 512 * k)) << bank << " " << j << " " << k;
          std::vector<uint8_t> want;
          // For k = 1 and n = 2 these are columns 5 to 14, ten tiles or 160 bytes, in the order
          // the PPU must receive them.
          for (int col = 5 * k; col < 5 * (k + n); col++) {
            auto t = tileBytes(c, 4 * bank + j, col);
            want.insert(want.end(), t.begin(), t.end());
          }
          EXPECT_EQ(sent, want) << "bank " << bank << " row " << j << " chunk " << k << " n " << n;
        }
      }
    }
  }
}

TEST(Upload, ChunkRoutineLayout) {
  auto b = banks(8);
  for (int bank = 0; bank < 3; bank++) {
    const Bytes& bk = b[static_cast<size_t>(bank)];
    for (int j = 0; j < 4; j++) {
      for (int k = 0; k < 4; k++) {
        size_t base = static_cast<size_t>(2048 * j + 512 * k);
        // 80 load and store pairs take 480 bytes. DEX, BEQ, JMP and RTS add 7; the last chunk adds
        // only its RTS.
        size_t size = k < 3 ? 487 : 481;
        EXPECT_EQ(bk[base + size - 1], 0x60);  // RTS
        for (size_t off = size; off < 512; off++) EXPECT_EQ(bk[base + off], 0xFF);
        if (k < 3) {
          // DEX is at 480 and BEQ at 481, so JMP starts at 483 and BEQ's offset of 3 skips it to
          // reach the RTS.
          EXPECT_EQ(bk[base + 483], 0x4C);
          EXPECT_EQ(bk[base + 484], 0x00);
          // High byte of the next chunk's entry. For j = 1, k = 2 it is $A2 + 8 + 4 = $AE, and
          // $AE00 is $A000 + 2048 + 3 * 512.
          EXPECT_EQ(bk[base + 485], 0xA2 + 8 * j + 2 * k);
        }
      }
    }
  }
}

// Each cell gets its tile's palette byte with the frame's pattern table in
// bit 0 (TBL_BIT, $FF).
TEST(Upload, ExRamWriterCopiesTilePalettes) {
  // Covers both table branches, with the window at rows 2, 8 and 14; at 14 the last cell is $5F39,
  // still inside the 1 KB of ExRAM.
  for (auto [row, table] : {std::pair{2, 0}, {8, 1}, {14, 1}}) {
    auto b = banks(row);
    Cpu c = cpuWith(b[3]);
    for (int t = 0; t < 240; t++)
      c.mem[static_cast<size_t>(0x6F00 + t)] = static_cast<uint8_t>((t & 3) << 6);
    // Must be set before the call: the writer loads it first and jumps to the second set of copies
    // when it is not 0.
    c.mem[0xFF] = static_cast<uint8_t>(table);
    std::vector<int> modes;
    std::map<int, uint8_t> exram;
    c.onStore = [&](int addr, uint8_t v) {
      if (addr == 0x5104) {
        modes.push_back(v);
      } else {
        EXPECT_GE(addr, 0x5C00);
        EXPECT_LT(addr, 0x6000);
        exram[addr] = v;
      }
    };
    ASSERT_TRUE(c.call(0xA000));
    // Mode 2 makes ExRAM plain readable and writable memory for the copies; mode 1 gives it back
    // to the extended attributes.
    EXPECT_EQ(modes, (std::vector<int>{2, 1}));
    // 240 distinct addresses mean that no two tiles share a cell.
    ASSERT_EQ(exram.size(), 240u);
    for (int t = 0; t < 240; t++) {
      int cell = 0x5C00 + 32 * (row + t / 20) + 6 + t % 20;
      EXPECT_EQ(exram[cell], static_cast<uint8_t>((t & 3) << 6 | table)) << row << " " << t;
    }
    // Table 0's writer is 7 + 5 + 240 * 6 + 5 + 1 = 1458 bytes and must end before the row copiers
    // at 2048.
    for (size_t off = 1458; off < 2048; off++) EXPECT_EQ(b[3][off], 0xFF);
    EXPECT_EQ(b[3][1457], 0x60);
    // With the 2-byte ORA in each copy, table 1's writer is 5 + 240 * 8 + 5 + 1 = 1931 bytes.
    for (size_t off = 3584 + 1931; off < 8192; off++) EXPECT_EQ(b[3][off], 0xFF);
    EXPECT_EQ(b[3][3584 + 1930], 0x60);
  }
}

TEST(Upload, RowCopiersCopyColumnsXToXPlusY) {
  auto b = banks(8);
  for (int j = 0; j < 12; j++) {
    size_t base = static_cast<size_t>(2048 + 128 * j);
    EXPECT_EQ(b[3][base + 104], 0x10);
    // The branch goes back from offset 106, just after it, to the loop's start at 0: -106 is $96
    // as a signed byte.
    EXPECT_EQ(b[3][base + 105], 0x96);
    EXPECT_EQ(b[3][base + 106], 0x60);
    for (size_t off = 107; off < 128; off++) EXPECT_EQ(b[3][base + off], 0xFF);

    Cpu c = cpuWith(b[3]);
    std::set<int> written;
    c.onStore = [&](int addr, uint8_t) { written.insert(addr); };
    c.x = 3;  // columns 3..7
    // Y is the column count minus one, because BPL repeats until Y passes below 0: 4 gives five
    // rounds.
    c.y = 4;
    ASSERT_TRUE(c.call(0xA000 + static_cast<int>(base)));
    std::set<int> want;
    for (int col = 3; col <= 7; col++) {
      for (int p = 0; p < 8; p++)
        for (int h = 0; h < 2; h++) want.insert(0x8000 + 320 * j + 40 * p + 20 * h + col);
      want.insert(0x8F00 + 20 * j + col);
    }
    // Set equality also catches stores outside the wanted columns, not just missing ones.
    EXPECT_EQ(written, want) << j;
    // Source and destination pages are $2000 apart, for pixels and tile palettes alike, and do not
    // overlap, so the source still holds its first values.
    for (int addr : want)
      EXPECT_EQ(c.mem[static_cast<size_t>(addr)], c.mem[static_cast<size_t>(addr - 0x2000)]);
  }
}

TEST(Upload, GenUploadWritesFourFiles) {
  TempDir dir;
  ASSERT_TRUE(genUpload(dir.path(), 8).ok());
  auto b = banks(8);
  for (int i = 0; i < 4; i++) {
    auto got = ReadFile(dir / Sprintf("upload%d.bin", i));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got, b[static_cast<size_t>(i)]);
  }
}

TEST(Fastpage, FillFastText) {
  TempDir dir;
  ASSERT_TRUE(genFastpage(dir.path()).ok());
  EXPECT_EQ(readText(dir / "fastpage.inc"),
            "; generated by buildruntime: row-chunk copiers live in upload3.bin\n");
  std::string text = readText(dir / "fillfast.inc");
  EXPECT_EQ(text, fillFastInc());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  auto lines = splitLines(text);
  // Four opening lines, four groups of one load and 48 stores, and twelve closing lines: 212 in
  // all.
  ASSERT_EQ(lines.size(), 4u + 4 * 49 + 12);
  EXPECT_EQ(lines[0], "; generated by tools/build_runtime: fast page fill and row copies");
  EXPECT_EQ(lines[1],
            "; fill_fast: page mapped at $6000 <- ce0/ce1 (even lines), co0/co1 (odd lines)");
  EXPECT_EQ(lines[2], "    ldx #TILES_W-1");
  EXPECT_EQ(lines[3], "@l:");
  // Each group stores one plane of every other line: together every byte
  // of the 20 columns (indexed by X) of all 96 lines exactly once.
  std::set<int> stores;
  const char* srcs[4] = {"ce0", "co0", "ce1", "co1"};
  for (int g = 0; g < 4; g++) {
    EXPECT_EQ(lines[static_cast<size_t>(4 + 49 * g)], std::string("    lda ") + srcs[g]);
    for (int i = 1; i <= 48; i++) {
      const std::string& l = lines[static_cast<size_t>(4 + 49 * g + i)];
      ASSERT_EQ(l.substr(0, 9), "    sta $");
      ASSERT_EQ(l.substr(13), ",x");
      int addr = std::stoi(l.substr(9, 4), nullptr, 16);
      // Undoes the page's addressing: whole lines of 40 bytes, with the plane's start (0 or 20) as
      // the rest.
      int line = (addr - 0x6000) / 40, col = (addr - 0x6000) % 40;
      EXPECT_EQ(line % 2, g % 2);
      EXPECT_EQ(col, g < 2 ? 0 : 20);
      stores.insert(addr);
    }
  }
  // 96 lines times two planes, with no address stored twice.
  EXPECT_EQ(stores.size(), 192u);
  EXPECT_EQ(lines[4 + 49 * 3 + 48], "    sta $6EEC,x");
  std::vector<std::string> tail(lines.end() - 12, lines.end());
  // The pixel loop is too long for a branch back, so BMI leaves it and JMP repeats it. The palette
  // loop counts from 239, which already has bit 7 set, so it tests for the wrap to $FF instead of
  // the sign.
  EXPECT_EQ(tail,
            (std::vector<std::string>{
                "    dex", "    bmi @d", "    jmp @l", "@d:",
                "    ldx #239                ; and every tile takes the fill colour's palette",
                "    lda cpal", "@t:", "    sta TILEPAL,x", "    dex", "    cpx #$FF", "    bne @t",
                "    rts"}));
}

}  // namespace
}  // namespace polycart::buildruntime
