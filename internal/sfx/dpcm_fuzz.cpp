// Fuzz target: arbitrary sound resources through the hero lookup and the
// DPCM encoder, and the encodings (with copies) through the packer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sfx/dpcm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace polycart::sfx;
  if (size < 2 || size > 30000) return 0;
  std::span<const uint8_t> bytes(data + 2, size - 2);
  (void)LookupHeroDPCM(data[0], bytes);
  std::vector<DPCMSample> samples;
  for (int rate : {data[1] & 15, 15 - (data[1] >> 4)}) {
    auto s = EncodeHeroDPCM(data[0], "fuzz", 0, rate, data[1], bytes);
    if (!s.ok()) continue;
    if (s->Data.size() > 4081 || s->Data.size() % 16 != 1) __builtin_trap();
    samples.push_back(*s);
    samples.push_back(*s);
  }
  // Raw slices of the input as samples too, of any length.
  for (size_t at = 0; at + 1 < bytes.size(); at += bytes.size() / 3 + 1) {
    DPCMSample raw;
    raw.Res = static_cast<int>(at);
    raw.Data.assign(bytes.begin() + at, bytes.end());
    samples.push_back(raw);
  }
  DPCMPack p = PackDPCM(samples, 6, data[0] % 4);
  int placed = static_cast<int>(p.entries.size());
  if (placed + p.dropped != static_cast<int>(samples.size())) __builtin_trap();
  for (const DPCMBank& b : p.banks) {
    if (b.Buf.size() != 8192 || b.Used > 8192) __builtin_trap();
  }
  return 0;
}
