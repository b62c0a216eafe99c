// The six 8 KB banks of the 6502 runtime that every ROM carries: the set
// built into the program, or one rebuilt into a directory by buildruntime.
#ifndef POLYCART_NESRUNTIME_NESRUNTIME_H_
#define POLYCART_NESRUNTIME_NESRUNTIME_H_

#include <array>
#include <string>

#include "result/result.h"

namespace polycart::nesruntime {

/// Size of every runtime bank file.
inline constexpr size_t kBankSize = 8192;

/// The runtime banks, as the converter places them into the ROM.
struct RuntimeBanks {
  Bytes Util;                   ///< util.bin: first half of the linked runtime, mapped at $8000
  Bytes Fixed;                  ///< fixed.bin: second half, the last ROM bank ($E000-$FFFF)
  std::array<Bytes, 4> Upload;  ///< upload0.bin to upload3.bin
};

/// The banks built into the program. Fails, naming the first missing
/// bank, when the program was built while runtime/ was incomplete.
Result<RuntimeBanks> Embedded();

/// Reads dir/util.bin, dir/fixed.bin and dir/upload0.bin..upload3.bin in
/// that order; the first read error is returned unchanged. A file that is
/// not 8192 bytes long is refused.
Result<RuntimeBanks> Load(const std::string& dir);

/// A short name for a bank set: the first 12 hexadecimal digits of the
/// SHA-256 of the six banks in file order (util, fixed, upload0-3). Two sets
/// with the same identity put the same runtime into a ROM.
std::string Identity(const RuntimeBanks& banks);

}  // namespace polycart::nesruntime

#endif  // POLYCART_NESRUNTIME_NESRUNTIME_H_
