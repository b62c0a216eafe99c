// The directory bank (bank 5): the one bank the runtime reads first. A fixed
// area (magic, first part, table addresses, part records, skip table) and a
// table area that the converter fills from offset 272 on.
#ifndef POLYCART_NESCONVERT_DIRECTORY_H_
#define POLYCART_NESCONVERT_DIRECTORY_H_

#include <cstdint>
#include <span>

#include "nesconvert/rom.h"
#include "result/result.h"

namespace polycart::nesconvert {

/// CPU address of byte 0 of a bank mapped in the $A000 window.
inline constexpr int kWindowBase = 0xA000;

/// Offsets of the fixed area.
namespace dir {
inline constexpr int kMagic = 0;           ///< "PLCT"
inline constexpr int kFirstPart = 4;       ///< first part - 16000
inline constexpr int kVarCount = 5;        ///< initial variables, low 8 bits
inline constexpr int kVarTable = 6;        ///< address of the initial variables
inline constexpr int kStringCount = 8;     ///< strings in the index (16 bits)
inline constexpr int kStringIndex = 10;    ///< address of the string index
inline constexpr int kMusicTable = 12;     ///< address of the music table
inline constexpr int kFirstSkipFrom = 14;  ///< source of the first skip, 0xFF none
inline constexpr int kFirstSkipTo = 15;    ///< its target, 0xFF none
inline constexpr int kPartRecords = 16;    ///< 16 records of 8 bytes
inline constexpr int kPartRecordSize = 8;
inline constexpr int kSoundTable = 144;  ///< address of the sound table
inline constexpr int kSkipTable = 146;   ///< 16 skip targets, 0xFF none
inline constexpr int kDPCMTable = 162;   ///< address of the DPCM table
inline constexpr int kTableArea = 272;   ///< where appended tables start
/// A colour block goes into the directory bank only if it ends by here.
inline constexpr int kColourBlockLimit = 4692;
}  // namespace dir

/// Byte offsets inside a part record.
namespace partrec {
inline constexpr int kCodeBank = 0;
inline constexpr int kPolyBank = 1;
inline constexpr int kPoly2Bank = 2;
inline constexpr int kColourBank = 3;  ///< 0 marks an absent part
inline constexpr int kColourAddr = 4;  ///< 16 bits
inline constexpr int kBitmapList = 6;  ///< 16 bits
}  // namespace partrec

/// One part's record: where its code, shapes, colours and bitmaps are.
struct PartRecord {
  int CodeBank = 0;
  int PolyBank = 0;
  int Poly2Bank = 0;  ///< 0 when the part has no second shape resource
  int PalBank = 0;    ///< 5 (the directory) or a palette bank
  int ColAddr = 0;    ///< CPU address of the colour block in PalBank
  int BmpAddr = 0;    ///< CPU address of the bitmap list in the directory
};

/// The directory bank under construction and its fill position.
class Directory {
 public:
  Directory() : bank_(kBankSize, 0) {}

  /// Appends a table or script at the fill position and returns its CPU
  /// address; fails with "directory bank is full (too many strings?)" when
  /// it would pass the end of the bank.
  Result<int> Append(std::span<const uint8_t> table);

  /// The CPU address the next appended table gets.
  int Here() const { return kWindowBase + fill_; }
  /// The fill position: offset of the next appended table.
  int fill() const { return fill_; }
  void setFill(int f) { fill_ = f; }

  /// Copies a colour block to the fill position when it ends at or before
  /// the colour-block limit; returns its CPU address, or 0 when it does not
  /// go here.
  int TryColourBlock(std::span<const uint8_t> block);

  /// Writes the 8-byte record of part index i (part - 16000, 0..15).
  void SetPartRecord(int i, const PartRecord& r);

  void Put8(int off, int v) { bank_[static_cast<size_t>(off)] = static_cast<uint8_t>(v); }
  /// A 16-bit value, little-endian.
  void Put16(int off, int v) {
    Put8(off, v & 0xFF);
    Put8(off + 1, (v >> 8) & 0xFF);
  }
  int Get8(int off) const { return bank_[static_cast<size_t>(off)]; }

  const Bytes& bytes() const { return bank_; }

 private:
  Bytes bank_;
  int fill_ = dir::kTableArea;
};

}  // namespace polycart::nesconvert

#endif  // POLYCART_NESCONVERT_DIRECTORY_H_
