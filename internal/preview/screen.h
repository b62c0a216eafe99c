// What the console shows: the model VM plays the game while the console's
// picture model follows its drawing over the converted ROM; every display
// gives the NES colours of the game window.
#ifndef POLYCART_PREVIEW_SCREEN_H_
#define POLYCART_PREVIEW_SCREEN_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "awvm/vm.h"
#include "nespicture/picture.h"
#include "result/result.h"

namespace polycart::preview {

inline constexpr int kWidth = 160;  ///< window pixels across
inline constexpr int kHeight = 96;  ///< window lines

/// The NES colour number (0-63) of every window pixel, lines top to bottom.
using NesPicture = std::array<uint8_t, kWidth * kHeight>;

/// One display as the picture model computed it.
using Display = nespicture::Shown;

/// The NES picture of a display.
NesPicture PictureOf(const Display& d);

/// The console's picture of one model VM: attach it before the VM loads its
/// first part; OnDisplay is called at every display.
class Screen {
 public:
  /// Fails when the ROM is too short to hold its directory bank.
  static Result<std::unique_ptr<Screen>> New(const Bytes& rom);
  void Attach(awvm::VM& vm) { vm.Draw = picture_.get(); }

  std::function<void(const Display&)> OnDisplay;

 private:
  explicit Screen(std::unique_ptr<nespicture::Picture> p);
  std::unique_ptr<nespicture::Picture> picture_;
};

}  // namespace polycart::preview

#endif  // POLYCART_PREVIEW_SCREEN_H_
