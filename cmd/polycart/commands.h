// The sub-commands of polycart, the dispatcher and the front end's output.
#ifndef POLYCART_CMD_COMMANDS_H_
#define POLYCART_CMD_COMMANDS_H_

#include <string>
#include <vector>

#include "result/result.h"
#include "result/text.h"

namespace polycart::cmd {

/// Each body takes the arguments after the sub-command name.
Status cmdConvert(const std::vector<std::string>& args);
Status cmdInfo(const std::vector<std::string>& args);
Status cmdBuildRuntime(const std::vector<std::string>& args);
Status cmdFetchDemo(const std::vector<std::string>& args);
Status cmdFetchFull(const std::vector<std::string>& args);

/// One row of the dispatch table.
struct Command {
  const char* name;
  const char* help;  ///< one line
  Status (*entry)(const std::vector<std::string>& args);
};

/// The sub-commands, in the order the usage line names them.
const std::vector<Command>& commands();

/// The progress logger handed to the subsystems: prints the line and a line
/// feed to standard output.
extern const Logf logf;

/// Writes "polycart: MESSAGE" to standard error and ends the process with
/// status 1.
[[noreturn]] void fatal(const Error& err);

/// The whole program: picks the sub-command from argv[1] and runs it.
/// Returns 0 on success, 2 for a missing or unknown sub-command; a failing
/// sub-command ends the process through fatal.
int run(int argc, char** argv);

}  // namespace polycart::cmd

#endif  // POLYCART_CMD_COMMANDS_H_
