// Text drawing with the built-in 3 x 4 font.
#include <array>
#include <string>

#include "awvm/pagestats.h"
#include "awvm/vm.h"

namespace polycart::awvm {

namespace {

// The font as a lookup table by code, built once.
struct Font {
  // Codes without a glyph stay all zero: they draw nothing but still take up a character cell.
  std::array<awbase::Glyph, 256> glyph{};
  Font() {
    for (const auto& [code, g] : awbase::Glyphs()) glyph[code] = g;
  }
};

const Font& font() {
  static const Font f;
  return f;
}

// Decodes one UTF-8 character at s[i], advancing i; invalid bytes give
// U+FFFD one byte at a time.
uint32_t nextRune(const std::string& s, size_t& i) {
  auto c = uint8_t(s[i]);
  if (c < 0x80) {
    i++;
    return c;
  }
  size_t n;
  uint32_t r;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 1;
    r = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 2;
    r = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 3;
    r = c & 0x07;
  } else {
    i++;
    return 0xFFFD;
  }
  // The character needs n + 1 bytes; checking here keeps the loop below inside the string.
  if (s.size() - i <= n) {
    i++;
    return 0xFFFD;
  }
  for (size_t k = 1; k <= n; k++) {
    auto cc = uint8_t(s[i + k]);
    if ((cc & 0xC0) != 0x80) {
      i++;
      return 0xFFFD;
    }
    r = (r << 6) | (cc & 0x3F);
  }
  // Smallest code point for each count of continuation bytes. It rejects overlong forms such as E0
  // 80 80, which would decode to 0.
  static constexpr uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (r < kMin[n] || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) {
    i++;
    return 0xFFFD;
  }
  i += n + 1;
  return r;
}

}  // namespace

void VM::drawText(int number, int column, int row, int colour) {
  auto it = Strings->find(number);
  if (it == Strings->end() || it->second.empty()) return;
  const std::string& s = it->second;
  bool newline = s.find('\n') != std::string::npos;
  if (!newline) {
    // Counting stops at 17, enough to know that the text is long. The first text of at most 16
    // characters on one line is not drawn while the page's Psub flag is clear; it only sets the
    // flag.
    size_t chars = 0;
    for (size_t i = 0; i < s.size() && chars <= 16; chars++) nextRune(s, i);
    if (chars <= 16 && !Psub[Work]) {
      Psub[Work] = true;
      return;
    }
  }
  // Older unsettled pixels must take the current palette before new ones are marked, or both would
  // later settle to the same one.
  if (Work == 0) settleAll();
  uint8_t tag = Work == 0 ? kUnsettled : uint8_t(Want);
  if (Work == 0) unsettled_[0] = true;
  auto ink = uint8_t(colour & 0x0F);
  int x0 = column * 4, x = x0, y = row;
  const Font& f = font();
  uint8_t* page = Pages[Work].data();
  uint8_t* tags = Tags[Work].data();
  for (size_t i = 0; i < s.size();) {
    uint32_t ch = nextRune(s, i);
    if (ch == '\n') {
      x = x0;
      y += 8;
      continue;
    }
    // Lower case is drawn with the capitals' glyphs.
    if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    if (ch > 255) ch = ' ';
    const awbase::Glyph& g = f.glyph[ch];
    // y counts in game lines, 8 to a text line, and pageRow converts it to a row of the reduced
    // page.
    int pr = pageRow(y);
    for (int gr = 0; gr < 4; gr++) {
      for (int gc = 0; gc < 3; gc++) {
        if (!g[size_t(gr)][size_t(gc)] || x + gc >= kPageW || pr + gr >= kPageH) continue;
        size_t at = size_t((pr + gr) * kPageW + x + gc);
        page[at] = ink;
        tags[at] = tag;
      }
    }
    x += 4;
  }
}

}  // namespace polycart::awvm
