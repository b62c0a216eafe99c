// The colour profile: what the VMs showed of every palette of every part,
// weighed by seconds on screen. Filled by VM::record and recordStaticPage,
// read (and extended) by the colour planner.
#ifndef POLYCART_AWVM_PROFILE_H_
#define POLYCART_AWVM_PROFILE_H_

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "ordmap/ordmap.h"

namespace polycart::awvm {

/// Page geometry of the VM: 160 x 96 colour bytes, 20 x 12 tiles of 8 x 8.
inline constexpr int kPageW = 160;
inline constexpr int kPageH = 96;
inline constexpr int kPageSize = kPageW * kPageH;  // 15360

/// A part and a palette number 0-31.
struct PartPal {
  int Part = 0;
  int Pal = 0;
  auto operator<=>(const PartPal&) const = default;
};

/// A part and two different palettes, A < B.
struct LinkKey {
  int Part = 0;
  int A = 0;
  int B = 0;
  auto operator<=>(const LinkKey&) const = default;
};

/// A part, the palette a pixel was drawn under, the palette shown with it.
struct StaleKey {
  int Part = 0;
  int Under = 0;
  int Shown = 0;
  auto operator<=>(const StaleKey&) const = default;
};

/// A part and a full-screen bitmap resource number.
struct BMKey {
  int Part = 0;
  int Res = 0;
  auto operator<=>(const BMKey&) const = default;
};

}  // namespace polycart::awvm

template <>
struct std::hash<polycart::awvm::PartPal> {
  size_t operator()(const polycart::awvm::PartPal& k) const noexcept {
    return polycart::ordmap::HashCombine(std::hash<int>()(k.Part), std::hash<int>()(k.Pal));
  }
};

template <>
struct std::hash<polycart::awvm::LinkKey> {
  size_t operator()(const polycart::awvm::LinkKey& k) const noexcept {
    size_t h = polycart::ordmap::HashCombine(std::hash<int>()(k.Part), std::hash<int>()(k.A));
    return polycart::ordmap::HashCombine(h, std::hash<int>()(k.B));
  }
};

template <>
struct std::hash<polycart::awvm::StaleKey> {
  size_t operator()(const polycart::awvm::StaleKey& k) const noexcept {
    size_t h = polycart::ordmap::HashCombine(std::hash<int>()(k.Part), std::hash<int>()(k.Under));
    return polycart::ordmap::HashCombine(h, std::hash<int>()(k.Shown));
  }
};

template <>
struct std::hash<polycart::awvm::BMKey> {
  size_t operator()(const polycart::awvm::BMKey& k) const noexcept {
    return polycart::ordmap::HashCombine(std::hash<int>()(k.Part), std::hash<int>()(k.Res));
  }
};

namespace polycart::awvm {

/// What was seen of one palette in one part.
struct Stats {
  std::array<double, 16> Pix{};         ///< per colour index: pixel-seconds
  ordmap::Map<uint16_t, double> Tiles;  ///< tile colour-set mask -> tile-seconds
  double Seconds = 0;                   ///< seconds shown
  int Frames = 0;                       ///< frames recorded
};

/// Per colour index: pixel-seconds of stale pixels.
using Pix16 = std::array<double, 16>;

/// The profile of one conversion, shared by every VM of the profiling run.
struct Profile {
  /// (part, palette) -> its statistics; the records are shared by reference
  /// and updated in place. Get of a missing key gives nullptr.
  ordmap::Map<PartPal, std::shared_ptr<Stats>> Pals;
  /// Pixel-seconds of pixels drawn under one palette of the pair while the
  /// other was shown.
  ordmap::Map<LinkKey, double> Links;
  /// Per colour: pixel-seconds of pixels drawn under Under while Shown was
  /// shown.
  ordmap::Map<StaleKey, Pix16> Stale;
  /// Each full-screen bitmap a part loads -> the palette wanted at its first
  /// load.
  ordmap::Map<BMKey, int> Bitmaps;
  /// Part numbers in the order any VM first loaded them.
  std::vector<int> PartsSeen;
  /// Part number -> seconds of play recorded.
  ordmap::Map<int, double> Seconds;

  /// The statistics of (part, pal), created empty (and appended to the
  /// order) when absent.
  Stats& PalStats(int part, int pal);
};

/// Records one page of kPageSize colour bytes as seen under (part, palette)
/// for weight seconds: seconds, frames, pixels and tiles of the palette's
/// Stats; not the per-part Seconds, links or stale pixels.
void recordStaticPage(Profile& profile, int part, int palette, std::span<const uint8_t> page,
                      double weight);

}  // namespace polycart::awvm

#endif  // POLYCART_AWVM_PROFILE_H_
