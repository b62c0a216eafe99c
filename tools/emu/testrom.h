// A minimal cartridge image for the runtime's emulator tests: the NES 2.0
// header for the MMC5 with 32 KB of cartridge RAM and 8 KB of pattern RAM,
// the six runtime banks at their places, a directory bank and optional data
// banks, 32 banks in all.
#ifndef POLYCART_TOOLS_EMU_TESTROM_H_
#define POLYCART_TOOLS_EMU_TESTROM_H_

#include <array>
#include <map>
#include <string>
#include <vector>

#include "result/result.h"

namespace polycart::emu {

constexpr size_t kBank = 8192;
constexpr int kRomBanks = 32;

/// The six runtime banks, as loaded from a runtime directory.
struct Runtime {
  Bytes util, fixed;
  std::array<Bytes, 4> upload;
};

/// Reads util.bin, fixed.bin and upload0.bin..upload3.bin from dir; each
/// must be 8192 bytes ("%s is %zu bytes, want 8192").
Result<Runtime> LoadRuntime(const std::string& dir);

/// The runtime assembled from root/src the way buildruntime assembles it
/// (ca65 -g -I src for each src/*.s, one ld65 -C src/polycart.cfg of all
/// the objects), with the upload
/// banks of root/runtime, and every address each label of the ld65 label
/// file names. error says why there is none (no cc65 tools, a failed build).
struct AssembledRuntime {
  Runtime rt;
  std::map<std::string, std::vector<int>> labels;
  std::string error;
};
AssembledRuntime AssembleRuntime(const std::string& root);

/// One initial variable: number and 16-bit value.
struct InitVar {
  uint8_t n;
  uint16_t value;
};

/// A directory bank with the magic, first part, the given part records
/// (index -> 8 bytes), the skip table (16 bytes, 0xFF for none) and the
/// initial variables; the other tables are empty (their addresses point at
/// terminators in the bank's table area).
Bytes DirectoryBank(int first_part, const std::map<int, std::array<uint8_t, 8>>& parts,
                    const std::array<uint8_t, 16>& skips, const std::vector<InitVar>& vars = {});

/// The ROM file: header, runtime banks 0-4, the directory as bank 5, the
/// data banks by number (6..30), 0xFF elsewhere, fixed.bin as bank 31.
Result<Bytes> TestRom(const Runtime& rt, const Bytes& directory, const std::map<int, Bytes>& data);

}  // namespace polycart::emu

#endif  // POLYCART_TOOLS_EMU_TESTROM_H_
