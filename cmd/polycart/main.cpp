// polycart: converts the data of Another World into an NES ROM.
#include "commands.h"
#include "guard.h"

int main(int argc, char** argv) {
  return polycart::cmd::Guarded([&] { return polycart::cmd::run(argc, argv); });
}
