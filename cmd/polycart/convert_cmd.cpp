// polycart convert: game data to ROM.
#include <cstdio>

#include "commands.h"
#include "nesconvert/convert.h"
#include "nesconvert/report.h"
#include "options.h"
#include "result/file.h"
#include "setup.h"

namespace polycart::cmd {

// Returns the first failure, so the report is attempted only once Convert has succeeded.
Status cmdConvert(const std::vector<std::string>& args) {
  argParser p;
  POLYCART_RETURN_IF_ERROR(p.parse(args));
  if (p.out.empty()) return Error("the -o/--out argument is required");
  if (p.positional.empty()) return Error("a data directory is required");
  auto in = loadInputs(p);
  if (!in.ok()) return in.error();
  // Both paths are checked before Convert runs, so naming one file for ROM and report fails with
  // no ROM written.
  POLYCART_RETURN_IF_ERROR(checkOutputs(p, in->cfg, {p.out, p.report}));

  // Placeholder, overwritten below; declared outside the block so the report outlives the status
  // line.
  Result<nesconvert::Report> report = Error("");
  {
    statusLine status;
    report = nesconvert::Convert(p.positional[0], p.out, in->cfg, status.logger(), in->runtime,
                                 status.progress());
  }
  if (!report.ok()) return report.error();
  // The ROM is already in place here; a failed report leaves it there.
  if (!p.report.empty()) {
    POLYCART_RETURN_IF_ERROR(WriteFileAtomic(p.report, nesconvert::JSON(*report)));
  }
  std::printf("wrote %s\n", p.out.c_str());
  return Ok();
}

}  // namespace polycart::cmd
