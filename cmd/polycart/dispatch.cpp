// Sub-command dispatch and the front end's output channels.
#include <cstdio>
#include <cstdlib>

#include "commands.h"

namespace polycart::cmd {

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"convert", "convert game data into an NES ROM", cmdConvert},
      {"info", "list the resources of a data directory", cmdInfo},
      {"buildruntime", "regenerate and assemble the 6502 runtime", cmdBuildRuntime},
      {"fetch-demo", "download the DOS demo and unpack its data files", cmdFetchDemo},
      {"fetch-full", "extract the full game's data from the Steam edition", cmdFetchFull},
  };
  return table;
}

const Logf logf = [](const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
};

void fatal(const Error& err) {
  std::fflush(stdout);
  std::fprintf(stderr, "polycart: %s\n", err.message().c_str());
  std::exit(1);
}

int run(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: polycart <convert|info|buildruntime|fetch-demo|fetch-full> ...\n", stderr);
    return 2;
  }
  std::string name = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command& c : commands()) {
    if (name != c.name) continue;
    Status s = c.entry(args);
    if (!s.ok()) fatal(s.error());
    return 0;
  }
  std::fprintf(stderr, "polycart: unknown command %s\n", Quote(name).c_str());
  return 2;
}

}  // namespace polycart::cmd
