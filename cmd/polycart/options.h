// Option parsing shared by the sub-commands: the rule by which every option
// takes its value, and the parser of convert and info.
#ifndef POLYCART_CMD_OPTIONS_H_
#define POLYCART_CMD_OPTIONS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result/result.h"

namespace polycart::cmd {

/// The value of option name at args[*i], when args[*i] is that option: the
/// exact text (the next argument is the value, whatever it looks like, and
/// is consumed) or the option followed by "=" (everything after the first
/// "=", possibly empty). No value when args[*i] is another argument; the
/// error "flag needs an argument: ARG" when the value is missing.
Result<std::optional<std::string>> takeValue(const std::vector<std::string>& args, size_t* i,
                                             std::string_view name);

/// The parsed arguments of convert and info.
struct argParser {
  std::vector<std::string> positional;  ///< non-options, in order
  std::string out;                      ///< -o / --out
  std::string config;                   ///< --config
  std::string runtime;                  ///< --runtime
  std::string report;                   ///< --report
  std::string strings;                  ///< --strings
  bool stringsGiven = false;            ///< --strings appeared, even empty

  /// Fills the fields from the arguments after the sub-command name; the
  /// last of repeated options wins. Fails on an unknown option.
  Status parse(const std::vector<std::string>& args);
};

/// True for an argument that looks like an option: non-empty, starting
/// with "-".
inline bool isOption(const std::string& arg) { return !arg.empty() && arg[0] == '-'; }

}  // namespace polycart::cmd

#endif  // POLYCART_CMD_OPTIONS_H_
