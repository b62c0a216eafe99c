// Full-screen bitmaps: 320 x 200 game pictures reduced to the runtime's
// 160 x 96 frame page with one sub-palette per tile and dithering.
#ifndef POLYCART_NESCONVERT_BITMAP_H_
#define POLYCART_NESCONVERT_BITMAP_H_

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "awbase/awbase.h"
#include "result/result.h"

namespace polycart::nesconvert {

/// Size of a converted bitmap: 96 rows of 40 bytes, then 240 tile bytes.
inline constexpr int kPageBytes = 4080;

/// One colour a tile can show: pixel value I shows colour V.
struct OfferEntry {
  int I = 0;
  awbase::RGB V;
};

/// The colours a tile can show, per sub-palette 0..3.
using Offer = std::array<std::vector<OfferEntry>, 4>;

/// The most frequent colour of a sample of the bitmap's pixels; not ok for
/// an input shorter than 32000 bytes.
std::pair<int, bool> BitmapMainColour(std::span<const uint8_t> bitmap);

/// The offer of a static colour mapping: black at pixel value 0, then the
/// mean colour of each pixel value's game colours.
Offer DefaultOffer(const std::array<int, 16>& lut, const std::array<awbase::RGB, 16>& colours);

/// Converts a bitmap to the 4080-byte page form. Without an offer the
/// default offer of lut and colours is used.
Result<Bytes> ConvertBitmap(std::span<const uint8_t> bitmap, const std::optional<Offer>& offer,
                            const std::array<int, 16>& lut,
                            const std::array<awbase::RGB, 16>& colours);

/// Packs pixel values (96 rows of 160) and tile sub-palettes (at most 240)
/// into the page form.
Bytes PageBytes(const std::vector<std::array<int, 160>>& pixels, const std::vector<int>& tiles);

/// The colour index of source pixel (x, y) of a bitmap of at least 32000 bytes.
int BitmapPixel(std::span<const uint8_t> bitmap, int x, int y);

}  // namespace polycart::nesconvert

#endif  // POLYCART_NESCONVERT_BITMAP_H_
