// Where the console's cycles go: every instruction the model runs is
// charged to the runtime routine it belongs to (the top-level labels of the
// linked runtime), and each routine to one of a few categories by the
// table in profile.cpp. Interrupt handlers count as a whole; code outside
// the labelled banks (the chunk routines and row copiers of the upload
// banks) counts for the routine that called it. Polling loops of the main
// program that only read the upload's or the frame counter's state count
// as waiting, whatever routine they sit in.
#ifndef POLYCART_TOOLS_CONSOLEBENCH_PROFILE_H_
#define POLYCART_TOOLS_CONSOLEBENCH_PROFILE_H_

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "result/result.h"

namespace polycart::consolebench {

enum Category : int {
  kInterpreter,
  kShapeWalk,
  kPolySetup,
  kSpans,
  kText,
  kFillsCopies,
  kMaterialise,
  kPresenting,
  kWaitUpload,
  kWaitPacing,
  kNmiHandler,
  kUploadIrq,
  kOther,
  kCategories
};

/// The category's name as the benchmark prints it.
const char* CategoryName(int c);

/// The category of a routine by its name; kOther for names the table does
/// not know.
Category CategoryOf(const std::string& routine);
/// True when the table names the routine.
bool InTable(const std::string& routine);

/// A top-level label of the runtime: name and CPU address.
struct Label {
  std::string name;
  int addr = 0;
};

/// The top-level labels (scope 0) of an ld65 debug file, by address.
Result<std::vector<Label>> ReadTopLabels(const std::string& dbgfile);

/// Cycle sums; subtract two to get those of a stretch of the run.
struct Counters {
  std::array<uint64_t, kCategories> cat{};
  std::vector<uint64_t> routine;  // by index of Profiler::routines()
  std::vector<uint64_t> calls;    // entries at the routine's label, by the same index
  std::vector<uint64_t> at;       // by ROM address of the labelled banks' instructions
  uint64_t presents = 0;          // calls of present
  Counters operator-(const Counters& o) const;
  uint64_t total() const;
};

/// RAM addresses the waiting loops poll.
struct WaitVars {
  std::vector<int> upload;  // up_busy, up_done
  std::vector<int> pacing;  // frames (both bytes)
};

class Profiler final : public Observer {
 public:
  /// prg: the ROM's PRG data; labels: top-level labels of util.bin
  /// ($8000-$9FFF, ROM bank 0; its code linked for $C000 at $C000-$DFFF),
  /// of upload3.bin's linked code ($B590-$BFFF, ROM bank 4) and fixed.bin
  /// ($E000-$FFFF, the last bank).
  /// present: the address of the present routine.
  Profiler(const std::vector<uint8_t>& prg, const std::vector<Label>& labels, WaitVars vars,
           int present);

  void Instruction(int rom, uint16_t pc, int opcode, int cycles, Level level) override;

  const Counters& counters() const { return c_; }
  /// Routines by index. Code outside the labelled banks appears as
  /// "caller > upload3.bin" (the caller's category).
  const std::vector<std::string>& routines() const { return names_; }
  Category category(size_t routine) const { return cats_[routine]; }
  /// The routines holding the polling loops found (kind 1 upload, 2 pacing).
  std::vector<std::string> loops(int kind) const;
  /// Where util.bin's code linked for $C000 starts in its bank (8192: none).
  int utilC() const { return utilC_; }

 private:
  void checkLoop(int rom, uint16_t pc);
  int foreign(int rom);

  const std::vector<uint8_t>& prg_;
  std::vector<std::string> names_;
  std::vector<Category> cats_;
  std::vector<int16_t> routineAt_;  // by ROM address; -1 outside the labelled banks
  std::vector<int16_t> entryAt_;    // by ROM address: the routine whose label is there, or -1
  std::vector<uint8_t> wait_;       // by ROM address: 0, 1 upload, 2 pacing
  std::vector<uint8_t> checked_;    // backward branches looked at
  WaitVars vars_;
  int presentRom_ = -1;
  int utilC_ = 8192;
  int last_ = 0;                                // the main program's last labelled routine
  std::map<std::pair<int, int>, int> foreign_;  // (caller, bank) -> routine
  std::vector<std::pair<int, int>> loops_;      // polling loops: ROM address, kind
  Counters c_;
};

}  // namespace polycart::consolebench

#endif  // POLYCART_TOOLS_CONSOLEBENCH_PROFILE_H_
