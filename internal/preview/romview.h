// Reading a converted ROM the way the runtime does: its banks, the
// directory bank's part records, bitmap lists, colour blocks and sound,
// music and DPCM tables.
#ifndef POLYCART_PREVIEW_ROMVIEW_H_
#define POLYCART_PREVIEW_ROMVIEW_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "result/result.h"
#include "sfx/sfx.h"

namespace polycart::preview {

/// One converted part's directory record.
struct PartRecord {
  int Part = 0;  ///< part number
  int CodeBank = 0, PolyBank = 0, Poly2Bank = 0, PalBank = 0;
  int ColAddr = 0, BmpAddr = 0;
};

/// A bitmap list entry.
struct BitmapEntry {
  int Res = 0;
  int Bank = 0;
};

/// A sound table entry: a tone record or an effect script.
struct SoundEntry {
  int Res = 0;
  bool Script = false;
  sfx::ToneRecord Tone{};  ///< when not a script
  uint8_t Mode = 0;        ///< when a script
  Bytes ScriptBytes;       ///< when a script, its end byte included
};

/// A music table entry.
struct MusicEntry {
  int Res = 0;
  int Bank = 0;
};

/// A DPCM table entry.
struct DPCMEntry {
  int Res = 0, Bank = 0, Addr64 = 0, Len16 = 0, Flags = 0, Rate = 0;
};

/// A view of a ROM file's bytes; reads outside the file give zero bytes.
class RomView {
 public:
  explicit RomView(std::span<const uint8_t> file) : file_(file) {}

  /// Banks in the file.
  int Banks() const;
  /// Byte offset inside bank b.
  uint8_t At(int bank, int offset) const;
  /// n bytes from bank b at offset, running on into the next bank.
  Bytes Block(int bank, int offset, int n) const;
  /// The directory bank at CPU address addr (0xA000 + offset).
  uint8_t Dir(int addr) const;
  int Dir16(int addr) const { return Dir(addr) | (Dir(addr + 1) << 8); }

  /// The records of the converted parts, ascending.
  std::vector<PartRecord> Parts() const;
  std::vector<BitmapEntry> Bitmaps(const PartRecord& p) const;
  /// The NES colour number of pixel value v in sub-palette s under game
  /// palette pal, from the part's colour block.
  int BlockNes(const PartRecord& p, int pal, int s, int v) const;
  std::vector<SoundEntry> Sounds() const;
  std::vector<MusicEntry> Music() const;
  std::vector<DPCMEntry> DPCM() const;

 private:
  std::span<const uint8_t> file_;
};

}  // namespace polycart::preview

#endif  // POLYCART_PREVIEW_ROMVIEW_H_
