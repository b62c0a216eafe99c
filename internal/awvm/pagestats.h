// Per-page counting shared by the frame recorder and the static recorder.
#ifndef POLYCART_AWVM_PAGESTATS_H_
#define POLYCART_AWVM_PAGESTATS_H_

#include <array>
#include <cstdint>
#include <cstring>

#include "awvm/profile.h"

namespace polycart::awvm {

inline constexpr int kTileCols = kPageW / 8;  // 20
inline constexpr int kTileRows = kPageH / 8;  // 12
inline constexpr int kTiles = kTileCols * kTileRows;

/// floor(v * 123 / 256): a game row (or vertical offset) as a page row.
inline int pageRow(int v) { return (v * 123) >> 8; }

/// Eight page bytes as one word (any alignment).
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

/// A word with every byte equal to b.
inline uint64_t broadcast(uint8_t b) { return 0x0101010101010101ULL * b; }

/// Counts the pixels of each colour (low 4 bits) of a page and the colour-set
/// mask of each tile, tiles row by row from the top left.
inline void pageCounts(const uint8_t* page, std::array<uint32_t, 16>& counts,
                       std::array<uint16_t, kTiles>& masks) {
  // Runs of eight equal pixels are common (fills, polygon spans): count them
  // at once. Four partial histograms keep the other increments apart.
  constexpr uint64_t kLow4 = 0x0F0F0F0F0F0F0F0FULL;
  uint32_t part[4][16] = {};
  for (int y = 0; y < kPageH; y++) {
    const uint8_t* row = page + y * kPageW;
    uint16_t* tm = &masks[size_t((y >> 3) * kTileCols)];
    for (int tc = 0; tc < kTileCols; tc++) {
      const uint8_t* px = row + tc * 8;
      uint64_t w = load64(px) & kLow4;
      auto c0 = unsigned(w & 0x0F);
      uint32_t m;
      if (w == broadcast(uint8_t(c0))) {
        part[0][c0] += 8;
        m = 1u << c0;
      } else {
        m = 0;
        for (int i = 0; i < 8; i++) {
          unsigned c = px[i] & 0x0F;
          part[i & 3][c]++;
          m |= 1u << c;
        }
      }
      tm[tc] = uint16_t(tm[tc] | m);
    }
  }
  for (int c = 0; c < 16; c++) {
    counts[size_t(c)] = part[0][c] + part[1][c] + part[2][c] + part[3][c];
  }
}

/// Adds one page seen for x seconds to s: seconds, frames, pixels, tiles.
void addPageStats(Stats& s, const uint8_t* page, double x);

}  // namespace polycart::awvm

#endif  // POLYCART_AWVM_PAGESTATS_H_
