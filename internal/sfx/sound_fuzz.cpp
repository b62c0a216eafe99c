// Fuzz target: sound resources of arbitrary bytes through the script
// lookup, the tone-record analysis and the frame analysis, and the same
// bytes as an effect script through the format check and the engine model.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sfx/analysis.h"
#include "sfx/script.h"
#include "sfx/sfx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace polycart::sfx;
  if (size < 1) return 0;
  std::span<const uint8_t> bytes(data + 1, size - 1);
  ScriptMatch m = BuildScript(data[0], bytes);
  if (m.found && m.script.empty()) __builtin_trap();
  if (auto rec = ConvertSound(bytes)) {
    if ((*rec)[0] > 103 || ((*rec)[1] & 0x80) || ((*rec)[3] & 15) == 0) __builtin_trap();
    PlayTone(*rec, {data[0] & 63, data[0] >> 2});
  }
  if (bytes.size() <= 20000) AnalyseSound(bytes);
  (void)CheckPatch({0, data[0], polycart::Bytes(bytes.begin(), bytes.end())});
  PlayScript(bytes, {data[0] & 63, data[0] >> 2}, 300);
  return 0;
}
