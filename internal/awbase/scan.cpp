// The static walk over a part's bytecode.
#include <vector>

#include "awbase/awbase.h"

namespace polycart::awbase {

namespace {

// Big-endian and without a bounds check; the scan calls it only after the whole instruction is
// known to fit.
int be16(std::span<const uint8_t> code, int p) { return code[p] << 8 | code[p + 1]; }

// Length of an opSprite instruction from the operand bits of its opcode.
int spriteLen(uint8_t o) {
  int n = 3;
  n += (o & 0x30) ? 1 : 2;
  n += (o & 0x0C) ? 1 : 2;
  if (((o >> 1) & 1) != (o & 1)) n += 1;
  return n;
}

// Indexed by opcodes 0x00 to 0x1A. The 0 at 0x0A is opCondJmp, whose length InstrLen works out
// from its condition byte before reaching this table.
const int kLen[0x1B] = {4, 3, 3, 4, 3, 1, 1, 3, 4, 4, 0, 3, 4, 2,
                        3, 3, 2, 1, 6, 3, 4, 4, 4, 4, 6, 3, 6};

// Adds colour c to a count map, remembering first-met order.
void countColour(std::map<int, int>& counts, std::vector<int>& order, int c) {
  if (counts.find(c) == counts.end()) order.push_back(c);
  counts[c]++;
}

}  // namespace

// The length may run past the end of the code, so the caller must compare pos plus length with the
// size before reading operands.
std::pair<int, bool> InstrLen(std::span<const uint8_t> code, int pos) {
  if (pos < 0 || pos >= static_cast<int>(code.size())) return {0, false};
  uint8_t op = code[pos];
  if (op >= 0x80) return {4, true};
  if (op >= 0x40) return {spriteLen(op), true};
  if (op >= 0x1B) return {0, false};
  if (op == opCondJmp) {
    if (pos + 1 >= static_cast<int>(code.size())) return {0, false};
    uint8_t cond = code[pos + 1];
    return {(cond & 0xC0) == 0x40 ? 7 : 6, true};
  }
  return {kLen[op], true};
}

// Depth-first walk: the inner loop follows fall-through while branch targets wait on the stack.
// Targets are pushed unchecked; the inner loop's condition drops those outside the code or already
// visited.
ScanOut ScanBytecode(std::span<const uint8_t> code) {
  ScanOut out;
  const int size = static_cast<int>(code.size());
  std::vector<bool> visited(code.size(), false);
  std::vector<int> stack{0};
  while (!stack.empty()) {
    int a = stack.back();
    stack.pop_back();
    // Follow one path until it ends, is already known or cannot be decoded.
    while (a >= 0 && a < size && !visited[a]) {
      // Marked before decoding, so a jump to itself ends on the second look. Each offset is
      // counted at most once, which bounds Reached by the code size.
      visited[a] = true;
      out.Reached++;
      auto [n, ok] = InstrLen(code, a);
      if (!ok || a + n > size) {
        out.Bad.push_back(a);
        break;
      }
      uint8_t op = code[a];
      switch (op) {
        case opCall:
        case opJmp:
          stack.push_back(be16(code, a + 1));
          break;
        case opSetVec:
        case opDbra:
          stack.push_back(be16(code, a + 2));
          break;
        case opCondJmp:
          // The target is the last two bytes, at a + 4 or a + 5 for lengths 6 and 7.
          stack.push_back(be16(code, a + n - 2));
          break;
        case opSetPalette:
          out.Palettes.insert(code[a + 1]);
          break;
        case opFillPage:
          countColour(out.Fills, out.FillOrder, code[a + 2] & 0x0F);
          break;
        case opDrawString:
          out.Strings.insert(be16(code, a + 1));
          countColour(out.TextColour, out.TextOrder, code[a + 5] & 0x0F);
          break;
        case opSound:
          out.Sounds++;
          if (int r = be16(code, a + 1); r != 0) out.SoundRes.insert(r);
          break;
        case opLoad: {
          int r = be16(code, a + 1);
          if (r <= kPartBase) {
            out.Resources.insert(r);
          } else {
            out.Parts.insert(r);
          }
          break;
        }
        case opMusic:
          out.Music++;
          if (int r = be16(code, a + 1); r != 0) out.Modules.insert(r);
          break;
        default:
          break;
      }
      // opCall is absent here because the walk goes on after a call as well as into its target.
      if (op == opRet || op == opJmp || op == opKill) break;
      a += n;
    }
  }
  return out;
}

}  // namespace polycart::awbase
