// The patch table and its lookup.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sfx/patch_table.h"
#include "sfx/sfx.h"

namespace polycart::sfx {
namespace {

// Returns -1 for anything that is not a hexadecimal digit, which hexBytes tests for before it
// combines digits.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Should a resource be listed twice, the later row replaces the earlier.
std::map<int, patch> buildPatches() {
  std::map<int, patch> table;
  for (const PatchRow& row : PatchRows()) {
    Result<Bytes> script = hexBytes(row.hex);
    if (!script.ok()) {
      // The table is part of the program: a bad row is a build fault.
      std::fprintf(stderr, "sfx: bad patch bytes: %s\n", script.error().message().c_str());
      std::abort();
    }
    table[row.res] = patch{row.expected, row.mode, std::move(script).value()};
  }
  return table;
}

}  // namespace

// Spaces are dropped before pairing, so they may fall anywhere, but a tab is an error. Bad
// characters are reported before an odd digit count, and empty text gives no bytes.
Result<Bytes> hexBytes(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c != ' ') digits.push_back(c);
  }
  Bytes out;
  for (size_t i = 0; i < digits.size(); i++) {
    if (hexDigit(digits[i]) < 0) {
      unsigned char c = static_cast<unsigned char>(digits[i]);
      if (c < 0x20 || c >= 0x7F) return Errorf("invalid byte: U+%04X", c);
      return Errorf("invalid byte: U+%04X '%c'", c, c);
    }
  }
  if (digits.size() % 2 != 0) return Errorf("odd length hex string");
  for (size_t i = 0; i < digits.size(); i += 2) {
    // The first digit is the high half: "3c" gives 3 * 16 + 12 = 60.
    out.push_back(static_cast<uint8_t>(hexDigit(digits[i]) * 16 + hexDigit(digits[i + 1])));
  }
  return out;
}

// Built on the first call and kept for the rest of the program.
const std::map<int, patch>& Patches() {
  static const std::map<int, patch> table = buildPatches();
  return table;
}

// The floor of 300 governs lengths below 750; 1062 gives trunc(424.8) = 424.
int LengthTolerance(int expected) {
  return std::max(300, static_cast<int>(0.4 * static_cast<double>(expected)));
}

ScriptMatch BuildScript(int res, std::span<const uint8_t> bytes) {
  if (bytes.size() < kMinSound || SoundPeak(bytes) < 4) return {};
  const std::map<int, patch>& table = Patches();
  auto it = table.find(res);
  if (it == table.end()) return {};
  // Widened to a signed type so that a sound shorter than expected gives a negative difference
  // instead of wrapping.
  long long diff = static_cast<long long>(bytes.size()) - it->second.expected;
  if (std::llabs(diff) > LengthTolerance(it->second.expected)) return {};
  return ScriptMatch{true, it->second.mode, it->second.script};
}

}  // namespace polycart::sfx
