// Fuzz target: one part whose bytecode, palette, shapes, bitmap, sound and
// music module come from the input, converted in full (colour plans off).
// The conversion must end with a ROM or a message.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "nesconvert/convert.h"
#include "result/file.h"

namespace {

using namespace polycart;

// A folder of this process, removed when the fuzzer exits.
struct scratchDir {
  std::string path = "/tmp/polycart-fuzz-convert-" + std::to_string(::getpid());
  scratchDir() { (void)MakeDirs(path); }
  ~scratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

std::string scratch() {
  static scratchDir dir;
  return dir.path;
}

void be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// Writes MEMLIST.BIN and BANK01 with the resources stored plain.
void writeData(const std::string& dir, const std::vector<std::pair<int, Bytes>>& res) {
  Bytes memlist, bank;
  for (const auto& [type, bytes] : res) {
    memlist.insert(memlist.end(), {0, static_cast<uint8_t>(type), 0, 0, 0, 0, 0, 1});
    be32(memlist, static_cast<uint32_t>(bank.size()));
    be32(memlist, static_cast<uint32_t>(bytes.size()));
    be32(memlist, static_cast<uint32_t>(bytes.size()));
    bank.insert(bank.end(), bytes.begin(), bytes.end());
  }
  memlist.push_back(0xFF);
  (void)WriteFileAtomic(JoinPath(dir, "MEMLIST.BIN"), memlist);
  (void)WriteFileAtomic(JoinPath(dir, "BANK01"), bank);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  uint8_t flags = data[0];
  size_t lens[3] = {static_cast<size_t>(data[1] | data[2] << 8),
                    static_cast<size_t>(data[3] | data[4] << 8),
                    static_cast<size_t>(data[5] | data[6] << 8)};
  std::vector<Bytes> pieces;
  size_t at = 7;
  for (size_t n : lens) {
    n = std::min(n, size - at);
    pieces.emplace_back(data + at, data + at + n);
    at += n;
  }
  pieces.emplace_back(data + at, data + size);
  // The bitmap is the last piece repeated up to its full size when asked.
  Bytes bitmap = pieces[3];
  if ((flags & 1) && !bitmap.empty()) {
    while (bitmap.size() < 32000) bitmap.insert(bitmap.end(), pieces[3].begin(), pieces[3].end());
  }
  std::string dir = scratch();
  writeData(dir, {{0x10, pieces[1]},
                  {0x11, pieces[0]},
                  {0x12, pieces[2]},
                  {2, bitmap},
                  {0, pieces[2]},
                  {1, pieces[1]}});

  nesconvert::Config cfg;
  cfg.HasParts = true;
  cfg.Parts[16001] = {0, 1, 2, 0};
  cfg.DPCMSFX = (flags & 2) != 0;
  nesruntime::RuntimeBanks rt;
  rt.Util.assign(8192, 0);
  rt.Fixed.assign(8192, 0);
  for (auto& u : rt.Upload) u.assign(8192, 0);
  auto r = nesconvert::Convert(dir, JoinPath(dir, "out.nes"), cfg, nullptr, rt);
  if (!r.ok() && r.error().message().empty()) std::abort();
  return 0;
}
