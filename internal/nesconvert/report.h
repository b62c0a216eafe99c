// The conversion report: what was packed per part and how many banks the ROM
// uses, and its JSON text in a fixed layout (same conversion, same bytes).
#ifndef POLYCART_NESCONVERT_REPORT_H_
#define POLYCART_NESCONVERT_REPORT_H_

#include <array>
#include <string>
#include <vector>

#include "result/result.h"

namespace polycart::nesconvert {

/// What was packed for one part.
struct PartReport {
  int Pid = 0;                    ///< part number
  int ColourPlans = 0;            ///< distinct plan records its palettes use
  int Bytecode = 0;               ///< bytecode length in bytes
  int Polygons = 0;               ///< polygon data length in bytes
  int Polygons2 = 0;              ///< second polygon data length, 0 for none
  int Bitmaps = 0;                ///< entries in the part's bitmap list
  int SoundsIgnored = 0;          ///< sound instructions the scan reached
  int MusicIgnored = 0;           ///< music instructions the scan reached
  std::vector<int> UnreadableAt;  ///< first (at most four) undecodable offsets
  std::array<int, 16> Lut{};      ///< the part's colour lookup table
};

/// The outcome of one conversion.
struct Report {
  std::vector<PartReport> Parts;  ///< in packing order (ascending part)
  int BanksUsed = 0;              ///< banks used, the fixed bank included
  int RomKB = 0;                  ///< PRG ROM size in KB
  int DataBanks = 0;              ///< banks made by the conversion
  int DPCMSamples = 0;            ///< placed DPCM samples
  int DPCMBanks = 0;              ///< DPCM banks
};

/// The report as JSON text, ASCII, without a final line feed.
Bytes JSON(const Report& r);

/// Appends a list of integers: "[]" when empty, else one value per line
/// indented by indent + 1 blanks and the closing bracket by indent.
void writeIntList(std::string& out, const std::vector<int>& list, int indent);

}  // namespace polycart::nesconvert

#endif  // POLYCART_NESCONVERT_REPORT_H_
