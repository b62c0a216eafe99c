// nesemu: runs an NES ROM headless for a number of frames with scripted
// joypad input, and writes screenshots, memory dumps and a frame checksum.
//
//   nesemu [options] ROM FRAMES
//     --core PATH           the libretro core (default: the unpacked Nestopia)
//     --hold FROM-TO:KEYS   hold buttons during frames FROM..TO (1-based,
//                           inclusive); KEYS joined by "+": a b select start
//                           up down left right
//     --shot FRAME:PATH     PNG of the picture after that frame
//     --png PATH            PNG of the last picture
//     --wav PATH            the audio of the whole run (stereo, 48000 Hz)
//     --ram PATH            the 2 KB console RAM at the end
//     --prgram PATH         the 32 KB cartridge RAM at the end
//     --chrram PATH         the 8 KB pattern memory at the end
//     --exram PATH          the 1 KB ExRAM at the end
//     --state PATH          the core's raw save state at the end
// Prints "frame %d checksum %016llx" for the last frame.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "emu.h"
#include "result/file.h"
#include "state.h"

namespace {

using polycart::Bytes;
using polycart::Errorf;
using polycart::Result;
using polycart::Status;
namespace emu = polycart::emu;

struct Hold {
  int from = 0, to = 0;
  uint16_t keys = 0;
};

struct Options {
  std::string core = emu::DefaultCorePath();
  std::string rom;
  int frames = 0;
  std::vector<Hold> holds;
  std::map<int, std::vector<std::string>> shots;
  std::string png;
  std::string wav;
  std::map<std::string, std::string> dumps;  // state path -> output file
  std::string state;
};

Result<uint16_t> parseKeys(const std::string& text) {
  static const std::map<std::string, uint16_t> names = {
      {"a", emu::kA},   {"b", emu::kB},       {"select", emu::kSelect}, {"start", emu::kStart},
      {"up", emu::kUp}, {"down", emu::kDown}, {"left", emu::kLeft},     {"right", emu::kRight}};
  uint16_t keys = 0;
  size_t from = 0;
  while (from <= text.size()) {
    size_t plus = text.find('+', from);
    std::string name =
        text.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
    auto it = names.find(name);
    if (it == names.end()) return Errorf("unknown button %s", name.c_str());
    keys |= it->second;
    if (plus == std::string::npos) break;
    from = plus + 1;
  }
  return keys;
}

Result<int> parseInt(const std::string& text) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || v < 0 || v > 10000000)
    return Errorf("bad number %s", text.c_str());
  return static_cast<int>(v);
}

Result<Options> parseArgs(int argc, char** argv) {
  Options o;
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool takes = a == "--core" || a == "--hold" || a == "--shot" || a == "--png" || a == "--wav" ||
                 a == "--ram" || a == "--prgram" || a == "--chrram" || a == "--exram" ||
                 a == "--state";
    if (!takes) {
      if (a.size() > 1 && a[0] == '-') return Errorf("unknown option %s", a.c_str());
      rest.push_back(a);
      continue;
    }
    if (i + 1 >= argc) return Errorf("%s needs a value", a.c_str());
    std::string v = argv[++i];
    if (a == "--core") {
      o.core = v;
    } else if (a == "--hold") {
      size_t dash = v.find('-'), colon = v.find(':');
      if (dash == std::string::npos || colon == std::string::npos || dash > colon)
        return Errorf("bad --hold %s", v.c_str());
      Result<int> from = parseInt(v.substr(0, dash)),
                  to = parseInt(v.substr(dash + 1, colon - dash - 1));
      Result<uint16_t> keys = parseKeys(v.substr(colon + 1));
      if (!from.ok() || !to.ok()) return Errorf("bad --hold %s", v.c_str());
      if (!keys.ok()) return keys.error();
      o.holds.push_back({*from, *to, *keys});
    } else if (a == "--shot") {
      size_t colon = v.find(':');
      Result<int> f = parseInt(v.substr(0, colon == std::string::npos ? v.size() : colon));
      if (colon == std::string::npos || !f.ok()) return Errorf("bad --shot %s", v.c_str());
      o.shots[*f].push_back(v.substr(colon + 1));
    } else if (a == "--png") {
      o.png = v;
    } else if (a == "--wav") {
      o.wav = v;
    } else if (a == "--state") {
      o.state = v;
    } else {
      static const std::map<std::string, const char*> blocks = {{"--ram", emu::kCpuRam},
                                                                {"--prgram", emu::kPrgRam},
                                                                {"--chrram", emu::kChrRam},
                                                                {"--exram", emu::kExRam}};
      o.dumps[blocks.at(a)] = v;
    }
  }
  if (rest.size() != 2) return Errorf("usage: nesemu [options] ROM FRAMES");
  o.rom = rest[0];
  Result<int> frames = parseInt(rest[1]);
  if (!frames.ok()) return frames.error();
  o.frames = *frames;
  return o;
}

Status run(const Options& o) {
  Result<Bytes> rom = polycart::ReadFile(o.rom);
  if (!rom.ok()) return rom.error();
  auto machine = emu::Emulator::Open(o.core, *rom);
  if (!machine.ok()) return machine.error();
  emu::Emulator& e = **machine;
  for (int f = 1; f <= o.frames; ++f) {
    uint16_t keys = 0;
    for (const Hold& h : o.holds) {
      if (f >= h.from && f <= h.to) keys |= h.keys;
    }
    e.RunFrame(keys);
    if (auto it = o.shots.find(f); it != o.shots.end()) {
      for (const std::string& path : it->second)
        POLYCART_RETURN_IF_ERROR(emu::WritePng(path, e.picture()));
    }
  }
  if (!o.png.empty()) POLYCART_RETURN_IF_ERROR(emu::WritePng(o.png, e.picture()));
  if (!o.wav.empty()) POLYCART_RETURN_IF_ERROR(emu::WriteWav(o.wav, e.audio()));
  if (!o.dumps.empty() || !o.state.empty()) {
    Result<Bytes> state = e.SaveState();
    if (!state.ok()) return state.error();
    if (!o.state.empty()) POLYCART_RETURN_IF_ERROR(polycart::WriteFileAtomic(o.state, *state));
    for (const auto& [block, path] : o.dumps) {
      Result<Bytes> b = emu::ReadBlock(*state, block);
      if (!b.ok()) return b.error();
      POLYCART_RETURN_IF_ERROR(polycart::WriteFileAtomic(path, *b));
    }
  }
  std::printf("frame %d checksum %016llx\n", e.frames(),
              static_cast<unsigned long long>(emu::Checksum(e.picture())));
  return polycart::Ok();
}

}  // namespace

int main(int argc, char** argv) {
  Result<Options> o = parseArgs(argc, argv);
  if (!o.ok()) {
    std::fprintf(stderr, "nesemu: %s\n", o.error().message().c_str());
    return 2;
  }
  Status s = run(*o);
  if (!s.ok()) {
    std::fprintf(stderr, "nesemu: %s\n", s.error().message().c_str());
    return 1;
  }
  return 0;
}
