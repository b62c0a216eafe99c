// contract.inc: the values the runtime's sources share with the converter
// and the generated code, written from their C++ definitions.
#include "buildruntime/contract.h"

#include "nesconvert/colourblock.h"
#include "nesconvert/directory.h"
#include "nesconvert/rom.h"
#include "result/file.h"
#include "result/text.h"

namespace polycart::buildruntime {

// Each entry holds an assembler symbol, its value, the number of hex digits to print (0 for
// decimal) and a comment, which may be empty. The symbols are what the runtime's sources refer to,
// so renaming one here means renaming it there. Values come from the converter's constants, so a
// layout change on the C++ side reaches the assembler when the file is generated again.
std::vector<ContractValue> contractValues() {
  namespace c = contract;
  namespace d = nesconvert::dir;
  namespace r = nesconvert::partrec;
  using nesconvert::kDirBank, nesconvert::kUploadBank, nesconvert::kUtilBank;
  // Entries are written out in this order. The bank entries combine the bank number with the ROM
  // bit, so the assembler code can store them in a bank register as they are; the plain numbers in
  // part records do not come from here.
  return {
      // Banks, as written to the MMC5's PRG bank registers.
      {"ROM_BIT", c::kRomBit, 2, "bit 7 of a PRG bank register: ROM"},
      {"UTIL_BANK", c::kRomBit | kUtilBank, 2, "util.bin, at $8000"},
      {"UPLOAD_BANK", c::kRomBit | kUploadBank, 2, "upload0.bin; upload1-3.bin follow, at $A000"},
      {"UPLOAD3_BANK", c::kRomBit | (kUploadBank + 3), 2, "upload3.bin: ExRAM writer, row copiers"},
      {"DIR_BANK", c::kRomBit | kDirBank, 2, "the directory bank, at $A000"},
      {"DIR", nesconvert::kWindowBase, 4, "the directory when mapped"},
      // The directory's fixed area.
      {"DIR_FIRST_PART", d::kFirstPart, 0, "part index started first"},
      {"DIR_VAR_COUNT", d::kVarCount, 0, "initial variables"},
      {"DIR_VAR_TABLE", d::kVarTable, 0, "their address: 3 bytes each (n, low, high)"},
      {"DIR_STR_COUNT", d::kStringCount, 0, "strings (16 bits)"},
      {"DIR_STR_INDEX", d::kStringIndex, 0, "address of the string index (number, address)"},
      {"DIR_MUSIC", d::kMusicTable, 0, "address of the music table"},
      {"DIR_PARTS", d::kPartRecords, 0, "16 part records"},
      {"PART_REC_SIZE", d::kPartRecordSize, 0, ""},
      {"DIR_SOUND", d::kSoundTable, 2, "address of the sound-effect table"},
      {"DIR_SKIP", d::kSkipTable, 2, "16 skip targets, bit 7 set: none"},
      {"DIR_DPCM", d::kDPCMTable, 2, "address of the DPCM table"},
      // A part record.
      {"PR_CODE", r::kCodeBank, 0, "bytecode bank"},
      {"PR_POLY", r::kPolyBank, 0, "polygon bank"},
      {"PR_POLY2", r::kPoly2Bank, 0, "second polygon bank (0: none)"},
      {"PR_COL_BANK", r::kColourBank, 0, "colour block bank (0: the part is absent)"},
      {"PR_COL_ADDR", r::kColourAddr, 0, "colour block address"},
      {"PR_BITMAPS", r::kBitmapList, 0, "bitmap list address"},
      // The colour block and its plan records.
      {"CB_RECORD_OF", nesconvert::kBlockRecordOf, 0, "record number of each game palette"},
      {"CB_NES", nesconvert::kBlockNes, 0, "NES colours: 16 per palette"},
      {"CB_TEXT", nesconvert::kBlockTextColours, 0, "the four text colours"},
      {"CB_TEXT_NES", nesconvert::kBlockTextNes, 0, "their NES colours: 4 per palette"},
      {"CB_RECORDS", nesconvert::kBlockRecords, 0, "plan record r at + CB_REC_SIZE x r"},
      {"CB_REC_SIZE", nesconvert::kRecordSize, 0, ""},
      {"CR_DRAW", nesconvert::kRecordDraw, 0, "in a record: draw bytes by game colour"},
      {"CR_ALT", nesconvert::kRecordAlt, 0, "second pixel values"},
      {"CR_SWITCH", nesconvert::kRecordSwitch, 0, "sub-palette switches"},
      // A cartridge RAM page at $6000.
      {"FRAME", c::kFramePage, 4, "the frame page of the mapped cartridge RAM page"},
      {"TILEPAL", c::kTilePal, 4, "its per-tile palettes"},
      {"PG_LIST", c::kPageList, 4, "a page's draw records, in its own cartridge RAM page"},
      {"PG_LIST_MAX", c::kPageListMax, 4, "384 records"},
      {"CHUNK_IDS", c::kChunkIds, 4, "content ids of its 48 chunks (chunk 4 r + k)"},
      {"TBL_IDS", c::kTableIds, 4, "in page 0: the pattern tables' chunk ids (2 x 48)"},
      {"TBL_BIT", c::kTableBit, 2, "zero page: the uploaded frame's pattern table, 0 or 1"},
      // Console RAM of the interpreter.
      {"VAR_LO", c::kVarLo, 4, "game variable n: low byte at $0200 + n ..."},
      {"VAR_HI", c::kVarHi, 4, "... high byte at $0300 + n (16-bit two's complement)"},
      {"T_PC_LO", c::kThreadPcLo, 4, "thread t's counter as a bytecode offset; $FFFF inactive"},
      {"T_PC_HI", c::kThreadPcHi, 4, ""},
      {"T_REQ_LO", c::kThreadReqLo, 4, "requested counter; $FFFF none, $FFFE deactivate"},
      {"T_REQ_HI", c::kThreadReqHi, 4, ""},
      {"T_STATE", c::kThreadState, 4, "0 runs, 1 paused"},
      {"T_REQST", c::kThreadReqState, 4, "requested state"},
      {"CALL_LO", c::kCallLo, 4, "call stack of the running thread: return offsets"},
      {"CALL_HI", c::kCallHi, 4, ""},
      {"CALL_MAX", c::kCallMax, 0, ""},
      {"PG_KIND", c::kPageKind, 4, "page p: 0 its own pixels, 1 a solid fill, 2 a copy of a page"},
      {"PG_ARG", c::kPageArg, 4, "the fill colour (kind 1) or the page copied (kind 2)"},
      {"PG_LEN_LO", c::kPageLenLo, 4, "bytes of page p's list of draw records"},
      {"PG_LEN_HI", c::kPageLenHi, 4, ""},
      {"DREC", c::kDrawRecord, 4, "the draw record being built (DREC_SIZE bytes)"},
      {"DREC_SIZE", c::kDrawRecordSize, 0, ""},
      {"PG_SCROLL", c::kPageScroll, 4, "page p: 1 when a scroll is pending"},
      {"PG_SOFF", c::kPageScrollBy, 4, "its offset in window lines (signed)"},
      {"REC_DRAW", c::kRecDraw, 4, "active colour record: draw byte of each game colour"},
      {"REC_ALT", c::kRecAlt, 4, "  second pixel value"},
      {"REC_SW", c::kRecSwitch, 4, "  switch entry of colour c from sub-palette j at +4c+j, << 6"},
      {"REC_WANT", c::kRecWant, 4, "record wanted by the current palette"},
      {"REC_HAVE", c::kRecHave, 4, "record unpacked at REC_DRAW ($FF: none)"},
  };
}

// Builds the whole file in memory from constants alone. It takes no window row, so the text is the
// same for every layout.
std::string contractInc() {
  std::string s =
      "; generated by buildruntime from the converter's definitions: values shared by both sides\n";
  for (const ContractValue& v : contractValues()) {
    // The name is padded to 14 characters. The digit count is a minimum width with leading zeros:
    // 8 prints as $08 with 2 digits and as $0008 with 4, and a larger value is not cut. A negative
    // value must use the decimal form, as the hex form would print it as a 32-bit pattern.
    std::string line = v.digits == 0 ? Sprintf("%-14s = %d", v.name.c_str(), v.value)
                                     : Sprintf("%-14s = $%0*X", v.name.c_str(), v.digits, v.value);
    // Comments line up after 24 characters. A name of up to 14 characters, " = " and a two-digit
    // hex value such as $08 take 20, so 4 spaces follow; a four-digit value leaves 2. The size
    // test has to come first because 24 - line.size() is unsigned and would wrap for a longer
    // line, which gets a single space instead. An entry with an empty comment ends right after its
    // value.
    if (!v.comment.empty())
      line +=
          Sprintf("%*s; %s", line.size() < 24 ? int(24 - line.size()) : 1, "", v.comment.c_str());
    s += line + "\n";
  }
  return s;
}

// A failed write is handed to the caller as the returned status. The file has to be written before
// the runtime is assembled, because the sources take these symbols from it.
Status genContract(const std::string& dir) {
  return WriteFileAtomic(JoinPath(dir, "contract.inc"), contractInc());
}

}  // namespace polycart::buildruntime
