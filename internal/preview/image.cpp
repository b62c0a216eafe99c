/*
 * Draws the preview's pictures in memory and encodes them as PNG. Drawing goes through the RGB
 * form of Set, which drops pixels outside the image, so text and pictures may overlap an edge.
 * ContactSheet sizes the image from the number of pictures, and SheetCell gives each its place in
 * the grid. EncodePNG hands libpng a callback that appends to a byte vector.
 */
#include "preview/image.h"

#include <png.h>

#include <csetjmp>

#include "awbase/awbase.h"
#include "colourplan/colour.h"

namespace polycart::preview {

Image::Image(int w, int h, uint8_t grey)
    : W(w), H(h), RGB(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, grey) {}

void Image::Set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  if (x < 0 || y < 0 || x >= W || y >= H) return;
  uint8_t* p = &RGB[(static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)) * 3];
  p[0] = r;
  p[1] = g;
  p[2] = b;
}

void Image::Set(int x, int y, int nes) {
  const auto& c = colourplan::nesRGB[static_cast<size_t>(nes & 0x3F)];
  Set(x, y, c[0], c[1], c[2]);
}

void Image::Text(int x, int y, const std::string& s, int scale, uint8_t grey) {
  const auto& glyphs = awbase::Glyphs();
  for (size_t i = 0; i < s.size(); i++) {
    auto g = glyphs.find(static_cast<uint8_t>(s[i]));
    if (g == glyphs.end()) continue;
    // A character without a glyph still takes up its place, since the offset comes from i: at
    // scale 2 the third character starts 16 pixels right of x.
    int ox = x + static_cast<int>(i) * 4 * scale;
    for (int r = 0; r < 4; r++)
      for (int c = 0; c < 3; c++)
        if (g->second[static_cast<size_t>(r)][static_cast<size_t>(c)])
          for (int d = 0; d < scale * scale; d++)
            Set(ox + c * scale + d % scale, y + r * scale + d / scale, grey, grey, grey);
  }
}

Cell SheetCell(int i) {
  return {(i % kSheetColumns) * kCellW + 2, (i / kSheetColumns) * kCellH + 2};
}

Image ContactSheet(const std::vector<SheetPicture>& pictures) {
  int n = static_cast<int>(pictures.size());
  // Rounds up: 13 pictures need (13 + 11) / 12 = 2 rows. An empty sheet keeps one row for its
  // message.
  int rows = n == 0 ? 1 : (n + kSheetColumns - 1) / kSheetColumns;
  Image img(kSheetColumns * kCellW, rows * kCellH, 32);
  if (n == 0) img.Text(8, 8, "NO DISPLAYS", 4, 200);
  for (int i = 0; i < n; i++) {
    Cell c = SheetCell(i);
    const SheetPicture& p = pictures[static_cast<size_t>(i)];
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++)
        img.Set(c.X + x, c.Y + y, p.Picture[static_cast<size_t>(y * kWidth + x)]);
    img.Text(c.X, c.Y + kHeight + 3, p.Label, 2, 200);
  }
  return img;
}

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Given in place of a null pointer, for which libpng would use its own flush and treat the byte
// vector as a FILE.
void noFlush(png_structp) {}

}  // namespace

Result<Bytes> EncodePNG(const Image& img) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back here, so this branch covers the png calls below as
  // well as failed creation. info is tested first because it is null whenever png is, and
  // png_jmpbuf needs a png.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return Error("png: encoding failed");
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.W), static_cast<png_uint_32>(img.H), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img.H; ++y) {
    png_write_row(png, const_cast<png_bytep>(
                           &img.RGB[static_cast<size_t>(y) * static_cast<size_t>(img.W) * 3]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace polycart::preview
