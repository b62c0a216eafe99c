// polycart buildruntime: regenerates and assembles the 6502 runtime.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "buildruntime/buildruntime.h"
#include "commands.h"
#include "options.h"

namespace polycart::cmd {

namespace {

// A decimal integer with an optional sign and nothing else. A number too
// large for an int becomes INT_MIN or INT_MAX, which the builder refuses
// as a window row.
std::optional<int> parseInt(const std::string& s) {
  size_t digits = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (digits == s.size()) return std::nullopt;
  for (size_t i = digits; i < s.size(); i++)
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  errno = 0;
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (errno == ERANGE || v > INT_MAX) return v < 0 ? INT_MIN : INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

Status cmdBuildRuntime(const std::vector<std::string>& args) {
  std::string root;
  int row = 0;
  for (size_t i = 0; i < args.size(); i++) {
    auto v = takeValue(args, &i, "--window-row");
    if (!v.ok()) return v.error();
    if (v->has_value()) {
      auto n = parseInt(**v);
      if (!n) return Errorf("--window-row needs a number: %s", (*v)->c_str());
      row = *n;
      continue;
    }
    v = takeValue(args, &i, "--root");
    if (!v.ok()) return v.error();
    if (v->has_value()) {
      root = **v;
      continue;
    }
    if (args[i] == "--as65") {
      return Errorf(
          "--as65: this build has no as65 fallback assembler; install the cc65 tools "
          "(ca65 and ld65) or use the tools/build_runtime script instead");
    }
    return Errorf("unrecognised argument %s", Quote(args[i]).c_str());
  }
  return buildruntime::Run(root, row, logf);
}

}  // namespace polycart::cmd
