// polycart info: lists the resource directory of a data directory.
#include <cstdio>

#include "awbase/awbase.h"
#include "commands.h"
#include "options.h"

namespace polycart::cmd {

// Uses convert's parser but ignores the option values and any further positional arguments. The
// list is read whole first, so a read error prints no entries.
Status cmdInfo(const std::vector<std::string>& args) {
  argParser p;
  POLYCART_RETURN_IF_ERROR(p.parse(args));
  if (p.positional.empty()) return Error("a data directory is required");
  auto entries = awbase::ReadMemlist(p.positional[0]);
  if (!entries.ok()) return entries.error();
  for (const awbase::Entry& e : *entries) {
    // The casts give %02X the unsigned int it expects.
    std::printf("0x%02X type %d bank %02X packed %6u size %6u\n", static_cast<unsigned>(e.Num),
                e.Type, static_cast<unsigned>(e.Bank), e.Packed, e.Size);
  }
  return Ok();
}

}  // namespace polycart::cmd
