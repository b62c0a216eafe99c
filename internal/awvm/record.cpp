// Recording of displayed frames into the colour profile.
#include <bitset>

#include "awvm/pagestats.h"
#include "awvm/vm.h"

namespace polycart::awvm {

void addPageStats(Stats& s, const uint8_t* page, double x) {
  s.Seconds += x;
  s.Frames += 1;
  std::array<uint32_t, 16> counts{};
  std::array<uint16_t, kTiles> masks{};
  pageCounts(page, counts, masks);
  for (int c = 0; c < 16; c++) {
    if (counts[size_t(c)] > 0) s.Pix[size_t(c)] = double(counts[size_t(c)]) * x + s.Pix[size_t(c)];
  }
  // Neighbouring tiles often share a mask: keep the last slot at hand.
  int last = -1;
  double* slot = nullptr;
  for (uint16_t m : masks) {
    if (m != last) {
      slot = &s.Tiles.Ref(m);
      last = m;
    }
    *slot += x;
  }
}

void VM::record(double x) {
  const uint8_t* page = Pages[Front].data();
  int cp = CurPal;
  if (Prof) recordInto(*Prof, x);
  if (OnFrame) OnFrame(*this, std::span<const uint8_t>(page, kPageSize), cp);
}

void VM::recordInto(Profile& prof, double x) {
  const uint8_t* page = Pages[Front].data();
  const uint8_t* tags = Tags[Front].data();
  int cp = CurPal;
  Stats& s = prof.PalStats(Part, cp);
  prof.Seconds.Ref(Part) += x;
  addPageStats(s, page, x);

  // Stale pixels: tags other than the palette shown. Words of eight pixels
  // all tagged cp are skipped.
  const uint64_t shown = broadcast(uint8_t(cp));
  int first = 0;
  while (first < kPageSize && load64(tags + first) == shown) first += 8;
  if (first < kPageSize) {
    std::array<std::array<uint32_t, 16>, 256> h{};
    std::bitset<256> seen;
    for (int i = first; i < kPageSize; i += 8) {
      uint64_t t = load64(tags + i);
      if (t == shown) continue;
      // Eight pixels of one colour under one tag: counted at once.
      uint64_t px = load64(page + i) & 0x0F0F0F0F0F0F0F0FULL;
      if (t == broadcast(tags[i]) && px == broadcast(uint8_t(px & 0x0F))) {
        h[tags[i]][px & 0x0F] += 8;
        seen.set(tags[i]);
        continue;
      }
      for (int k = i; k < i + 8; k++) {
        uint8_t u = tags[k];
        if (u == cp) continue;
        h[u][page[k] & 0x0F]++;
        seen.set(u);
      }
    }
    for (int u = 0; u < 256; u++) {
      if (!seen.test(size_t(u))) continue;
      double n = 0;
      for (int c = 0; c < 16; c++) n += double(h[size_t(u)][size_t(c)]);
      double& link = prof.Links.Ref(LinkKey{Part, std::min(cp, u), std::max(cp, u)});
      link = n * x + link;
      Pix16& l = prof.Stale.Ref(StaleKey{Part, u, cp});
      for (size_t c = 0; c < 16; c++) l[c] = double(h[size_t(u)][c]) * x + l[c];
    }
  }
}

}  // namespace polycart::awvm
