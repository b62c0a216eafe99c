/*
 * Formats printf-style text into strings, decodes UTF-8 and quotes text for messages. Quote walks
 * its input with DecodeUtf8, copies what is printable and escapes the rest, so its result is valid
 * UTF-8 even when the input is not.
 */
#include "result/text.h"

#include <cstdio>

namespace polycart {

std::string Vsprintf(const char* format, va_list args) {
  va_list copy;
  // Measuring uses up an argument list, and the second call needs a fresh one.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // An empty result and a formatting error both give an empty string.
  if (n <= 0) return std::string();
  // One byte more for the terminator that vsnprintf writes; the resize below drops it again.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(s.data(), s.size(), format, args);
  s.resize(static_cast<size_t>(n));
  return s;
}

std::string Sprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = Vsprintf(format, args);
  va_end(args);
  return s;
}

// Returns the length of the character at i, or 0 if the bytes there are malformed, in which case
// out is not set. The caller must keep i below s.size().
size_t DecodeUtf8(std::string_view s, size_t i, char32_t* out) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n;
  char32_t cp;
  if (c < 0x80) {
    *out = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  // The text ends in the middle of a character.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; k++) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // kMin holds the smallest value that needs n bytes. C0 AF decodes to 0x2F with n = 2, which is
  // below 0x80, so this overlong form is rejected, as are surrogates.
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *out = cp;
  return n;
}

namespace {

// Printable in the sense of the quoting rule: graphic characters and the
// plain space. Control characters, the C1 range, format and separator
// characters beyond ASCII are escaped.
bool printable(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp < 0xA0) return false;
  if (cp == 0xAD) return false;                          // soft hyphen
  // U+2000 to U+200A count as printable, U+200B to U+200F do not.
  if (cp >= 0x2000 && cp <= 0x200F) return cp < 0x200B;  // spaces ok, ZW* not
  if (cp >= 0x2028 && cp <= 0x202F) return false;        // separators, bidi
  if (cp >= 0x2060 && cp <= 0x206F) return false;
  if (cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB)) return false;
  if (cp == 0xFFFE || cp == 0xFFFF) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;  // private use
  if (cp >= 0xF0000) return false;
  return true;
}

}  // namespace

std::string Quote(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t n = DecodeUtf8(s, i, &cp);
    if (n == 0) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      // Skips just the one bad byte, so decoding can pick up again at the next.
      i++;
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        if (printable(cp)) {
          out.append(s.substr(i, n));
        } else if (cp < 0x80) {
          // ASCII control characters without a short escape, such as 0x01, which becomes \x01.
          out += "\\x";
          out += kHex[cp >> 4];
          out += kHex[cp & 15];
        } else if (cp < 0x10000) {
          out += Sprintf("\\u%04x", static_cast<unsigned>(cp));
        } else {
          out += Sprintf("\\U%08x", static_cast<unsigned>(cp));
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

}  // namespace polycart
