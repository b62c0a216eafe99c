// The static colour mapping of a part: one assignment of its 16 game colours
// to pixel values and sub-palettes for all of its palettes, without a profile.
#ifndef POLYCART_NESCONVERT_COLOURMAP_H_
#define POLYCART_NESCONVERT_COLOURMAP_H_

#include <array>
#include <optional>
#include <set>

#include "awbase/awbase.h"

namespace polycart::nesconvert {

/// The static mapping of one part.
struct PartColourMap {
  /// Per game colour: (sub-palette << 6) | pixel value; 0 for a dark colour.
  std::array<int, 16> Lut{};
  /// Per game colour: the second pixel value of an even mix (= Lut & 3 when
  /// the colour is solid).
  std::array<int, 16> Alt{};
  /// NES colour numbers per game palette, sub-palette and pixel value.
  std::array<std::array<std::array<int, 4>, 4>, 32> Nes{};
  /// Per game colour, its mean over the considered palettes.
  std::array<awbase::RGB, 16> Avg{};
  bool operator==(const PartColourMap&) const = default;
};

/// The usable NES colour nearest to the colour in weighted RGB distance
/// (blacks reported as 0x0F).
int nearestNes(const awbase::RGB& colour);

/// Maps the part's game colours onto the NES background palette. palettes:
/// the palette numbers the bytecode selects (empty: all); main: the game
/// colour to keep in every sub-palette, if any.
PartColourMap PartColours(const std::set<int>& palettes, std::optional<int> main,
                          const awbase::Palettes& pals);

}  // namespace polycart::nesconvert

#endif  // POLYCART_NESCONVERT_COLOURMAP_H_
