// PNG screenshots of the emulator's picture.
#include "emu.h"
#include "pngout.h"

namespace polycart::emu {

Status WritePng(const std::string& path, const Picture& picture) {
  // The encoder is told kWidth by kHeight whatever the buffer holds, so any other size, empty
  // included, is refused first.
  if (picture.size() != static_cast<size_t>(kWidth) * kHeight)
    return Errorf("picture has %zu pixels", picture.size());
  std::vector<uint8_t> rgb(picture.size() * 3);
  for (size_t i = 0; i < picture.size(); ++i) {
    // Red sits in bits 16-23: 0x123456 becomes the bytes 12, 34, 56 in hex, and bits 24-31 are
    // dropped.
    rgb[3 * i] = (picture[i] >> 16) & 0xFF;
    rgb[3 * i + 1] = (picture[i] >> 8) & 0xFF;
    rgb[3 * i + 2] = picture[i] & 0xFF;
  }
  return pngout::WriteRgb(path, rgb, kWidth, kHeight);
}

}  // namespace polycart::emu
