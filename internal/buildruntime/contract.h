// The values that the converter, the generated code and the 6502 runtime
// share, where the converter does not already name them (the directory
// bank's layout is nesconvert/directory.h's, the colour block's
// nesconvert/colourblock.h's, the bank placement nesconvert/rom.h's). The
// builder writes all of them into src/gen/contract.inc (genContract); the
// runtime's sources and the emulator tests take them from there or from
// here, never as bare numbers.
#ifndef POLYCART_BUILDRUNTIME_CONTRACT_H_
#define POLYCART_BUILDRUNTIME_CONTRACT_H_

#include <string>
#include <vector>

#include "result/result.h"

namespace polycart::buildruntime {

namespace contract {

/// Bit 7 of an MMC5 PRG bank register value: ROM rather than cartridge RAM.
inline constexpr int kRomBit = 0x80;

// A cartridge RAM page as the runtime maps it at $6000.
inline constexpr int kFramePage = 0x6000;    ///< 96 lines of 40 bytes (plane 0, then 1)
inline constexpr int kTilePal = 0x6F00;      ///< one palette byte per window tile
inline constexpr int kPageList = 0x7000;     ///< a page's deferred draw records
inline constexpr int kPageListMax = 0x0F00;  ///< their room: 384 records
inline constexpr int kChunkIds = 0x7F00;     ///< content ids of the page's 48 chunks
inline constexpr int kTableIds = 0x7F30;     ///< in page 0: those of each pattern table (2 x 48)
/// Zero page: the pattern table (0 or 1) of the frame being uploaded, which
/// the ExRAM writer ORs into its tile palettes; kept out of the linker's ZP.
inline constexpr int kTableBit = 0x00FF;

// Console RAM of the interpreter.
inline constexpr int kVarLo = 0x0200;       ///< game variable n: low byte at +n
inline constexpr int kVarHi = 0x0300;       ///< high byte at +n
inline constexpr int kThreadPcLo = 0x0400;  ///< thread t's counter (offset), $FFFF inactive
inline constexpr int kThreadPcHi = 0x0440;
inline constexpr int kThreadReqLo = 0x0480;  ///< requested counter
inline constexpr int kThreadReqHi = 0x04C0;
inline constexpr int kThreadState = 0x0500;  ///< 0 runs, 1 paused
inline constexpr int kThreadReqState = 0x0540;
inline constexpr int kCallLo = 0x0580;  ///< call stack of the running thread
inline constexpr int kCallHi = 0x05C0;
inline constexpr int kCallMax = 64;
inline constexpr int kPageKind = 0x0700;   ///< page p: 0 pixels, 1 solid fill, 2 copy
inline constexpr int kPageArg = 0x0704;    ///< fill colour or page copied
inline constexpr int kPageLenLo = 0x0708;  ///< bytes of page p's draw records
inline constexpr int kPageLenHi = 0x070C;
inline constexpr int kDrawRecord = 0x0710;  ///< the draw record being built
inline constexpr int kDrawRecordSize = 10;
inline constexpr int kPageScroll = 0x0720;    ///< page p: 1 when a scroll is pending
inline constexpr int kPageScrollBy = 0x0724;  ///< its offset in window lines (signed)
inline constexpr int kRecDraw = 0x0750;       ///< active colour record: draw bytes
inline constexpr int kRecAlt = 0x0760;        ///< second pixel values
inline constexpr int kRecSwitch = 0x0770;     ///< switch entries, colour c from j at +4c+j
inline constexpr int kRecWant = 0x07B0;       ///< record wanted by the current palette
inline constexpr int kRecHave = 0x07B1;       ///< record unpacked ($FF none)

}  // namespace contract

/// One assembler constant of contract.inc.
struct ContractValue {
  std::string name;
  int value = 0;
  int digits = 2;  ///< hexadecimal digits; 0: decimal
  std::string comment;
};

/// The constants of contract.inc, in the file's order.
std::vector<ContractValue> contractValues();

/// The text of contract.inc.
std::string contractInc();

/// Writes contract.inc into dir.
Status genContract(const std::string& dir);

}  // namespace polycart::buildruntime

#endif  // POLYCART_BUILDRUNTIME_CONTRACT_H_
