// What the runtime's emulator tests and the console benchmark share: where
// the sources and the game data are, the runtime assembled from src/ once
// a process with its RAM labels, a game converted with a runtime, the model
// VM's data without music, and the game's input flags as joypad buttons.
#ifndef POLYCART_TOOLS_EMU_TESTRUN_H_
#define POLYCART_TOOLS_EMU_TESTRUN_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "awbase/awbase.h"
#include "awvm/source.h"
#include "nesconvert/config.h"
#include "testrom.h"

namespace polycart::emu {

/// The repository the tests were built from.
std::string SourceDir();

/// The game data's folder: $POLYCART_DATA, else ../shared/data beside the
/// repository.
std::string DataDir();

/// Whether DataDir()/game holds a game (MEMLIST.BIN, any case).
bool HaveData(const std::string& game);

/// The runtime assembled from SourceDir()/src, with its labels; ram names
/// the last address below $0800 each label has (the RAM variable, where a
/// proc shares its name). error says why there is none.
struct RuntimeBuild {
  Runtime rt;
  std::map<std::string, std::vector<int>> labels;
  std::map<std::string, int> ram;
  std::string error;
};

/// The one RuntimeBuild of the process, assembled on the first call.
const RuntimeBuild& SharedRuntime();

/// The game in dir converted with cfg and the runtime rt, through a
/// temporary folder that is removed again; the converter's error, or the
/// reading error, when there is no ROM.
Result<Bytes> ConvertedRom(const Runtime& rt, const std::string& dir,
                           const nesconvert::Config& cfg);

/// The game's input flags as joypad buttons: the D-pad for bits 0-3, A for
/// the action bit; with upAsB the up bit is pressed as B (the jump).
uint16_t ButtonsOf(int flags, bool upAsB = false);

/// The model VM's data without music: the console's music runs in real
/// time while the model's follows the game's clock, so the model takes each
/// mark from the console's variable 0xF4 instead.
class NoMusic final : public awvm::Source {
 public:
  explicit NoMusic(awbase::Data& d) : d_(&d) {}
  Result<awbase::ResBytes> Load(int num) override;
  const std::vector<awbase::Entry>& Entries() const override { return d_->Entries; }
  std::string Dir() const override { return d_->Dir; }

 private:
  awbase::Data* d_;
};

}  // namespace polycart::emu

#endif  // POLYCART_TOOLS_EMU_TESTRUN_H_
