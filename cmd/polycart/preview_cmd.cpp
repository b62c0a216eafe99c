// polycart preview: what the cartridge will show and play, as pictures,
// sounds and a page that shows them.
#include <cstdio>

#include "commands.h"
#include "nesconvert/report.h"
#include "options.h"
#include "preview/preview.h"
#include "result/file.h"
#include "setup.h"

namespace polycart::cmd {

namespace {

/// Takes --rom out of the arguments, leaving convert's options (and their
/// values, whatever they look like) to argParser.
Status takeRom(const std::vector<std::string>& args, std::string* rom,
               std::vector<std::string>* rest) {
  // These options can take the next argument as their value, so it has to be copied along with
  // them. In "-o --rom x" the text "--rom" is the value of -o, and x stays positional. An option
  // missing here would lose such a value to --rom.
  static const char* const valued[] = {"-o",        "--out",    "--config",
                                       "--runtime", "--report", "--strings"};
  for (size_t i = 0; i < args.size(); i++) {
    auto v = takeValue(args, &i, "--rom");
    if (!v.ok()) return v.error();
    if (v->has_value()) {
      *rom = **v;
      continue;
    }
    rest->push_back(args[i]);
    for (const char* opt : valued) {
      // The "=" form does not match here, as it carries its own value. An option at the very end
      // is passed on alone, and argParser reports the missing value.
      if (args[i] == opt && i + 1 < args.size()) {
        rest->push_back(args[++i]);
        break;
      }
    }
  }
  return Ok();
}

}  // namespace

Status cmdPreview(const std::vector<std::string>& args) {
  std::string rom;
  std::vector<std::string> rest;
  POLYCART_RETURN_IF_ERROR(takeRom(args, &rom, &rest));
  argParser p;
  POLYCART_RETURN_IF_ERROR(p.parse(rest));
  if (p.out.empty()) return Error("the -o/--out argument is required");
  if (p.positional.empty()) return Error("a data directory is required");
  auto in = loadInputs(p);
  if (!in.ok()) return in.error();
  // This has to come before anything is written and before cfg is moved into opt below.
  POLYCART_RETURN_IF_ERROR(checkOutputs(p, in->cfg, {rom, p.report}));

  preview::Options opt;
  opt.DataDir = p.positional[0];
  opt.OutDir = p.out;
  opt.RomPath = rom;
  opt.Cfg = std::move(in->cfg);
  opt.Runtime = std::move(in->runtime);
  Result<preview::Written> w = Error("");
  {
    // Both callbacks point into status, so they must not be called after this block. Leaving it
    // clears the status line before the results are printed.
    statusLine status;
    opt.Log = status.logger();
    opt.Progress = status.progress();
    w = preview::Preview(opt);
  }
  if (!w.ok()) return w.error();
  if (!p.report.empty())
    POLYCART_RETURN_IF_ERROR(WriteFileAtomic(p.report, nesconvert::JSON(w->Rep)));
  if (!rom.empty()) std::printf("wrote %s\n", rom.c_str());
  std::printf("wrote %s\n", p.out.c_str());
  return Ok();
}

}  // namespace polycart::cmd
