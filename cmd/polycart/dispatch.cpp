// Sub-command dispatch and the front end's output channels.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "result/file.h"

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

namespace {

int dispatch(int argc, char** argv, const std::vector<Command>& table) {
  if (argc < 2) {
    std::fputs("usage: polycart <convert|info|buildruntime|fetch-demo|fetch-full> ...\n", stderr);
    return 2;
  }
  std::string name = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const Command& c : table) {
    if (name != c.name) continue;
    Status s = c.entry(args);
    if (!s.ok()) fatal(s.error());
    return 0;
  }
  std::fprintf(stderr, "polycart: unknown command %s\n", Quote(name).c_str());
  return 2;
}

}  // namespace

int run(int argc, char** argv) { return run(argc, argv, commands()); }

int run(int argc, char** argv, const std::vector<Command>& table) {
  RemoveTemporariesOnSignal();
  // Library code reports failures as values; what can still be thrown is
  // the standard library's own (memory running out above all). It ends the
  // program like any other failure, never as an abort.
  try {
    return dispatch(argc, argv, table);
  } catch (const std::bad_alloc&) {
    fatal(Error("out of memory"));
  } catch (const std::exception& e) {
    fatal(Errorf("internal error: %s", e.what()));
  } catch (...) {
    fatal(Error("internal error"));
  }
}

}  // namespace polycart::cmd
