// The runtime builder: generates the 6502 runtime's include files and
// upload banks for one window row, then assembles and links the runtime
// with ca65/ld65 into the six 8 KB bank files.
#ifndef POLYCART_BUILDRUNTIME_BUILDRUNTIME_H_
#define POLYCART_BUILDRUNTIME_BUILDRUNTIME_H_

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "result/result.h"
#include "result/text.h"

namespace polycart::buildruntime {

/// The window row used when none is given.
inline constexpr int kDefaultWindowRow = 8;

/// Layout values derived from the window row (the tile row where the
/// 20 x 12 tile game window starts on screen).
struct Layout {
  int winRow = 0;          ///< WIN_ROW: tile row of the window's top line
  int winCol = 6;          ///< WIN_COL: tile column of the window's left edge
  int irqLine = 0;         ///< IRQ_LINE: first scan line below the window
  int upRows = 0;          ///< UP_ROWS
  int upChunks = 0;        ///< UP_CHUNKS
  int upBudget = 0;        ///< UP_BUDGET: upload units per frame
  int uploadOrg = 0xA000;  ///< UPLOAD_ORG: where an upload bank is mapped
};

/// The layout values of window row `row` (2..14; not checked here).
Layout layoutFor(int row);

/// The text of window.inc for a layout.
std::string windowInc(const Layout& l);

/// How long ca65 or ld65 may run before it is stopped: the runtime takes a
/// few seconds to assemble, so only a hung tool reaches this.
inline constexpr std::chrono::milliseconds kToolTimeLimit{120000};

/// Regenerates root/src/gen and the upload banks for window row `row`
/// (0 means 8), then assembles every .s file of root/src with ca65 into
/// root/src/gen/NAME.o, links them with ld65 (label file and map in
/// root/runtime) and splits the 16 KB image into root/runtime/util.bin and
/// fixed.bin. An empty root means ".". Progress goes to logf, ending with
/// the free bytes of each bank. Each tool gets toolLimit.
Status Run(const std::string& root, int row, const Logf& logf,
           std::chrono::milliseconds toolLimit = kToolTimeLimit);

/// Runs program with args (standard output and error shared with this
/// process) and waits, at most limit: then the program is killed. A start
/// failure, a non-zero exit or the time limit is returned as
/// "label: reason".
Status run(const std::string& label, const std::string& program,
           const std::vector<std::string>& args, std::chrono::milliseconds limit = kToolTimeLimit);

/// One segment of an ld65 map file's segment list.
struct MapSegment {
  std::string name;
  int start = 0;  ///< CPU address
  int size = 0;   ///< bytes
};

/// The segment list of an ld65 map file (empty when it has none).
std::vector<MapSegment> mapSegments(const std::string& map);

/// Free bytes of the 8 KB bank at CPU address start: the bytes no segment
/// covers, and the largest such run and its address. For util.bin ($8000)
/// segments linked for $C000-$DFFF count at the same offset.
struct BankSpace {
  int free = 0;
  int largest = 0;
  int largestAt = 0;
};
BankSpace bankSpace(const std::vector<MapSegment>& segs, int start);

/// The 0xFF bytes at the end of a generated bank (after its last routine).
int freeTail(const Bytes& bank);

/// The full path of an executable found on PATH, or "" when there is none.
std::string lookPath(const std::string& name);

// --- runtime tables (tables.cpp) ---

/// The assembler text of one labelled byte table: "label:" and ".byte"
/// lines of at most 16 "$XX" values.
std::string emit(const std::string& label, const std::vector<int>& values);

/// ".byte" lines of at most 16 values each, without a label.
std::string byteLines(const std::vector<int>& values, size_t perLine = 16);

/// Writes tables.inc, rtables.inc, sfxtables.inc, attr.inc and font.inc into dir.
Status genTables(const std::string& dir, int row);

// --- hold-Start countdown (skip.cpp) ---

/// Seven pixel lines (0/1) of the text in the countdown font, with `space`
/// empty columns per blank and one between letters.
std::vector<std::vector<int>> skipLine(const std::string& text, int space);

/// One rendered text cut into NES tiles.
struct SkipTiles {
  std::vector<std::array<int, 16>> tiles;  ///< plane 0 rows, then plane 1
  int width = 0;                           ///< pixels
};

/// The lines as 16-byte NES tiles: ink colour 1, a one-pixel drop shadow
/// colour 2 below it.
SkipTiles skipTiles(const std::vector<std::vector<int>>& lines);

/// Writes skipdefs.inc and skip.inc into dir for window row `row`.
Status genSkip(const std::string& dir, int row);

// --- upload and fast-fill code (upload.cpp) ---

/// The four upload banks (8192 bytes each) for window row `row`, or the
/// error of a routine that outgrew its slot.
Result<std::array<Bytes, 4>> uploadBanks(int row);

/// Writes upload0.bin to upload3.bin into dir.
Status genUpload(const std::string& dir, int row);

/// upload3.bin's last 2672 bytes hold linked runtime code (segment UP3),
/// run at $B590 while upload3.bin is mapped at $A000.
inline constexpr int kUp3Offset = 0x1590;
inline constexpr int kUp3Size = 0x0A70;
/// The size of ld65's image: util.bin, fixed.bin, then the UP3 code.
inline constexpr int kLinkedImageSize = 2 * 8192 + kUp3Size;

/// Splits ld65's image into util.bin and fixed.bin and puts the UP3 code
/// into upload3 (8192 bytes, generated or committed). Fails with
/// "runtime.bin is %d bytes, want %d".
Status splitImage(const Bytes& image, Bytes* util, Bytes* fixed, Bytes* upload3);

/// The text of fillfast.inc.
std::string fillFastInc();

/// Writes fillfast.inc and fastpage.inc into dir.
Status genFastpage(const std::string& dir);

}  // namespace polycart::buildruntime

#endif  // POLYCART_BUILDRUNTIME_BUILDRUNTIME_H_
