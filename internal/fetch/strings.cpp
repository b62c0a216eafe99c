/*
 * Extracts numbered strings from a game executable and stores them as JSON keyed by hexadecimal
 * number. ExtractDOSDemoStrings checks for LZEXE and EXEPACK packing before it calls
 * ParseStringTable, which also accepts an image directly in either byte order. The parser converts
 * the text to UTF-8 in a StringMap. WriteStringsJSON can lay that map over the strings of an
 * existing file, then has FormatStringsJSON print the result and replaces the file.
 */
#include "fetch/strings.h"

#include <algorithm>

#include "awbase/awbase.h"
#include "fetch/unpack.h"
#include "result/file.h"
#include "result/text.h"

namespace polycart::fetch {

namespace {

// Appends the UTF-8 form of a code point.
void putUtf8(std::string* out, char32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // For example, U+00E9 gives C3 A9: the top bits, 3, go into the first byte and the low six,
    // 0x29, into the second.
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes the UTF-8 sequence at s[i] into *cp and returns its length; an
// invalid sequence yields U+FFFD for one byte.
size_t nextCodePoint(std::string_view s, size_t i, char32_t* cp) {
  size_t n = DecodeUtf8(s, i, cp);
  if (n != 0) return n;
  *cp = 0xFFFD;
  // A length of one keeps the caller's loop moving past bytes that cannot be decoded.
  return 1;
}

// The JSON string literal of a UTF-8 text: quote, backslash, control
// characters and the two line separators escaped, everything else as is.
void putJSONString(std::string* out, std::string_view s) {
  out->push_back('"');
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    i += nextCodePoint(s, i, &cp);
    // Each continue below belongs to the for loop, so a character with a short escape skips the
    // general handling after the switch.
    switch (cp) {
      case '"':
        *out += "\\\"";
        continue;
      case '\\':
        *out += "\\\\";
        continue;
      case '\b':
        *out += "\\b";
        continue;
      case '\f':
        *out += "\\f";
        continue;
      case '\n':
        *out += "\\n";
        continue;
      case '\r':
        *out += "\\r";
        continue;
      case '\t':
        *out += "\\t";
        continue;
      default:
        break;
    }
    if (cp < 0x20 || cp == 0x2028 || cp == 0x2029) {
      *out += Sprintf("\\u%04x", static_cast<unsigned>(cp));
    } else {
      putUtf8(out, cp);
    }
  }
  out->push_back('"');
}

// The strings of an existing strings.json; a missing file gives none.
Result<StringMap> readExisting(const std::string& path) {
  StringMap m;
  auto bytes = ReadFile(path);
  if (!bytes.ok()) {
    // Only absence counts as an empty start. Any other read error is returned, so a merge does not
    // replace a file whose strings it could not load.
    if (IsNotExist(bytes.error())) return m;
    return bytes.error();
  }
  auto obj = awbase::Object(*bytes);
  if (!obj.ok()) return Error::wrap(Sprintf("parse existing %s", path.c_str()), obj.error());
  for (const auto& [key, value] : *obj) {
    auto num = awbase::ParseNum(awbase::Value(key));
    if (!num.ok()) {
      return Error::wrap(Sprintf("parse key %s in %s", Quote(key).c_str(), path.c_str()),
                         num.error());
    }
    // Entries whose value is not a string are not taken over.
    if (const auto* text = std::get_if<std::string>(&value.V)) m[*num] = *text;
  }
  return m;
}

}  // namespace

std::string latin1ToString(std::span<const uint8_t> bytes) {
  std::string s;
  s.reserve(bytes.size());
  // A Latin-1 byte equals its code point, so no table is needed. Carriage returns, the line breaks
  // of the source text, become line feeds.
  for (uint8_t b : bytes) putUtf8(&s, b == 13 ? 10 : b);
  return s;
}

Result<StringMap> ParseStringTable(std::span<const uint8_t> image, Order order) {
  static const char kFirst[] = "P E A N U T";
  // The search pattern is the first entry: number 1 in two bytes, big-endian until swapped, then
  // the 11 characters of its text. The text's terminating zero is not part of the match.
  uint8_t pattern[13] = {0, 1};
  if (order == Order::Little) std::swap(pattern[0], pattern[1]);
  std::copy(kFirst, kFirst + 11, pattern + 2);
  auto it = std::search(image.begin(), image.end(), pattern, pattern + 13);
  if (it == image.end()) return Errorf("string table not found in executable");

  const size_t start = static_cast<size_t>(it - image.begin());
  StringMap m;
  // p stays below image.size(), thanks to the check on next at the end of the loop, so the
  // subtraction cannot wrap around.
  for (size_t p = start; image.size() - p >= 2;) {
    unsigned num =
        order == Order::Big ? (image[p] << 8) | image[p + 1] : image[p] | (image[p + 1] << 8);
    // Either number marks the end of the table.
    if (num == 0 || num == 0xFFFF) break;
    auto text = image.begin() + static_cast<std::ptrdiff_t>(p + 2);
    auto zero = std::find(text, image.end(), 0);
    // Text that runs to the end of the image without a terminator is dropped, and the entries
    // before it are kept.
    if (zero == image.end()) break;
    m[num] = latin1ToString(std::span<const uint8_t>(text, zero));
    // The next entry starts at least two bytes past the terminator, at an
    // even distance from the table start.
    size_t next = static_cast<size_t>(zero - image.begin()) + 2;
    // With the table at 100, the first text fills 102 to 112 and its zero is at 113. next is then
    // 115, an odd 15 from the start, and moves to 116.
    if ((next - start) % 2 != 0) next++;
    if (next >= image.size()) break;
    p = next;
  }
  // Happens when the very first entry has no terminator.
  if (m.empty()) return Errorf("string table was empty");
  return m;
}

Result<StringMap> ExtractDOSDemoStrings(std::span<const uint8_t> exe) {
  static const uint8_t kFab[] = {'*', 'F', 'A', 'B', '*'};
  Bytes image;
  bool haveImage = false;
  int codeSegment = 0;
  if (std::search(exe.begin(), exe.end(), kFab, kFab + 5) != exe.end()) {
    auto lz = UnLZEXE91(exe);
    if (!lz.ok()) return lz.error();
    image = std::move(lz->Image);
    codeSegment = lz->CodeSegment;
    haveImage = true;
  } else if (exe.size() > 27 && exe[0] == 'M' && exe[1] == 'Z') {
    // The DOS header gives its own size in 16-byte paragraphs, so a value of 32 means the program
    // image starts at byte 512.
    size_t off = size_t{static_cast<uint16_t>(exe[8] | (exe[9] << 8))} * 16;
    if (exe.size() >= off) {
      image.assign(exe.begin() + static_cast<std::ptrdiff_t>(off), exe.end());
      // The initial code segment, counted in paragraphs from the start of the image rather than of
      // the file.
      codeSegment = exe[22] | (exe[23] << 8);
      haveImage = true;
    }
  }

  std::span<const uint8_t> table = exe;
  // Declared at this level because table may refer to its bytes until the parse below is done.
  Bytes unpacked;
  size_t h = static_cast<size_t>(codeSegment) * 16;
  // The signature test reads up to h + 17. Checking for 18 bytes first keeps image.size() - 18
  // from wrapping around on a short image.
  if (haveImage && image.size() >= 18 && h <= image.size() - 18 &&
      ((image[h + 14] == 'R' && image[h + 15] == 'B') ||
       (image[h + 16] == 'R' && image[h + 17] == 'B'))) {
    auto ex = UnEXEPACK(image, codeSegment);
    if (!ex.ok()) return ex.error();
    unpacked = std::move(*ex);
    table = unpacked;
  }
  return ParseStringTable(table, Order::Little);
}

std::string FormatStringsJSON(const StringMap& strings) {
  std::string out = "{\n";
  size_t i = 0;
  for (const auto& [num, text] : strings) {
    // Negative numbers keep their sign in front of the prefix, so that the
    // key reads back as the same number.
    if (num < 0) {
      // Adding 1 before negating avoids overflow for the most negative number. For -1 this gives
      // 0, then 1, printed as "-0x001".
      out += Sprintf(" \"-0x%03llX\": ", static_cast<unsigned long long>(-(num + 1)) + 1);
    } else {
      out += Sprintf(" \"0x%03llX\": ", static_cast<unsigned long long>(num));
    }
    putJSONString(&out, text);
    if (++i < strings.size()) out += ",";
    out += "\n";
  }
  out += "}\n";
  return out;
}

Result<WriteCounts> WriteStringsJSON(const std::string& path, const StringMap& strings,
                                     bool merge) {
  StringMap all;
  if (merge) {
    auto existing = readExisting(path);
    if (!existing.ok()) return existing.error();
    all = std::move(*existing);
  }
  // Applied after the existing strings, so a new text wins where both have the same number.
  for (const auto& [num, text] : strings) all[num] = text;
  std::string text = FormatStringsJSON(all);
  std::string dir = DirName(path);
  if (!dir.empty() && dir != ".") POLYCART_RETURN_IF_ERROR(MakeDirs(dir));
  POLYCART_RETURN_IF_ERROR(WriteFileAtomic(path, text));
  // The first count is the strings passed in, the second the size of the file's map. Merging
  // numbers 3 and 4 into a file with 1, 2 and 3 gives 2 and 4.
  return WriteCounts{static_cast<int>(strings.size()), static_cast<int>(all.size())};
}

}  // namespace polycart::fetch
