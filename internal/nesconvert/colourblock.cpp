/*
 * Builds the byte block that maps a part's game colours to pixel values, sub-palettes and NES
 * colours. Record 0 comes from the static mapping; with a profile, the planner adds a record for
 * each plan that differs from those already stored, and planned palettes get their own NES
 * colours. Everything is collected first and then appended in one fixed order, which has to match
 * the offsets in the header.
 */
#include "nesconvert/colourblock.h"

#include <algorithm>

#include "colourplan/colour.h"
#include "colourplan/planpart.h"

namespace polycart::nesconvert {

using awbase::RGB;

namespace {

using Record = std::array<uint8_t, kRecordSize>;

// The weights add up to 1, so a grey keeps its own value as brightness.
double luma(const RGB& x) { return 0.114 * x.B + (0.587 * x.G + 0.299 * x.R); }

Record defaultRecord(const PartColourMap& m) {
  Record r{};
  for (int c = 0; c < 16; c++) {
    r[kRecordDraw + c] = uint8_t(m.Lut[c]);
    r[kRecordAlt + c] = uint8_t(m.Alt[c]);
    // Multiplying by 0x55 copies the 2-bit sub-palette into all four fields: 2 becomes 0xAA, so no
    // switch leaves the home sub-palette.
    r[kRecordSwitch + c] = uint8_t((m.Lut[c] >> 6) * 0x55);
  }
  return r;
}

Record planRecord(const colourplan::Plan& p) {
  Record r{};
  for (int c = 0; c < 16; c++) {
    r[kRecordDraw + c] = uint8_t((p.Home[c] << 6) | p.Idx[c]);
    r[kRecordAlt + c] = uint8_t(p.Idx[c]);
    int sw = 0;
    // Each Nxt value must fit in two bits, or it would carry into the next field.
    for (int j = 0; j < 4; j++) sw += p.Nxt[j][c] << (2 * j);
    r[kRecordSwitch + c] = uint8_t(sw);
  }
  return r;
}

// The four text colours: the most used first, padded with the first.
std::array<int, 4> textColours(const std::map<int, int>& count, const std::vector<int>& order) {
  std::vector<int> t = order;
  auto n = [&](int c) {
    auto it = count.find(c);
    return it == count.end() ? 0 : it->second;
  };
  // The stable sort lets equally used colours keep the order they had in the input.
  std::stable_sort(t.begin(), t.end(), [&](int x, int y) { return n(x) > n(y); });
  if (t.size() > 4) t.resize(4);
  std::array<int, 4> out{};
  for (int i = 0; i < 4; i++) out[i] = t.empty() ? 0 : i < int(t.size()) ? t[i] : t[0];
  return out;
}

}  // namespace

ColourBlockOut ColourBlock(int part, awvm::Profile* profile, const std::map<int, int>& textColour,
                           const std::vector<int>& textOrder, const Logf& logf,
                           const std::set<int>& palettes, const awbase::Palettes& pals,
                           const PartColourMap& colours) {
  ColourBlockOut out;
  std::vector<Record> records = {defaultRecord(colours)};
  std::map<Record, int> lookup = {{records[0], 0}};
  // A copy, so palettes without a plan keep the static NES colours.
  auto nes = colours.Nes;

  if (profile) {
    std::vector<int> zero;
    for (int c = 0; c < 16; c++)
      if (luma(colours.Avg[c]) < 20) zero.push_back(c);
    out.Plans = colourplan::PlanPart(part, *profile, zero, palettes, pals);
    for (const auto& [q, plan] : out.Plans) {
      Record r = planRecord(plan);
      // The next free number is only a proposal: if an equal record exists, its number is kept and
      // the palette shares it.
      auto [it, added] = lookup.try_emplace(r, int(records.size()));
      if (added) records.push_back(r);
      out.Records[q] = it->second;
      nes[q] = colourplan::NesColours(pals[q], plan);
    }
    if (logf)
      logf(Sprintf("    colour plans: %d palettes seen, %d plans", int(out.Plans.size()),
                   int(records.size()) - 1));
  }

  std::array<int, 4> text = textColours(textColour, textOrder);
  Bytes& b = out.Block;
  b.reserve(kBlockRecords + kRecordSize * records.size());
  // Palettes without a plan hold 0 here and so use the default record.
  for (int p = 0; p < 32; p++) b.push_back(uint8_t(out.Records[p]));
  for (int p = 0; p < 32; p++)
    for (int s = 0; s < 4; s++)
      for (int v = 0; v < 4; v++) b.push_back(uint8_t(nes[p][s][v]));
  for (int t : text) b.push_back(uint8_t(t));
  for (int p = 0; p < 32; p++)
    for (int t : text) b.push_back(uint8_t(colourplan::BestNes(pals[p][t & 15])));
  for (const Record& r : records) b.insert(b.end(), r.begin(), r.end());
  return out;
}

}  // namespace polycart::nesconvert
