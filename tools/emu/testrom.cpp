// Builds the test cartridge image.
#include "testrom.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "buildruntime/buildruntime.h"
#include "nesconvert/directory.h"
#include "result/file.h"

namespace polycart::emu {

Result<Runtime> LoadRuntime(const std::string& dir) {
  Runtime rt;
  auto load = [&](const std::string& name, Bytes* out) -> Status {
    std::string path = JoinPath(dir, name);
    Result<Bytes> b = ReadFile(path);
    if (!b.ok()) return b.error();
    // Banks are addressed by multiples of 8192, so a file of another size is refused here, with
    // its path in the message.
    if (b->size() != kBank) return Errorf("%s is %zu bytes, want 8192", path.c_str(), b->size());
    *out = std::move(*b);
    return Ok();
  };
  POLYCART_RETURN_IF_ERROR(load("util.bin", &rt.util));
  POLYCART_RETURN_IF_ERROR(load("fixed.bin", &rt.fixed));
  for (int i = 0; i < 4; ++i)
    POLYCART_RETURN_IF_ERROR(load("upload" + std::to_string(i) + ".bin", &rt.upload[i]));
  return rt;
}

// Part indices are not checked, so the caller must keep each record inside the bank. The variable
// count is stored in one byte, which limits vars to 255 entries.
Bytes DirectoryBank(int first_part, const std::map<int, std::array<uint8_t, 8>>& parts,
                    const std::array<uint8_t, 16>& skips, const std::vector<InitVar>& vars) {
  namespace dir = nesconvert::dir;
  Bytes d(kBank, 0);
  d[0] = 'P', d[1] = 'L', d[2] = 'C', d[3] = 'T';
  d[dir::kFirstPart] = static_cast<uint8_t>(first_part);
  // The table area holds only terminators: an empty music table (0xFF 0xFF),
  // an empty sound table and an empty DPCM table (0xFF each), no strings;
  // then the initial variables.
  auto addr = [&](size_t at, uint16_t a) { d[at] = a & 0xFF, d[at + 1] = a >> 8; };
  // These are addresses as the console sees them, so kWindowBase is subtracted wherever they index
  // d. The music terminator takes two bytes and the sound and DPCM ones a byte each, so dpcm + 1
  // is the first free address.
  const uint16_t music = nesconvert::kWindowBase + dir::kTableArea, sound = music + 2,
                 dpcm = sound + 1;
  d[music - nesconvert::kWindowBase] = 0xFF, d[music - nesconvert::kWindowBase + 1] = 0xFF;
  d[sound - nesconvert::kWindowBase] = 0xFF;
  d[dpcm - nesconvert::kWindowBase] = 0xFF;
  addr(dir::kStringIndex, dpcm + 1);  // string index: none
  addr(dir::kVarTable, dpcm + 1);
  d[dir::kVarCount] = static_cast<uint8_t>(vars.size());
  size_t at = dpcm + 1 - nesconvert::kWindowBase;
  // Three bytes each: the number, then the value low byte first. Variable 5 with value 0x1234
  // becomes 05 34 12.
  for (const InitVar& v : vars) {
    d[at++] = v.n;
    d[at++] = v.value & 0xFF;
    d[at++] = v.value >> 8;
  }
  addr(dir::kMusicTable, music);
  addr(dir::kSoundTable, sound);
  addr(dir::kDPCMTable, dpcm);
  for (const auto& [i, rec] : parts)
    std::copy(rec.begin(), rec.end(), d.begin() + dir::kPartRecords + dir::kPartRecordSize * i);
  std::copy(skips.begin(), skips.end(), d.begin() + dir::kSkipTable);
  // The first used skip is also kept as a from/to pair. If skips[3] = 7 is the first entry other
  // than 0xFF, the pair is 3 and 7; with no skips both stay 0xFF.
  d[dir::kFirstSkipFrom] = d[dir::kFirstSkipTo] = 0xFF;
  for (int i = 0; i < 16; ++i) {
    if (skips[i] != 0xFF) {
      d[dir::kFirstSkipFrom] = static_cast<uint8_t>(i), d[dir::kFirstSkipTo] = skips[i];
      break;
    }
  }
  return d;
}

Result<Bytes> TestRom(const Runtime& rt, const Bytes& directory, const std::map<int, Bytes>& data) {
  // The ROM size counts 16 KB units, so 32 banks of 8 KB give 16. The RAM sizes are shift counts
  // of 64 bytes: 64 << 9 is 32 KB and 64 << 7 is 8 KB.
  Bytes rom = {0x4E, 0x45, 0x53, 0x1A, kRomBanks / 2, 0x00, 0x50, 0x08,
               0x00, 0x00, 0x09, 0x07, 0x00,          0x00, 0x00, 0x00};
  // The map holds pointers to the arguments, so no bank is copied until it is appended to the
  // image.
  std::map<int, const Bytes*> banks = {{0, &rt.util}, {5, &directory}, {kRomBanks - 1, &rt.fixed}};
  for (int i = 0; i < 4; ++i) banks[1 + i] = &rt.upload[i];
  for (const auto& [n, b] : data) {
    // This range keeps a data bank from replacing the runtime banks, the directory in bank 5 or
    // the fixed bank at the end.
    if (n < 6 || n > kRomBanks - 2) return Errorf("data bank %d is outside 6-%d", n, kRomBanks - 2);
    banks[n] = &b;
  }
  // Going through the numbers in order, with gaps filled, puts bank n at file offset 16 + 8192 ×
  // n; the directory starts at 40976.
  for (int n = 0; n < kRomBanks; ++n) {
    auto it = banks.find(n);
    if (it == banks.end()) {
      rom.insert(rom.end(), kBank, 0xFF);
      continue;
    }
    if (it->second->size() != kBank)
      return Errorf("bank %d is %zu bytes, want 8192", n, it->second->size());
    rom.insert(rom.end(), it->second->begin(), it->second->end());
  }
  return rom;
}

namespace {

bool onPath(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace

// Failures are reported in error, so callers must look there before using the banks or labels.
AssembledRuntime AssembleRuntime(const std::string& root) {
  AssembledRuntime b;
  if (!onPath("ca65") || !onPath("ld65")) {
    b.error = "ca65/ld65 not on the search path";
    return b;
  }
  char tmpl[] = "/tmp/polycart-rt-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    b.error = "mkdtemp failed";
    return b;
  }
  // Each .s file of src is a module: one ca65 run each, one ld65 run.
  std::string dir = tmpl, src = root + "/src";
  std::string cmd, objects;
  Result<std::vector<std::string>> names = ListDir(src);
  if (!names.ok()) {
    b.error = names.error().message();
    std::system(("rm -rf '" + dir + "'").c_str());
    return b;
  }
  for (const std::string& name : *names) {
    // The length test comes first because size() - 2 would wrap around for a one-letter name.
    if (name.size() < 3 || name.compare(name.size() - 2, 2, ".s") != 0) continue;
    std::string obj = dir + "/" + name.substr(0, name.size() - 2) + ".o";
    // The && chain stops at the first module that fails, so ld65 never links after a failed ca65
    // run.
    cmd += "ca65 -g -I '" + src + "' '" + src + "/" + name + "' -o '" + obj + "' && ";
    objects += " '" + obj + "'";
  }
  cmd += "ld65 -C '" + src + "/polycart.cfg'" + objects + " -o '" + dir + "/runtime.bin' -Ln '" +
         dir + "/runtime.lbl'";
  if (std::system(cmd.c_str()) != 0) {
    b.error = "assembling the runtime failed";
  } else if (Result<Bytes> image = ReadFile(dir + "/runtime.bin"); !image.ok()) {
    b.error = image.error().message();
  } else {
    for (int i = 0; i < 4 && b.error.empty(); ++i) {
      Result<Bytes> up = ReadFile(root + "/runtime/upload" + std::to_string(i) + ".bin");
      if (up.ok()) {
        b.rt.upload[i] = *up;
      } else {
        b.error = up.error().message();
      }
    }
    if (b.error.empty()) {
      // splitImage is handed upload[3] as well, so it has to run after the loop; otherwise the
      // loop would overwrite anything it puts there.
      Status split = buildruntime::splitImage(*image, &b.rt.util, &b.rt.fixed, &b.rt.upload[3]);
      if (!split.ok()) b.error = split.error().message();
    }
    std::ifstream lbl(dir + "/runtime.lbl");
    std::string al, addr, name;
    // A line such as "al 000300 .name" adds 0x300 under "name", without the leading dot. A name
    // can occur more than once, hence a list of addresses.
    while (lbl >> al >> addr >> name)
      b.labels[name.substr(1)].push_back(std::stoi(addr, nullptr, 16));
  }
  // By now the image and labels are in memory, so the folder can go whether the build worked or
  // not.
  std::system(("rm -rf '" + dir + "'").c_str());
  return b;
}

}  // namespace polycart::emu
