// Profile records: creating palette statistics and adding one seen page.
#include "awvm/profile.h"

#include "awvm/pagestats.h"

namespace polycart::awvm {

Stats& Profile::PalStats(int part, int pal) {
  std::shared_ptr<Stats>& s = Pals.Ref(PartPal{part, pal});
  if (!s) s = std::make_shared<Stats>();
  return *s;
}

void recordStaticPage(Profile& profile, int part, int palette, std::span<const uint8_t> page,
                      double weight) {
  if (page.size() < size_t(kPageSize)) return;
  addPageStats(profile.PalStats(part, palette), page.data(), weight);
}

}  // namespace polycart::awvm
