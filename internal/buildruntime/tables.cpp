// The runtime's lookup tables: frame-page line addresses, the y scale,
// reciprocals, pixel masks, sound timers, the window's
// attribute table and the text font.
#include <algorithm>
#include <cmath>

#include "awbase/awbase.h"
#include "buildruntime/buildruntime.h"
#include "buildruntime/contract.h"
#include "result/file.h"

namespace polycart::buildruntime {

namespace {

using contract::kFramePage;     // frame page in cartridge RAM
constexpr int kLineBytes = 40;  // two planes of 20 tiles
// 96 lines of 40 bytes fill 3840 bytes, $6000 to $6EFF, so the page ends just below the tile
// palettes at $6F00.
constexpr int kLines = 96;

// Under the default rounding mode nearbyint sends exact halves to the even neighbour.
int nearest(double x) { return static_cast<int>(std::nearbyint(x)); }

template <typename F>
std::vector<int> table(int count, F f) {
  std::vector<int> v(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) v[static_cast<size_t>(i)] = f(i);
  return v;
}

// The 16-bit reciprocal of j; 0 and 1 give 0.
int recip(int j) { return j < 2 ? 0 : std::min(65535, nearest(65536.0 / j)); }

// The pulse timer of note k, in semitones above 55 Hz.
int pulseTimer(int k) {
  // The pulse channel plays clock / (16 * (t + 1)), and 880 is 16 * 55; hence the final minus 1.
  // Note 12 gives 1016.9, rounded to 1017, so t = 1016.
  int t = nearest(1789773.0 / (880.0 * std::pow(2.0, k / 12.0))) - 1;
  // The timer register has 11 bits, and the channel is silent below 8. Notes 0 to 71 give 2033
  // down to 33, so neither bound applies to them.
  return std::clamp(t, 8, 2047);
}

std::string tablesInc() {
  auto line = [](int i) { return kFramePage + kLineBytes * i; };
  return emit("row_lo", table(kLines, [&](int i) { return line(i) & 0xFF; })) +
         emit("row_hi", table(kLines, [&](int i) { return line(i) >> 8; })) +
         emit("ytab", table(256, [](int i) { return (i * 123) >> 8; }));
}

std::string rtablesInc() {
  std::string s;
  s += emit("rcp_lo", table(256, [](int i) { return recip(i) & 0xFF; }));
  s += emit("rcp_hi", table(256, [](int i) { return recip(i) >> 8; }));
  s += emit("lmask_x", table(160, [](int i) { return 0xFF >> (i % 8); }));
  // Shifting one place further than lmask_x keeps pixel i itself: for i = 3, 0xFF00 >> 4 leaves
  // $F0 in the low byte, where lmask_x has $1F.
  s += emit("rmask_x", table(160, [](int i) { return (0xFF00 >> (i % 8 + 1)) & 0xFF; }));
  s += emit("tile_x", table(160, [](int i) { return i / 8; }));
  return s;
}

std::string sfxtablesInc() {
  std::string s;
  s += emit("sfx_tlo", table(72, [](int k) { return pulseTimer(k) & 0xFF; }));
  s += emit("sfx_thi", table(72, [](int k) { return pulseTimer(k) >> 8; }));
  // 256 / 1 does not fit a byte, so entry 1 is capped at 255.
  s += emit("sfx_rcp",
            table(33, [](int k) { return k == 0 ? 0 : std::min(255, nearest(256.0 / k)); }));
  return s;
}

// Quadrants (16 x 16 pixels) in columns 3-12 and six rows from row/2 take
// palette 1; everything else palette 0.
std::string attrInc(int row) {
  std::vector<int> bytes;
  for (int m = 0; m < 8; m++) {
    for (int c = 0; c < 8; c++) {
      int b = 0;
      for (int q = 0; q < 4; q++) {
        // Bit 0 of q selects the right quadrant and bit 1 the lower one, the order of the two-bit
        // fields in a PPU attribute byte. For row 8, byte m = 2, c = 1 has only its right half in
        // the window: $44.
        int qx = 2 * c + (q & 1), qy = 2 * m + (q >> 1);
        if (qx >= 3 && qx <= 12 && qy >= row / 2 && qy <= row / 2 + 5) b |= 1 << (2 * q);
      }
      bytes.push_back(b);
    }
  }
  return byteLines(bytes);
}

std::string charComment(int code) {
  if (code == '\'') return "\"'\"";
  if (code == '\\') return "'\\\\'";
  return std::string("'") + static_cast<char>(code) + "'";
}

std::string fontInc() {
  const auto& glyphs = awbase::Glyphs();
  std::string s;
  // The table has no gaps: a code without a glyph gets four zero bytes, so the index is always
  // code - 32.
  for (int code = 32; code <= 95; code++) {
    std::vector<int> rows(4, 0);
    auto it = glyphs.find(static_cast<uint8_t>(code));
    if (it != glyphs.end()) {
      for (int y = 0; y < 4; y++)
        for (int x = 0; x < 3; x++)
          if (it->second[y][x]) rows[y] |= 0x80 >> x;
    }
    std::string line = byteLines(rows);
    line.pop_back();  // the line feed goes after the comment
    s += line + "  ; " + charComment(code) + "\n";
  }
  return s;
}

}  // namespace

// Values must lie in 0 to 255, since a larger one prints more than two digits and is not masked.
// perLine is the loop's step and must not be 0.
std::string byteLines(const std::vector<int>& values, size_t perLine) {
  std::string s;
  for (size_t i = 0; i < values.size(); i += perLine) {
    s += "    .byte ";
    for (size_t j = i; j < values.size() && j < i + perLine; j++) {
      if (j > i) s += ", ";
      s += Sprintf("$%02X", values[j]);
    }
    s += "\n";
  }
  return s;
}

std::string emit(const std::string& label, const std::vector<int>& values) {
  return label + ":\n" + byteLines(values);
}

// Stops at the first failed write and returns its error; files written before it stay in dir.
Status genTables(const std::string& dir, int row) {
  POLYCART_RETURN_IF_ERROR(WriteFileAtomic(JoinPath(dir, "tables.inc"), tablesInc()));
  POLYCART_RETURN_IF_ERROR(WriteFileAtomic(JoinPath(dir, "rtables.inc"), rtablesInc()));
  POLYCART_RETURN_IF_ERROR(WriteFileAtomic(JoinPath(dir, "sfxtables.inc"), sfxtablesInc()));
  POLYCART_RETURN_IF_ERROR(WriteFileAtomic(JoinPath(dir, "attr.inc"), attrInc(row)));
  return WriteFileAtomic(JoinPath(dir, "font.inc"), fontInc());
}

}  // namespace polycart::buildruntime
