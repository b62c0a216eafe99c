// The built-in 3x4 font and the NES colour numbers the planner may use.
#include <algorithm>
#include <iterator>

#include "awbase/awbase.h"

namespace polycart::awbase {

namespace {

// Codes 32 to 95, four rows of three cells each, "#" ink.
const char* const kPatterns[64] = {
    "... ... ... ...", ".#. .#. ... .#.", "#.# #.# ... ...", "#.# ### ### #.#", ".## ##. .## ##.",
    "#.. ..# .#. #.#", ".#. ##. #.# .##", ".#. .#. ... ...", "..# .#. .#. ..#", "#.. .#. .#. #..",
    "#.# .#. #.# ...", "... .#. ### .#.", "... ... .#. #..", "... ... ### ...", "... ... ... .#.",
    "..# .#. .#. #..", "### #.# #.# ###", ".#. ##. .#. ###", "##. ..# .#. ###", "### .## ..# ###",
    "#.# #.# ### ..#", "### ##. ..# ##.", ".## #.. ### ###", "### ..# .#. .#.", "### ### #.# ###",
    "### ### ..# ##.", "... .#. ... .#.", "... .#. .#. #..", "..# .#. .#. ..#", "... ### ... ###",
    "#.. .#. .#. #..", "##. ..# .#. .#.", "### #.# #.. ###", ".#. #.# ### #.#", "##. ### #.# ##.",
    ".## #.. #.. .##", "##. #.# #.# ##.", "### ##. #.. ###", "### ##. #.. #..", ".## #.. #.# .##",
    "#.# ### #.# #.#", "### .#. .#. ###", "..# ..# #.# .#.", "#.# ##. #.# #.#", "#.. #.. #.. ###",
    "#.# ### ### #.#", "##. #.# #.# #.#", ".#. #.# #.# .#.", "##. #.# ##. #..", ".#. #.# ##. .##",
    "##. #.# ##. #.#", ".## #.. ..# ##.", "### .#. .#. .#.", "#.# #.# #.# ###", "#.# #.# #.# .#.",
    "#.# ### ### #.#", "#.# .#. .#. #.#", "#.# #.# .#. .#.", "### .#. #.. ###", ".## .#. .#. .##",
    "#.. .#. .#. ..#", "##. .#. .#. ##.", ".#. #.# ... ...", "... ... ... ###",
};

// Groups are split at single blanks; a group's fourth and later characters
// and a fifth group are ignored.
Glyph parseGlyph(const char* p) {
  Glyph g{};
  int row = 0, col = 0;
  for (; *p != '\0'; p++) {
    if (*p == ' ') {
      row++;
      col = 0;
      continue;
    }
    if (row < 4 && col < 3) g[row][col] = *p == '#';
    col++;
  }
  return g;
}

}  // namespace

const std::map<uint8_t, Glyph>& Glyphs() {
  static const std::map<uint8_t, Glyph> glyphs = [] {
    std::map<uint8_t, Glyph> m;
    for (int i = 0; i < 64; i++) m[uint8_t(32 + i)] = parseGlyph(kPatterns[i]);
    return m;
  }();
  return glyphs;
}

const std::vector<int>& NesUsable() {
  // The blacker-than-black 0x0D, the mirrored blacks and the extra greys
  // and white are left out; 0x0F is the one black.
  static const std::vector<int> usable = [] {
    const int excluded[] = {0x0D, 0x0E, 0x1D, 0x1E, 0x1F, 0x20, 0x2E, 0x2F, 0x3E, 0x3F};
    std::vector<int> v;
    for (int c = 0; c < 64; c++) {
      if (std::find(std::begin(excluded), std::end(excluded), c) == std::end(excluded)) {
        v.push_back(c);
      }
    }
    return v;
  }();
  return usable;
}

}  // namespace polycart::awbase
