// Unpackers for the two DOS executable packers found on the demo's program:
// LZEXE 0.91 and Microsoft EXEPACK. Both expose the program's load image only;
// they do not rebuild a runnable executable.
#ifndef POLYCART_FETCH_UNPACK_H_
#define POLYCART_FETCH_UNPACK_H_

#include <cstdint>
#include <span>

#include "result/result.h"

namespace polycart::fetch {

/// The load image of an LZEXE 0.91 executable and the code segment its
/// loader header records for the unpacked program.
struct LZEXEImage {
  Bytes Image;
  int CodeSegment = 0;  ///< 16-bit unsigned, in paragraphs from the image start
};

/// Unpacks an LZEXE 0.91 executable (the whole file). Every read is
/// checked against the stream's bounds first.
Result<LZEXEImage> UnLZEXE91(std::span<const uint8_t> exe);

/// Unpacks an EXEPACK load image whose EXEPACK header lies at codeSegment
/// paragraphs from the image start. The result is exactly the unpacked size
/// the header gives.
Result<Bytes> UnEXEPACK(std::span<const uint8_t> image, int codeSegment);

}  // namespace polycart::fetch

#endif  // POLYCART_FETCH_UNPACK_H_
