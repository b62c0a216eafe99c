// PNG screenshots of the emulator's picture, through libpng.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "emu.h"

namespace polycart::emu {

Status WritePng(const std::string& path, const Picture& picture) {
  if (picture.size() != static_cast<size_t>(kWidth) * kHeight) return Errorf("picture has %zu pixels", picture.size());
  std::vector<uint8_t> rgb(picture.size() * 3);
  for (size_t i = 0; i < picture.size(); ++i) {
    rgb[3 * i] = (picture[i] >> 16) & 0xFF;
    rgb[3 * i + 1] = (picture[i] >> 8) & 0xFF;
    rgb[3 * i + 2] = picture[i] & 0xFF;
  }
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return Errorf("open %s: %s", tmp.c_str(), std::strerror(errno));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    std::fclose(f);
    std::remove(tmp.c_str());
    return Errorf("write %s: libpng failed", path.c_str());
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) png_write_row(png, &rgb[static_cast<size_t>(y) * kWidth * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) return Errorf("close %s: %s", tmp.c_str(), std::strerror(errno));
  if (std::rename(tmp.c_str(), path.c_str()) != 0) return Errorf("rename %s: %s", path.c_str(), std::strerror(errno));
  return Ok();
}

}  // namespace polycart::emu
