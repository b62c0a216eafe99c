/*
 * Parses options written as "--name value" or "--name=value". argParser::parse offers each
 * argument to takeValue once per known name; what no name claims is either rejected as an option
 * or kept as positional.
 */
#include "options.h"

#include "result/text.h"

namespace polycart::cmd {

Result<std::optional<std::string>> takeValue(const std::vector<std::string>& args, size_t* i,
                                             std::string_view name) {
  const std::string& arg = args[*i];
  if (arg == name) {
    if (*i + 1 >= args.size()) return Errorf("flag needs an argument: %s", arg.c_str());
    // Moves the caller's index onto the value, so its loop doesn't read it again.
    ++*i;
    return std::optional<std::string>(args[*i]);
  }
  // "--out=x.nes" yields "x.nes" and "--out=" an empty value, but "--output" is no match.
  if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
      arg[name.size()] == '=') {
    return std::optional<std::string>(arg.substr(name.size() + 1));
  }
  return std::optional<std::string>();
}

Status argParser::parse(const std::vector<std::string>& args) {
  struct Field {
    const char* name;
    std::string* dst;
  };
  const Field fields[] = {{"-o", &out},          {"--out", &out},
                          {"--config", &config}, {"--runtime", &runtime},
                          {"--report", &report}, {"--strings", &strings}};
  for (size_t i = 0; i < args.size(); i++) {
    bool taken = false;
    for (const Field& f : fields) {
      auto v = takeValue(args, &i, f.name);
      if (!v.ok()) return v.error();
      if (!v->has_value()) continue;
      *f.dst = **v;
      // Tells an explicit "--strings=" from an absent option, since both leave the string empty.
      if (f.dst == &strings) stringsGiven = true;
      taken = true;
      break;
    }
    if (taken) continue;
    if (isOption(args[i])) return Errorf("unrecognised argument %s", Quote(args[i]).c_str());
    positional.push_back(args[i]);
  }
  return Ok();
}

}  // namespace polycart::cmd
