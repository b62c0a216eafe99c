// The program's outermost frame: what must hold however a command ends.
#ifndef POLYCART_CMD_GUARD_H_
#define POLYCART_CMD_GUARD_H_

#include <functional>

namespace polycart::cmd {

/// Runs the program's body and returns its exit status. SIGINT and SIGTERM
/// remove a file being written before they end the process. Library code
/// reports failures as values; what can still be thrown is the standard
/// library's own (memory running out above all), and it ends the program
/// through fatal like any other failure: "out of memory" for
/// std::bad_alloc, "internal error: WHAT" for the others.
int Guarded(const std::function<int()>& body);

}  // namespace polycart::cmd

#endif  // POLYCART_CMD_GUARD_H_
