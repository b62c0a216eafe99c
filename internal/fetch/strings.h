// The game's string tables: finding them in the executables, turning their
// Latin-1 texts into UTF-8, and writing strings.json.
#ifndef POLYCART_FETCH_STRINGS_H_
#define POLYCART_FETCH_STRINGS_H_

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "result/result.h"

namespace polycart::fetch {

/// Game strings by number.
using StringMap = std::map<int64_t, std::string>;

/// Byte order of a string table's numbers.
enum class Order { Little, Big };

/// The strings of the first table in the image, found by its first entry
/// (number 1, text "P E A N U T..."). Fails when there is no table or the
/// table holds no string.
Result<StringMap> ParseStringTable(std::span<const uint8_t> image, Order order);

/// The UTF-8 text of Latin-1 bytes; a carriage return becomes a line feed.
std::string latin1ToString(std::span<const uint8_t> bytes);

/// The strings of the DOS demo's executable, unpacking LZEXE 0.91 and
/// EXEPACK where the file is packed with them.
Result<StringMap> ExtractDOSDemoStrings(std::span<const uint8_t> exe);

/// The strings.json text of a map: one line per string in ascending order,
/// keys as "0x%03X".
std::string FormatStringsJSON(const StringMap& strings);

/// Counts returned by WriteStringsJSON.
struct WriteCounts {
  int Given = 0;    ///< strings passed in
  int Written = 0;  ///< strings in the written file
};

/// Writes strings to path; with merge, the strings already in the file are
/// kept unless a new one has the same number. The file is replaced only
/// after the whole text is built.
Result<WriteCounts> WriteStringsJSON(const std::string& path, const StringMap& strings, bool merge);

}  // namespace polycart::fetch

#endif  // POLYCART_FETCH_STRINGS_H_
