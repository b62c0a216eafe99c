// Helpers shared by the builder's tests: temporary folders, file reading,
// parsing the generated ".byte" tables, and a tiny 6502 that runs the
// generated upload code.
#ifndef POLYCART_BUILDRUNTIME_TESTUTIL_TEST_H_
#define POLYCART_BUILDRUNTIME_TESTUTIL_TEST_H_

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "result/file.h"
#include "result/result.h"
#include "testsupport/testsupport.h"

namespace polycart::buildruntime::testing {

using TempDir = polycart::testsupport::TempDir;

inline std::string readText(const std::string& path) {
  auto b = ReadFile(path);
  if (!b.ok()) return "<" + b.error().message() + ">";
  return std::string(b->begin(), b->end());
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) lines.push_back(l);
  return lines;
}

/// The values of the ".byte" lines of an assembler text, by the label
/// above them ("" for values before any label).
inline std::map<std::string, std::vector<int>> parseTables(const std::string& text) {
  std::map<std::string, std::vector<int>> out;
  std::string label;
  for (const auto& line : splitLines(text)) {
    if (!line.empty() && line.back() == ':' && line[0] != ' ') {
      label = line.substr(0, line.size() - 1);
      out[label];
      continue;
    }
    auto pos = line.find(".byte ");
    if (pos == std::string::npos) continue;
    std::string rest = line.substr(pos + 6);
    rest = rest.substr(0, rest.find(';'));
    std::istringstream in(rest);
    std::string item;
    while (std::getline(in, item, ',')) {
      auto d = item.find('$');
      out[label].push_back(static_cast<int>(std::stoi(item.substr(d + 1), nullptr, 16)));
    }
  }
  return out;
}

/// Just enough of a 6502 for the generated upload code: the instructions
/// it uses, a flat 64 KB memory, and a hook that sees every store.
struct Cpu {
  uint8_t a = 0, x = 0, y = 0;
  bool z = false, n = false;
  std::vector<uint8_t> mem = std::vector<uint8_t>(65536, 0);
  std::function<void(int addr, uint8_t v)> onStore;
  int steps = 0;

  void setNZ(uint8_t v) {
    z = v == 0;
    n = (v & 0x80) != 0;
  }
  void store(int addr, uint8_t v) {
    if (onStore) onStore(addr, v);
    mem[static_cast<size_t>(addr & 0xFFFF)] = v;
  }
  int word(int pc) const {
    return mem[static_cast<size_t>(pc)] | mem[static_cast<size_t>(pc + 1)] << 8;
  }

  /// Runs from pc until the RTS that returns from it; false on an unknown
  /// opcode or a runaway loop.
  bool call(int pc) {
    for (;;) {
      if (++steps > 1000000) return false;
      uint8_t op = mem[static_cast<size_t>(pc)];
      switch (op) {
        case 0xAD:
          a = mem[static_cast<size_t>(word(pc + 1))];
          setNZ(a);
          pc += 3;
          break;
        case 0x8D:
          store(word(pc + 1), a);
          pc += 3;
          break;
        case 0xBD:
          a = mem[static_cast<size_t>((word(pc + 1) + x) & 0xFFFF)];
          setNZ(a);
          pc += 3;
          break;
        case 0x9D:
          store((word(pc + 1) + x) & 0xFFFF, a);
          pc += 3;
          break;
        case 0xA5:
          a = mem[mem[static_cast<size_t>(pc + 1)]];
          setNZ(a);
          pc += 2;
          break;
        case 0x09:
          a |= mem[static_cast<size_t>(pc + 1)];
          setNZ(a);
          pc += 2;
          break;
        case 0xA9:
          a = mem[static_cast<size_t>(pc + 1)];
          setNZ(a);
          pc += 2;
          break;
        case 0xCA:
          x--;
          setNZ(x);
          pc += 1;
          break;
        case 0xE8:
          x++;
          setNZ(x);
          pc += 1;
          break;
        case 0x88:
          y--;
          setNZ(y);
          pc += 1;
          break;
        case 0xF0:
          pc += 2 + (z ? static_cast<int8_t>(mem[static_cast<size_t>(pc + 1)]) : 0);
          break;
        case 0x10:
          pc += 2 + (!n ? static_cast<int8_t>(mem[static_cast<size_t>(pc + 1)]) : 0);
          break;
        case 0x4C:
          pc = word(pc + 1);
          break;
        case 0x60:
          return true;
        default:
          return false;
      }
    }
  }
};

}  // namespace polycart::buildruntime::testing

#endif  // POLYCART_BUILDRUNTIME_TESTUTIL_TEST_H_
