// Per-page counting shared by the frame recorder and the static recorder.
#ifndef POLYCART_AWVM_PAGESTATS_H_
#define POLYCART_AWVM_PAGESTATS_H_

#include <array>
#include <cstdint>

#include "awvm/profile.h"

namespace polycart::awvm {

inline constexpr int kTileCols = kPageW / 8;  // 20
inline constexpr int kTileRows = kPageH / 8;  // 12
inline constexpr int kTiles = kTileCols * kTileRows;

/// Counts the pixels of each colour (low 4 bits) of a page and the colour-set
/// mask of each tile, tiles row by row from the top left.
inline void pageCounts(const uint8_t* page, std::array<uint32_t, 16>& counts,
                       std::array<uint16_t, kTiles>& masks) {
  for (int y = 0; y < kPageH; y++) {
    const uint8_t* row = page + y * kPageW;
    uint16_t* tm = &masks[(y >> 3) * kTileCols];
    for (int tc = 0; tc < kTileCols; tc++) {
      uint16_t m = 0;
      for (int i = 0; i < 8; i++) {
        uint8_t c = row[tc * 8 + i] & 0x0F;
        counts[c]++;
        m |= uint16_t(1u << c);
      }
      tm[tc] |= m;
    }
  }
}

/// Adds one page seen for x seconds to s: seconds, frames, pixels, tiles.
void addPageStats(Stats& s, const uint8_t* page, double x);

}  // namespace polycart::awvm

#endif  // POLYCART_AWVM_PAGESTATS_H_
