// The colour block of a part: what the runtime reads to turn game colours
// into pixel values, sub-palettes and NES colour numbers.
#ifndef POLYCART_NESCONVERT_COLOURBLOCK_H_
#define POLYCART_NESCONVERT_COLOURBLOCK_H_

#include <array>
#include <map>
#include <set>
#include <vector>

#include "awbase/awbase.h"
#include "awvm/profile.h"
#include "colourplan/solver.h"
#include "nesconvert/colourmap.h"
#include "result/result.h"
#include "result/text.h"

namespace polycart::nesconvert {

/// Byte offsets of the colour block's parts, in the block's order.
inline constexpr int kBlockRecordOf = 0;  ///< record number of each game palette (32)
inline constexpr int kBlockNes = 32;      ///< NES colours: palette p at +16p, sub-palette s at +4s
inline constexpr int kBlockTextColours = 544;  ///< the four text colours (game colours)
inline constexpr int kBlockTextNes = 548;      ///< their NES colours: palette p at +4p
inline constexpr int kBlockRecords = 676;      ///< first plan record
inline constexpr int kRecordSize = 48;
static_assert(kBlockNes == kBlockRecordOf + 32 && kBlockTextColours == kBlockNes + 32 * 16 &&
              kBlockTextNes == kBlockTextColours + 4 && kBlockRecords == kBlockTextNes + 32 * 4);

/// Byte offsets inside a plan record: 16 bytes each, by game colour.
inline constexpr int kRecordDraw = 0;     ///< (sub-palette << 6) | pixel value
inline constexpr int kRecordAlt = 16;     ///< second pixel value
inline constexpr int kRecordSwitch = 32;  ///< sub-palette switches, 2 bits per sub-palette
static_assert(kRecordSwitch + 16 == kRecordSize);

/// What ColourBlock produces for one part.
struct ColourBlockOut {
  Bytes Block;                            ///< the block's bytes
  std::map<int, colourplan::Plan> Plans;  ///< palette -> plan (empty without a profile)
  std::array<int, 32> Records{};          ///< plan record used by each game palette
};

/// Builds the part's colour block: the default record from the static
/// mapping and, with a profile, one planned record per distinct plan.
/// The profile gains statistics for palettes it never saw. logf may be empty.
ColourBlockOut ColourBlock(int part, awvm::Profile* profile, const std::map<int, int>& textColour,
                           const std::vector<int>& textOrder, const Logf& logf,
                           const std::set<int>& palettes, const awbase::Palettes& pals,
                           const PartColourMap& colours);

}  // namespace polycart::nesconvert

#endif  // POLYCART_NESCONVERT_COLOURBLOCK_H_
