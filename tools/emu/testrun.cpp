/*
 * Sets up what the emulator tests run on. The source folder fixed at build time supplies the
 * runtime and the default place of the game data. The assembled runtime is kept for the whole
 * process, while each conversion works in its own temporary folder and returns only the ROM's
 * bytes.
 */
#include "testrun.h"

#include <unistd.h>

#include <cstdlib>

#include "emu.h"
#include "nesconvert/convert.h"
#include "nesruntime/nesruntime.h"
#include "result/file.h"

namespace polycart::emu {

std::string SourceDir() { return POLYCART_SOURCE_DIR; }

std::string DataDir() {
  const char* d = std::getenv("POLYCART_DATA");
  return d != nullptr ? d : SourceDir() + "/../shared/data";
}

bool HaveData(const std::string& game) {
  std::string dir = DataDir() + "/" + game;
  return PathExists(dir + "/MEMLIST.BIN") || PathExists(dir + "/memlist.bin");
}

const RuntimeBuild& SharedRuntime() {
  // The object is never deleted, so the returned reference stays valid until the process ends.
  static const RuntimeBuild* b = [] {
    auto* out = new RuntimeBuild;
    AssembledRuntime a = AssembleRuntime(SourceDir());
    out->rt = std::move(a.rt);
    out->error = std::move(a.error);
    out->labels = std::move(a.labels);
    // Later addresses replace earlier ones: 0xC100 and 0x300 under one name leave 0x300.
    for (const auto& [name, addrs] : out->labels)
      for (int addr : addrs)
        if (addr < 0x800) out->ram[name] = addr;
    return out;
  }();
  return *b;
}

Result<Bytes> ConvertedRom(const Runtime& rt, const std::string& dir,
                           const nesconvert::Config& cfg) {
  char tmpl[] = "/tmp/polycart-rom-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return Errorf("mkdtemp failed");
  std::string out = std::string(tmpl) + "/game.nes";
  nesruntime::RuntimeBanks banks{rt.util, rt.fixed, rt.upload};
  Result<nesconvert::Report> rep = nesconvert::Convert(
      dir, out, cfg, [](const std::string&) {}, banks);
  // The converter's error is carried along, not returned here, so that the folder is still
  // removed.
  Result<Bytes> rom = rep.ok() ? ReadFile(out) : Result<Bytes>(rep.error());
  std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
  return rom;
}

uint16_t ButtonsOf(int flags, bool upAsB) {
  uint16_t b = 0;
  if (flags & 1) b |= kRight;
  if (flags & 2) b |= kLeft;
  if (flags & 4) b |= kDown;
  if (flags & 8) b |= upAsB ? kB : kUp;
  if (flags & 0x80) b |= kA;
  return b;
}

Result<awbase::ResBytes> NoMusic::Load(int num) {
  // The range is checked before Entries is indexed; numbers outside it go on to the wrapped data's
  // Load.
  if (num >= 0 && num < static_cast<int>(d_->Entries.size()) && d_->Entries[num].Type == 1) {
    return Errorf("no music");
  }
  return d_->Load(num);
}

}  // namespace polycart::emu
