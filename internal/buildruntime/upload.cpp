// Machine code written straight into the upload banks (unrolled frame-page
// to PPU copies, the ExRAM palette writer, the row copiers) and the
// unrolled page fill as assembler text.
#include <algorithm>

#include "buildruntime/buildruntime.h"
#include "buildruntime/contract.h"
#include "result/file.h"

namespace polycart::buildruntime {

namespace {

constexpr int kBankSize = 8192;
using contract::kFramePage;  // frame page in cartridge RAM
using contract::kTableBit;   // the uploaded frame's pattern table (zero page)
using contract::kTilePal;    // per-tile palette table in the page
constexpr int kPpuData = 0x2007;
constexpr int kExRam = 0x5C00;
constexpr int kExRamMode = 0x5104;
constexpr int kChunkStride = 512;
constexpr int kRowStride = 2048;
constexpr int kWriterMax = 2048;
constexpr int kCopierBase = 2048;
constexpr int kCopierStride = 128;
constexpr int kWriter1 = 3584;  // the ExRAM writer's copies for table 1

// 6502 opcodes.
enum : uint8_t {
  LDA_ABS = 0xAD,
  STA_ABS = 0x8D,
  LDA_ABSX = 0xBD,
  STA_ABSX = 0x9D,
  LDA_IMM = 0xA9,
  LDA_ZP = 0xA5,
  ORA_IMM = 0x09,
  DEX = 0xCA,
  INX = 0xE8,
  DEY = 0x88,
  BEQ = 0xF0,
  BPL = 0x10,
  JMP_ABS = 0x4C,
  RTS = 0x60,
};

// A routine under construction.
struct code {
  Bytes b;
  void op(uint8_t o) { b.push_back(o); }
  void op(uint8_t o, uint8_t v) { b.insert(b.end(), {o, v}); }
  void abs(uint8_t o, int addr) {
    b.insert(b.end(), {o, static_cast<uint8_t>(addr & 0xFF), static_cast<uint8_t>(addr >> 8)});
  }
  int size() const { return static_cast<int>(b.size()); }
};

// Sends tiles 5k..5k+4 of tile row r (j within its bank) to $2007 and,
// unless it is the row's last chunk, chains to the next one while X counts
// down to 0.
code chunkRoutine(int r, int j, int k) {
  code c;
  for (int l = 5 * k; l < 5 * k + 5; l++) {
    for (int m = 0; m < 16; m++) {
      c.abs(LDA_ABS, kFramePage + 40 * (8 * r + m % 8) + l + (m >= 8 ? 20 : 0));
      c.abs(STA_ABS, kPpuData);
    }
  }
  if (k < 3) {
    c.op(DEX);
    c.op(BEQ, 3);
    c.abs(JMP_ABS, 0xA000 + kRowStride * j + kChunkStride * (k + 1));
  }
  c.op(RTS);
  return c;
}

// Copies TILEPAL into the window's extended-attribute cells, each with
// pattern table `table` in bit 0 (TILEPAL's low bits are clear): 8 cycles
// a tile for table 0, 10 for table 1.
code tileCopies(int row, int table) {
  code c;
  c.op(LDA_IMM, 0x02);
  c.abs(STA_ABS, kExRamMode);
  for (int t = 0; t < 240; t++) {
    c.abs(LDA_ABS, kTilePal + t);
    if (table == 1) c.op(ORA_IMM, 0x01);
    c.abs(STA_ABS, kExRam + 32 * (row + t / 20) + 6 + t % 20);
  }
  c.op(LDA_IMM, 0x01);
  c.abs(STA_ABS, kExRamMode);
  c.op(RTS);
  return c;
}

// The ExRAM writer: by the frame's pattern table (TBL_BIT), table 0's
// copies straight after the test, or a jump to table 1's at kWriter1.
code exramWriter(int row) {
  code c;
  c.op(LDA_ZP, static_cast<uint8_t>(kTableBit));
  c.op(BEQ, 3);
  c.abs(JMP_ABS, 0xA000 + kWriter1);
  code t0 = tileCopies(row, 0);
  c.b.insert(c.b.end(), t0.b.begin(), t0.b.end());
  return c;
}

// Copies tile columns X..X+Y of tile row j from the page at $6000 to the
// page at $8000.
code rowCopier(int j) {
  code c;
  for (int p = 0; p < 8; p++) {
    for (int h = 0; h < 2; h++) {
      int d = 320 * j + 40 * p + 20 * h;
      c.abs(LDA_ABSX, kFramePage + d);
      c.abs(STA_ABSX, 0x8000 + d);
    }
  }
  c.abs(LDA_ABSX, kTilePal + 20 * j);
  c.abs(STA_ABSX, 0x8F00 + 20 * j);
  c.op(INX);
  c.op(DEY);
  c.op(BPL, static_cast<uint8_t>(-(c.size() + 2)));
  c.op(RTS);
  return c;
}

void place(Bytes& bank, int offset, const code& c) {
  std::copy(c.b.begin(), c.b.end(), bank.begin() + offset);
}

}  // namespace

Result<std::array<Bytes, 4>> uploadBanks(int row) {
  std::array<Bytes, 4> banks;
  for (auto& b : banks) b.assign(kBankSize, 0xFF);
  for (int b = 0; b < 3; b++) {
    for (int j = 0; j < 4; j++) {
      for (int k = 0; k < 4; k++) {
        code c = chunkRoutine(4 * b + j, j, k);
        if (c.size() > kChunkStride)
          return Errorf("chunk routine %d.%d is %d bytes, over the %d stride", 4 * b + j, k,
                        c.size(), kChunkStride);
        place(banks[static_cast<size_t>(b)], kRowStride * j + kChunkStride * k, c);
      }
    }
  }
  code w = exramWriter(row);
  if (w.size() > kWriterMax)
    return Errorf("ExRAM writer is %d bytes, over %d", w.size(), kWriterMax);
  place(banks[3], 0, w);
  code w1 = tileCopies(row, 1);
  if (w1.size() > kBankSize - kWriter1)
    return Errorf("ExRAM writer for table 1 is %d bytes, over %d", w1.size(), kBankSize - kWriter1);
  place(banks[3], kWriter1, w1);
  for (int j = 0; j < 12; j++) {
    code c = rowCopier(j);
    if (c.size() > kCopierStride)
      return Errorf("copy_row_%d is %d bytes, over %d", j, c.size(), kCopierStride);
    place(banks[3], kCopierBase + kCopierStride * j, c);
  }
  return banks;
}

Status genUpload(const std::string& dir, int row) {
  auto banks = uploadBanks(row);
  if (!banks.ok()) return banks.error();
  for (int i = 0; i < 4; i++) {
    POLYCART_RETURN_IF_ERROR(WriteFileAtomic(JoinPath(dir, Sprintf("upload%d.bin", i)),
                                             (*banks)[static_cast<size_t>(i)]));
  }
  return Ok();
}

std::string fillFastInc() {
  std::string s;
  s += "; generated by tools/build_runtime: fast page fill and row copies\n";
  s += "; fill_fast: page mapped at $6000 <- ce0/ce1 (even lines), co0/co1 (odd lines)\n";
  s += "    ldx #TILES_W-1\n";
  s += "@l:\n";
  struct group {
    const char* src;
    int col, first;
  };
  for (const group& g :
       {group{"ce0", 0, 0}, group{"co0", 0, 1}, group{"ce1", 20, 0}, group{"co1", 20, 1}}) {
    s += Sprintf("    lda %s\n", g.src);
    for (int line = g.first; line < 96; line += 2)
      s += Sprintf("    sta $%04X,x\n", kFramePage + g.col + 40 * line);
  }
  for (const char* l :
       {"    dex", "    bmi @d", "    jmp @l",
        "@d:", "    ldx #239                ; and every tile takes the fill colour's palette",
        "    lda cpal", "@t:", "    sta TILEPAL,x", "    dex", "    cpx #$FF", "    bne @t",
        "    rts"}) {
    s += l;
    s += "\n";
  }
  return s;
}

Status genFastpage(const std::string& dir) {
  POLYCART_RETURN_IF_ERROR(WriteFileAtomic(JoinPath(dir, "fillfast.inc"), fillFastInc()));
  return WriteFileAtomic(
      JoinPath(dir, "fastpage.inc"),
      std::string("; generated by buildruntime: row-chunk copiers live in upload3.bin\n"));
}

}  // namespace polycart::buildruntime
