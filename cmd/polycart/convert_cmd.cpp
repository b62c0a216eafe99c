// polycart convert: game data to ROM.
#include "commands.h"

namespace polycart::cmd {

Status cmdConvert(const std::vector<std::string>&) {
  return Error("convert is not available in this build yet");
}

}  // namespace polycart::cmd
