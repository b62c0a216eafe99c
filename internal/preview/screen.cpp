/*
 * Passes each display from the picture model on to OnDisplay, and flattens a display into rows of
 * NES colour numbers.
 */
#include "preview/screen.h"

namespace polycart::preview {

NesPicture PictureOf(const Display& d) {
  NesPicture out{};
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      out[static_cast<size_t>(y * kWidth + x)] = static_cast<uint8_t>(d.Nes(x, y) & 0x3F);
  return out;
}

Result<std::unique_ptr<Screen>> Screen::New(const Bytes& rom) {
  auto p = nespicture::Picture::New(rom);
  if (!p.ok()) return p.error();
  return std::unique_ptr<Screen>(new Screen(std::move(*p)));
}

Screen::Screen(std::unique_ptr<nespicture::Picture> p) : picture_(std::move(p)) {
  // The callback holds this object's address, so New creates the Screen on the heap.
  picture_->OnShown = [this](const nespicture::Shown& s) {
    if (OnDisplay) OnDisplay(s);
  };
}

}  // namespace polycart::preview
