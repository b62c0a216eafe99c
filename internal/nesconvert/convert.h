// The conversion driver: game data directory in, ROM file out. Chooses the
// parts, runs the colour profiler, packs every part's code, shapes, colours
// and bitmaps, then the music, sound, string, start and DPCM tables, and
// writes the image.
#ifndef POLYCART_NESCONVERT_CONVERT_H_
#define POLYCART_NESCONVERT_CONVERT_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "awbase/awbase.h"
#include "awvm/profile.h"
#include "nesconvert/config.h"
#include "nesconvert/report.h"
#include "nesruntime/nesruntime.h"
#include "result/result.h"
#include "result/text.h"

namespace polycart::nesconvert {

/// A short status text for a terminal (what the conversion is doing now),
/// each one replacing the one before. Not part of the log.
using Progress = std::function<void(const std::string& status)>;

/// Converts the game data in dataDir into a ROM written to outPath. Log
/// lines go to logf; progress, when given, gets status texts while the
/// long steps run. Nothing is written on failure.
Result<Report> Convert(const std::string& dataDir, const std::string& outPath, const Config& cfg,
                       const Logf& logf, const nesruntime::RuntimeBanks& runtime,
                       const Progress& progress = nullptr);

/// A bitmap as the conversion placed it.
struct PlacedBitmap {
  int Part = 0;  ///< part number whose bitmap list names it
  int Res = 0;   ///< bitmap resource number
  int Bank = 0;  ///< bank of the converted bitmap
  int Pal = -1;  ///< game palette it was converted for; -1 for the static mapping
};

/// A conversion kept in memory.
struct Converted {
  Report Rep;
  Bytes Rom;                          ///< the whole ROM file
  std::vector<PlacedBitmap> Bitmaps;  ///< in the order the bitmap lists name them
};

/// Converts as Convert does but writes no file: the ROM stays in memory.
/// Logs the same lines, the bank summary included.
Result<Converted> ConvertInMemory(const std::string& dataDir, const Config& cfg, const Logf& logf,
                                  const nesruntime::RuntimeBanks& runtime,
                                  const Progress& progress = nullptr);

/// The part table's entries by ascending part number.
std::vector<awbase::PartRes> sortedPartRes(const std::map<int, awbase::PartRes>& parts);

/// The resources a scan found, ascending.
std::vector<int> sortedScanResources(const awbase::ScanOut& scan);

/// The colour a part shows most, for its static colour mapping: the colour
/// it fills pages with most often (the first met on equal counts), or, when
/// it fills none, the main colour of its first non-empty bitmap; none when
/// it has neither. A failed bitmap load is returned.
Result<std::optional<int>> PartMainColour(awbase::Data& data, const awbase::ScanOut& scan);

/// The game palette a part's bitmap is converted for, given the palette
/// wanted when the part first loaded it. That is the palette it keeps,
/// unless every colour of it is black: a bitmap loaded during a fade (the
/// intro's logos are) would convert to nothing but the backdrop. It then
/// takes the palette that was shown longest over pixels drawn under the
/// black one in this part (the profile's stale pixel-seconds, first such
/// palette on equal time), if there is one that is not all black.
int ShownBitmapPalette(const awvm::Profile& profile, int part, int wanted,
                       const awbase::Palettes& palettes);

}  // namespace polycart::nesconvert

#endif  // POLYCART_NESCONVERT_CONVERT_H_
