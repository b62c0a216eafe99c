// The conversion configuration: which parts to convert and how, read from a
// JSON file or taken from a built-in preset, and the strings file reader.
#ifndef POLYCART_NESCONVERT_CONFIG_H_
#define POLYCART_NESCONVERT_CONFIG_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "awbase/awbase.h"
#include "result/result.h"

namespace polycart::nesconvert {

/// A skip from one part to another.
struct SkipSpec {
  int From = 0;
  int To = 0;
  bool operator==(const SkipSpec&) const = default;
};

/// What steers a conversion. A value-initialised Config is "no configuration
/// at all"; a configuration file starts from other defaults (ParseConfig).
struct Config {
  /// Directory a relative StringsPath is resolved against ("" = the working
  /// directory).
  std::string Dir;
  /// Part number -> palette, bytecode, polygon and second polygon resources.
  std::map<int, std::array<int, 4>> Parts;
  /// Parts replaces the built-in part table (even when empty).
  bool HasParts = false;
  int FirstPart = 0;
  bool HasFirstPart = false;
  bool ColourPlans = false;
  bool DPCMSFX = false;
  double ProfileSeconds = 0;
  bool ProfileDemo3 = false;
  bool ProfileWalkers = false;
  /// Path of strings.json; empty means no strings.
  std::string StringsPath;
  /// Variables preset at start, in the order read (duplicates kept).
  std::vector<awbase::IVar> InitialVars;
  std::optional<SkipSpec> SkipIntro;
  std::map<int, int> SkipParts;
};

/// Reads a configuration file's text; dir becomes Config::Dir.
Result<Config> ParseConfig(std::span<const uint8_t> bytes, const std::string& dir);

/// A built-in preset by name ("demo"/"awdemo.json", "full"/"awfull.json",
/// also as the last element of a path, in any case). No value when there is
/// no such preset; an error when the preset's text does not parse.
Result<std::optional<Config>> PresetConfig(const std::string& name);

/// The built-in part table, used when a configuration names no parts.
const std::map<int, awbase::PartRes>& defaultParts();

/// The part table a conversion uses: the configuration's own when it has
/// one, else the built-in table.
std::map<int, awbase::PartRes> PartTable(const Config& cfg);

/// The strings of strings.json by number; an empty map when the
/// configuration names no strings file.
Result<std::map<int, std::string>> LoadStrings(const Config& cfg);

/// The path LoadStrings reads: StringsPath, taken relative to Dir unless it
/// is absolute; "" when there is no strings file.
std::string StringsFile(const Config& cfg);

/// The strings of the given strings.json contents (what LoadStrings does
/// once the file is read).
Result<std::map<int, std::string>> ParseStrings(std::span<const uint8_t> bytes);

}  // namespace polycart::nesconvert

#endif  // POLYCART_NESCONVERT_CONFIG_H_
