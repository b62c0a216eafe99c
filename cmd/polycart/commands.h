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
Status cmdPreview(const std::vector<std::string>& args);

/// One row of the dispatch table.
struct Command {
  const char* name;
  const char* help;  ///< one line
  Status (*entry)(const std::vector<std::string>& args);
  const char* usage;                ///< the command's synopsis and options, for COMMAND --help
  std::vector<const char*> valued;  ///< its options that take a value
};

/// The sub-commands: the five the usage line names, in its order, then
/// preview.
const std::vector<Command>& commands();

/// The program's usage: the usage line, one line per command, and how to
/// get a command's options.
std::string usageText();

/// True when args asks for the command's help: "--help" or "-h" where it is
/// not the value of one of the command's options.
bool wantsHelp(const Command& c, const std::vector<std::string>& args);

/// The text --version prints: the program's version and the identity of the
/// runtime banks built into it.
std::string versionText();

/// The progress logger handed to the subsystems: prints the line and a line
/// feed to standard output.
extern const Logf logf;

/// Writes "polycart: MESSAGE" to standard error and ends the process with
/// status 1.
[[noreturn]] void fatal(const Error& err);

/// The whole program: picks the sub-command from argv[1] and runs it.
/// "--help", "-h" and "help" print the usage (or, with a command name after
/// "help", that command's options), "--version" the version; these and
/// COMMAND --help return 0. Returns 0 on success, 2 for a missing or
/// unknown sub-command; a failing sub-command ends the process through
/// fatal.
int run(int argc, char** argv);

}  // namespace polycart::cmd

#endif  // POLYCART_CMD_COMMANDS_H_
