// PNG pictures for the developer tools.
#ifndef POLYCART_TOOLS_PNGOUT_H_
#define POLYCART_TOOLS_PNGOUT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "result/result.h"

namespace polycart::pngout {

/// Writes w x h pixels of 8-bit RGB (3 bytes a pixel, rows top to bottom)
/// as a PNG file, whole: a temporary file beside it is renamed over path.
Status WriteRgb(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h);

}  // namespace polycart::pngout

#endif  // POLYCART_TOOLS_PNGOUT_H_
