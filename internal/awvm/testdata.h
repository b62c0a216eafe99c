// Helpers of the package's tests: the real data sets and their part tables.
#ifndef POLYCART_AWVM_TESTDATA_H_
#define POLYCART_AWVM_TESTDATA_H_

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "awbase/awbase.h"
#include "awvm/vm.h"
#include "result/file.h"

namespace polycart::awvm::testdata {

/// The folder of the real game data (POLYCART_DATA, default ../shared/data
/// relative to the repository root).
inline std::string dataRoot() {
  const char* env = std::getenv("POLYCART_DATA");
  if (env != nullptr) return env;
#ifdef POLYCART_SOURCE_DIR
  return JoinPath(POLYCART_SOURCE_DIR, "../shared/data");
#else
  return "../shared/data";
#endif
}

/// The data set's folder when it holds a MEMLIST.BIN, else empty.
inline std::string dataSet(const std::string& name) {
  std::string dir = JoinPath(dataRoot(), name);
  return PathExists(JoinPath(dir, "MEMLIST.BIN")) ? dir : "";
}

/// The game's part table for parts from..to (the demo's parts carry no
/// second shape data).
inline PartMap partTable(bool demo) {
  PartMap m;
  auto add = [&](int pid, int pal, int code, int poly, int poly2) {
    m[pid] = PartRes{pid, pal, code, poly, poly2};
  };
  if (demo) {
    add(16001, 0x17, 0x18, 0x19, 0);
    add(16002, 0x1A, 0x1B, 0x1C, 0);
    return m;
  }
  add(16001, 0x17, 0x18, 0x19, 0);
  add(16002, 0x1A, 0x1B, 0x1C, 0x11);
  add(16003, 0x1D, 0x1E, 0x1F, 0x11);
  add(16004, 0x20, 0x21, 0x22, 0x11);
  add(16005, 0x23, 0x24, 0x25, 0);
  add(16006, 0x26, 0x27, 0x28, 0x11);
  add(16007, 0x29, 0x2A, 0x2B, 0x11);
  add(16008, 0x7D, 0x7E, 0x7F, 0);
  add(16009, 0x7D, 0x7E, 0x7F, 0);
  return m;
}

/// The initial variables of the presets: 0x54 and 0x3C, then the values the
/// full game's parts check at their start (0xBC bit 4, 0xC6 bit 7, 0xE4 bits
/// 2-5 = 0x14, 0xF2 = 4000, 0xDC = 33); without them parts 16002 and up end
/// all their threads.
inline std::vector<IVar> presetVars() {
  return {{0x54, 129},  {0x3C, 12345}, {0xBC, 0x10}, {0xC6, 0x80},
          {0xE4, 0x14}, {0xF2, 4000},  {0xDC, 33}};
}

/// Game strings of a data set (its strings.json), empty when absent.
inline StringMap loadStrings(const std::string& dir) {
  StringMap out;
  auto bytes = ReadFile(JoinPath(dir, "strings.json"));
  if (!bytes.ok()) return out;
  auto obj = awbase::Object(std::span<const uint8_t>(*bytes));
  if (!obj.ok()) return out;
  for (const auto& [k, v] : *obj) {
    auto n = awbase::ParseNum(awbase::Value(k));
    if (!n.ok()) continue;
    const std::string* text = std::get_if<std::string>(&v.V);
    out[int(*n)] = text ? *text : "";
  }
  return out;
}

}  // namespace polycart::awvm::testdata

#endif  // POLYCART_AWVM_TESTDATA_H_
