/*
 * Encodes an RGB buffer through libpng into a temporary file and renames it over the target only
 * after a clean close, so a failure on the way leaves an older picture in place.
 */
#include "pngout.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "result/text.h"

namespace polycart::pngout {

Status WriteRgb(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h) {
  // The sign checks come first, so no negative size is converted; the cast makes the whole product
  // size_t, not int.
  if (w <= 0 || h <= 0 || rgb.size() != static_cast<size_t>(w) * h * 3)
    return Errorf("write %s: %zu bytes are not a %d x %d RGB picture", path.c_str(), rgb.size(), w,
                  h);
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return Errorf("open %s: %s", tmp.c_str(), std::strerror(errno));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so the branch also cleans up after the
  // png calls below. If png is null, info is too, and png_jmpbuf is not reached.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    std::fclose(f);
    std::remove(tmp.c_str());
    return Errorf("write %s: libpng failed", path.c_str());
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y)
    png_write_row(png, const_cast<png_bytep>(&rgb[static_cast<size_t>(y) * w * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only now, so a write error can first show here, before the
  // rename.
  if (std::fclose(f) != 0) {
    std::remove(tmp.c_str());
    return Errorf("close %s: %s", tmp.c_str(), std::strerror(errno));
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return Errorf("rename %s: %s", path.c_str(), std::strerror(errno));
  }
  return Ok();
}

}  // namespace polycart::pngout
