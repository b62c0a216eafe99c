// polycart preview: a conversion shown before it is played. Converts as the
// convert command does, then writes into one folder what the console will
// show and play: a contact sheet of displays per converted part (the
// console's picture model over the model VM's play), every converted bitmap
// as the console shows it, WAV renders of the converted sound effects, DPCM
// samples and music, and an index.html that shows them all.
#ifndef POLYCART_PREVIEW_PREVIEW_H_
#define POLYCART_PREVIEW_PREVIEW_H_

#include <string>
#include <utility>
#include <vector>

#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "nesconvert/report.h"
#include "nesruntime/nesruntime.h"
#include "result/result.h"
#include "result/text.h"

namespace polycart::preview {

/// Displays on a part's contact sheet at most.
inline constexpr int kSheetDisplays = 240;

struct Options {
  std::string DataDir;
  std::string OutDir;   ///< the folder to write, replaced as a whole
  std::string RomPath;  ///< also write the ROM here; empty for none
  nesconvert::Config Cfg;
  nesruntime::RuntimeBanks Runtime;
  Logf Log;
  nesconvert::Progress Progress;
  int SheetDisplays = kSheetDisplays;
};

/// One part's contact sheet.
struct Sheet {
  int Part = 0;
  std::string File;
  int Seen = 0;  ///< displays the runs showed of the part
  /// The displays on it in cell order: run letter and display number in
  /// that run.
  std::vector<std::pair<char, int>> Cells;
};

/// What the preview wrote (file names inside the folder).
struct Written {
  nesconvert::Report Rep;
  std::vector<Sheet> Sheets;
  std::vector<std::string> Bitmaps, Sounds, Samples, Music;
};

/// Converts and writes the folder. Conversion errors are returned as the
/// convert command gets them; on any failure nothing is left in place of
/// the folder (an earlier one stays as it was) and no temporary folder
/// remains. An existing folder is replaced only when it is empty or an
/// earlier preview.
Result<Written> Preview(const Options& opt);

}  // namespace polycart::preview

#endif  // POLYCART_PREVIEW_PREVIEW_H_
