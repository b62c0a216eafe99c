// Profile records: creating palette statistics and adding one seen page.
#include "awvm/profile.h"

#include "awvm/pagestats.h"

namespace polycart::awvm {

Stats& Profile::PalStats(int part, int pal) {
  std::shared_ptr<Stats>& s = Pals.Ref(PartPal{part, pal});
  if (!s) s = std::make_shared<Stats>();
  return *s;
}

void addPageStats(Stats& s, const uint8_t* page, double x) {
  s.Seconds += x;
  s.Frames += 1;
  std::array<uint32_t, 16> counts{};
  std::array<uint16_t, kTiles> masks{};
  pageCounts(page, counts, masks);
  for (int c = 0; c < 16; c++) {
    if (counts[c] > 0) s.Pix[c] = double(counts[c]) * x + s.Pix[c];
  }
  for (uint16_t m : masks) s.Tiles.Ref(m) += x;
}

void recordStaticPage(Profile& profile, int part, int palette, std::span<const uint8_t> page,
                      double weight) {
  if (page.size() < size_t(kPageSize)) return;
  addPageStats(profile.PalStats(part, palette), page.data(), weight);
}

}  // namespace polycart::awvm
