// The preview's pictures: RGB images, contact sheets of displays with their
// labels, converted bitmaps as the console shows them, and PNG encoding.
#ifndef POLYCART_PREVIEW_IMAGE_H_
#define POLYCART_PREVIEW_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "preview/screen.h"
#include "result/result.h"

namespace polycart::preview {

/// An 8-bit RGB picture, rows top to bottom.
struct Image {
  int W = 0, H = 0;
  std::vector<uint8_t> RGB;  ///< 3 bytes a pixel

  Image(int w, int h, uint8_t grey);
  void Set(int x, int y, int nes);  ///< an NES colour number
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b);
  /// Text in the built-in 3 x 4 font at a scale, upper-case letters, digits
  /// and signs; other characters are left blank.
  void Text(int x, int y, const std::string& s, int scale, uint8_t grey);
};

/// Contact sheet layout: pictures per row, and the cell each takes (the
/// picture at its top left, the label under it).
inline constexpr int kSheetColumns = 12;
inline constexpr int kCellW = kWidth + 4;
inline constexpr int kCellH = kHeight + 14;
struct Cell {
  int X = 0, Y = 0;  ///< top left of the picture
};
Cell SheetCell(int i);

/// One labelled picture of a sheet.
struct SheetPicture {
  std::string Label;
  NesPicture Picture;
};

/// The sheet of the pictures in order, each with its label under it.
Image ContactSheet(const std::vector<SheetPicture>& pictures);

/// A converted bitmap (the runtime's 4080-byte form: two bit planes a line,
/// then the tile sub-palettes) as the console shows it, at twice its size:
/// nes(s, v) is the NES colour of pixel value v in sub-palette s.
template <typename NesOf>
Image BitmapPicture(const Bytes& page, NesOf nes) {
  Image img(2 * kWidth, 2 * kHeight, 0);
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      size_t at = static_cast<size_t>(40 * y + x / 8);
      int bit = 7 - x % 8;
      int v = ((page[at] >> bit) & 1) | (((page[at + 20] >> bit) & 1) << 1);
      int s = page[static_cast<size_t>(3840 + (y / 8) * 20 + x / 8)] >> 6;
      int c = v == 0 ? 0x0F : nes(s, v);  // pixel value 0 shows the backdrop
      for (int d = 0; d < 4; d++) img.Set(2 * x + d % 2, 2 * y + d / 2, c);
    }
  }
  return img;
}

/// The picture as a PNG file's bytes.
Result<Bytes> EncodePNG(const Image& img);

}  // namespace polycart::preview

#endif  // POLYCART_PREVIEW_IMAGE_H_
