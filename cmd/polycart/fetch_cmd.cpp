// polycart fetch-demo and fetch-full: get the game's data files.
#include "commands.h"
#include "fetch/amiga.h"
#include "fetch/demo.h"
#include "options.h"
#include "result/file.h"

namespace polycart::cmd {

namespace {

// One option of a fetch command and where its value goes.
struct fetchOption {
  const char* name;
  std::string* dst;
};

// Walks the arguments: known options set their values, other options fail at
// once, the rest are positional; at most one positional argument is allowed.
Result<std::string> parseFetch(const std::vector<std::string>& args,
                               std::initializer_list<fetchOption> options,
                               const std::string& defaultOut) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); i++) {
    bool taken = false;
    for (const fetchOption& o : options) {
      auto v = takeValue(args, &i, o.name);
      if (!v.ok()) return v.error();
      if (!v->has_value()) continue;
      *o.dst = **v;
      taken = true;
      break;
    }
    if (taken) continue;
    if (isOption(args[i])) return Errorf("unrecognised argument %s", Quote(args[i]).c_str());
    positional.push_back(args[i]);
  }
  if (positional.size() > 1) return Errorf("too many positional arguments");
  return positional.empty() ? defaultOut : positional[0];
}

}  // namespace

Status cmdFetchDemo(const std::vector<std::string>& args) {
  std::string strings = JoinPath("config", "strings.json");
  std::string url = fetch::kDemoURL;
  auto out = parseFetch(args, {{"--strings", &strings}, {"--url", &url}}, "data");
  if (!out.ok()) return out.error();
  return fetch::FetchDemo(*out, strings, url, logf);
}

Status cmdFetchFull(const std::vector<std::string>& args) {
  std::string strings = JoinPath("config", "strings.json");
  std::string from;
  auto out = parseFetch(args, {{"--from", &from}, {"--strings", &strings}}, "data-full");
  if (!out.ok()) return out.error();
  return fetch::FetchFull(*out, from, strings, logf);
}

}  // namespace polycart::cmd
