// The cartridge image under construction: numbered 8 KB PRG banks, blocks
// placed into fresh banks with de-duplication by key, the NES 2.0 header for
// the MMC5 and the final assembly of the file.
#ifndef POLYCART_NESCONVERT_ROM_H_
#define POLYCART_NESCONVERT_ROM_H_

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "result/result.h"

namespace polycart::nesconvert {

/// Size of one PRG bank and of every runtime bank.
inline constexpr int kBankSize = 8192;
/// Bank numbers of the fixed plan: util.bin, upload0-3.bin, the directory.
inline constexpr int kUtilBank = 0;
inline constexpr int kUploadBank = 1;
inline constexpr int kDirBank = 5;
/// The first bank handed out for data.
inline constexpr int kFirstDataBank = 6;
/// The MMC5 maps at most 1024 KB of PRG ROM.
inline constexpr int kMaxBanks = 128;
/// Size of the NES 2.0 header in front of the banks.
inline constexpr int kHeaderSize = 16;

/// The image under construction.
struct Rom {
  /// Bank number -> its 8192 bytes.
  std::map<int, Bytes> banks;
  /// The next free bank number; every bank maker of the converter takes
  /// its numbers from here.
  int nextBank = kFirstDataBank;
  /// Placement key -> first bank of the block placed under it.
  std::map<std::string, int> placed;

  /// Places a block in fresh consecutive banks (one bank for an empty
  /// block), the rest of the last bank 0xFF, and returns its first bank. A
  /// key placed before returns that block's bank; the bytes are then not
  /// looked at.
  int Place(const std::string& key, std::span<const uint8_t> bytes);
};

/// The 16-byte NES 2.0 header for an MMC5 cartridge of n 8 KB PRG banks,
/// 32 KB of PRG-RAM and 8 KB of CHR-RAM. Fails when n / 2 exceeds 255.
Result<Bytes> NesHeader(int n);

/// A bank of colour blocks, filled first-fit by the converter and stored in
/// the image only at assembly.
struct palBank {
  int num = 0;   ///< bank number
  int used = 0;  ///< bytes used from the start
  Bytes buf;     ///< 8192 bytes, 0xFF where unused
};

/// The six runtime banks as the image takes them, each 8192 bytes.
struct RuntimeImage {
  std::span<const uint8_t> Util;
  std::span<const uint8_t> Fixed;
  std::array<std::span<const uint8_t>, 4> Upload;
};

/// An assembled file and its bank counts.
struct Image {
  Bytes file;     ///< header and every bank
  int used = 0;   ///< data banks and the fixed bank, plus banks 0-5
  int total = 0;  ///< banks in the file: 32, 64 or 128
};

/// Stores the palette banks, the directory bank and the runtime banks in the
/// image and lays out the whole file: header, banks 0 to T-1 (0xFF for a bank
/// never made), fixed.bin last. Fails when more than 128 banks would be
/// needed or a runtime bank is not 8192 bytes long.
Result<Image> AssembleImage(Rom& rom, std::span<const uint8_t> directory,
                            const std::vector<palBank>& palBanks, const RuntimeImage& runtime);

}  // namespace polycart::nesconvert

#endif  // POLYCART_NESCONVERT_ROM_H_
