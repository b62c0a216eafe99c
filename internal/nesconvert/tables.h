// The state of one conversion, shared by its two halves: the packing of the
// parts (convert.cpp) and the music, sound, string, start and DPCM tables
// that follow them (tables.cpp).
#ifndef POLYCART_NESCONVERT_TABLES_H_
#define POLYCART_NESCONVERT_TABLES_H_

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "awbase/awbase.h"
#include "awvm/profile.h"
#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "nesconvert/directory.h"
#include "nesconvert/report.h"
#include "nesconvert/rom.h"
#include "nesruntime/nesruntime.h"
#include "result/result.h"
#include "result/text.h"

namespace polycart::nesconvert {

/// An included part.
struct pres {
  int pid = 0;
  awbase::PartRes res;
};

/// Everything one conversion builds, in the order it is made.
struct conversion {
  const Config* cfg = nullptr;
  Logf logf;
  Progress progress;
  std::unique_ptr<awbase::Data> data;
  std::vector<pres> parts;                 ///< included parts, ascending
  std::map<int, awbase::PartRes> partMap;  ///< the same parts by number
  int firstPart = 0;
  Rom rom;
  Directory dir;
  std::vector<palBank> palBanks;  ///< in creation order
  Report report;
  std::optional<awvm::Profile> profile;
  int dpcmBanks = 0;                  ///< DPCM banks made
  std::vector<PlacedBitmap> bitmaps;  ///< every bitmap list entry, in order
  Bytes image;                        ///< the assembled file, once made

  void log(const std::string& line) const {
    if (logf) logf(line);
  }
  void status(const std::string& text) const {
    if (progress) progress(text);
  }
  /// True when num is a directory entry of the given type.
  bool isType(int num, int type) const;
};

/// The sets the included parts' bytecode names.
struct usedSets {
  std::set<int> modules, sounds, strings;
};

/// Scans every included part again and gathers what its bytecode plays,
/// shows and writes.
Result<usedSets> gatherSets(conversion& c);

/// The music table: converts and places every module, appends the table.
Status writeMusic(conversion& c, const std::set<int>& modules);

/// The effect scripts and the sound table.
Status writeSounds(conversion& c, const std::set<int>& sounds);

/// The string texts and their index.
Status writeStrings(conversion& c, const std::set<int>& used);

/// The initial variable table.
Status writeInitialVars(conversion& c);

/// The DPCM samples (when enabled) and the DPCM table.
Status writeDPCM(conversion& c, const std::set<int>& sounds);

/// Magic, first part, defaults of the skip settings; then the skip table.
Status writeHeaderAndSkips(conversion& c);

/// Assembles the image into c.image and writes the file (none without
/// outPath); fills the report's bank counts.
Status writeImage(conversion& c, const std::string* outPath,
                  const nesruntime::RuntimeBanks& runtime);

/// A string's text as the runtime prints it: ASCII characters as they are,
/// any other character (or a byte that starts no valid UTF-8 sequence) as
/// "?", then a 0x00 terminator.
Bytes asciiText(const std::string& text);

/// The skip map: skip_intro, then every skip_parts entry over it.
std::map<int, int> skipMap(const Config& cfg);

}  // namespace polycart::nesconvert

#endif  // POLYCART_NESCONVERT_TABLES_H_
