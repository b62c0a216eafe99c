// polycart buildruntime: regenerates and assembles the 6502 runtime.
#include "commands.h"

namespace polycart::cmd {

Status cmdBuildRuntime(const std::vector<std::string>&) {
  return Error("buildruntime is not available in this build yet");
}

}  // namespace polycart::cmd
