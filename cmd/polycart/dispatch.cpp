// Sub-command dispatch, help and version, and the front end's output
// channels.
#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "nesruntime/nesruntime.h"

#ifndef POLYCART_VERSION
// Must be a string literal: versionText joins it to its neighbours by literal concatenation.
#define POLYCART_VERSION "unknown"
#endif

namespace polycart::cmd {

namespace {

// Goes to stderr when no command is given, and heads the help text on stdout.
constexpr const char* kUsageLine =
    "usage: polycart <convert|info|buildruntime|fetch-demo|fetch-full> ...";

// Reached through the command table by both "help convert" and "convert --help". The options
// described here are parsed by argParser, so a new one has to be added there and to the table's
// list of valued options as well.
constexpr const char* kConvertUsage =
    "usage: polycart convert -o OUT.nes [--config FILE|demo|full] [--runtime DIR]\n"
    "                        [--report FILE] [--strings FILE] DATADIR\n"
    "\n"
    "Converts the game data in DATADIR (MEMLIST.BIN and the BANKxx files) into an\n"
    "NES 2.0 ROM for the MMC5 mapper.\n"
    "\n"
    "  -o, --out FILE    the ROM to write (required)\n"
    "  --config FILE     a JSON configuration file; when no such file exists, a\n"
    "                    built-in preset: demo (or awdemo.json) for the DOS demo,\n"
    "                    full (or awfull.json) for the full game; without it every\n"
    "                    setting is off\n"
    "  --runtime DIR     take the six runtime banks from DIR (as buildruntime writes\n"
    "                    them) instead of those built into the program\n"
    "  --report FILE     also write a JSON report of the conversion\n"
    "  --strings FILE    the strings file to use instead of the configuration's;\n"
    "                    --strings= leaves the ROM without strings\n"
    "  DATADIR           the game data directory; only the first one given is used\n"
    "\n"
    "Options take their value as the next argument or after \"=\" (--out=x.nes).\n";

constexpr const char* kPreviewUsage =
    "usage: polycart preview -o DIR [--rom OUT.nes] [--config FILE|demo|full]\n"
    "                        [--runtime DIR] [--report FILE] [--strings FILE] DATADIR\n"
    "\n"
    "Converts DATADIR as convert does and writes into DIR what the cartridge will\n"
    "show and play: for each converted part a contact sheet of its displays as the\n"
    "console shows them (part-N.png; under each picture the run and the display's\n"
    "number), each converted bitmap as the console shows it (bitmap-PART-RES.png),\n"
    "the sound effects, DPCM samples and music rendered through a model of the\n"
    "console's sound chip (sound-RES.wav, dpcm-RES.wav, music-RES.wav), and\n"
    "index.html, which shows them all. DIR is written as a whole: it is built beside\n"
    "its place and renamed into place when complete; an existing DIR is replaced only\n"
    "when it is empty or an earlier preview.\n"
    "\n"
    "  -o, --out DIR     the folder to write (required)\n"
    "  --rom FILE        also write the ROM (without it, no ROM is written)\n"
    "  --config, --runtime, --report, --strings, DATADIR: as for convert\n"
    "\n"
    "Options take their value as the next argument or after \"=\" (--out=dir).\n";

// The options of convert pass because cmdInfo parses with the same argParser and then reads only
// the first positional argument.
constexpr const char* kInfoUsage =
    "usage: polycart info DATADIR\n"
    "\n"
    "Lists every entry of DATADIR's MEMLIST.BIN, one line each: resource number,\n"
    "type, bank, packed and unpacked size. Options of convert are accepted and\n"
    "ignored.\n";

constexpr const char* kBuildRuntimeUsage =
    "usage: polycart buildruntime [--root DIR] [--window-row N]\n"
    "\n"
    "Regenerates the 6502 runtime's generated include files (src/gen/*.inc) and\n"
    "the four upload banks, assembles and links the runtime with ca65 and ld65\n"
    "(package cc65) and splits the image into runtime/util.bin and\n"
    "runtime/fixed.bin.\n"
    "\n"
    "  --root DIR        the tree holding src/ and runtime/ (default: the working\n"
    "                    directory)\n"
    "  --window-row N    the tile row where the 20 x 12 tile game window starts\n"
    "                    (2-14; 0 or absent means 8)\n";

constexpr const char* kFetchDemoUsage =
    "usage: polycart fetch-demo [--url URL] [--strings FILE] [DIR]\n"
    "\n"
    "Downloads the DOS demo and unpacks its data files into DIR (default data).\n"
    "\n"
    "  --url URL         download the archive from URL instead\n"
    "  --strings FILE    merge the demo's strings into FILE (default\n"
    "                    config/strings.json); --strings= skips that step\n";

constexpr const char* kFetchFullUsage =
    "usage: polycart fetch-full [--from DIR] [--strings FILE] [DIR]\n"
    "\n"
    "Extracts the full game's data files from the Amiga disk images of the Steam\n"
    "edition into DIR (default data-full).\n"
    "\n"
    "  --from DIR        the folder holding the disk images (default: search the\n"
    "                    Steam library)\n"
    "  --strings FILE    write the game's strings to FILE (default\n"
    "                    config/strings.json); --strings= skips them\n";

// Exact, case-sensitive match by linear search. The pointer refers into the static table, so it
// stays valid for the caller; nullptr means there is no such command.
const Command* findCommand(const std::string& name) {
  for (const Command& c : commands())
    if (name == c.name) return &c;
  return nullptr;
}

// Returns 2 for a usage mistake, where a command that fails ends with 1 through fatal. The name is
// quoted because it is raw user input.
int unknownCommand(const std::string& name) {
  std::fprintf(stderr, "polycart: unknown command %s\n", Quote(name).c_str());
  return 2;
}

}  // namespace

// Built on the first call and shared from then on; its order is the order of the help listing. The
// last member of a row names the options that may take their value from the next argument.
// wantsHelp relies on it: an option left out there would have a value of "-h" taken for a request
// for help.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"convert",
       "convert game data into an NES ROM",
       cmdConvert,
       kConvertUsage,
       {"-o", "--out", "--config", "--runtime", "--report", "--strings"}},
      {"info",
       "list the resources of a data directory",
       cmdInfo,
       kInfoUsage,
       {"-o", "--out", "--config", "--runtime", "--report", "--strings"}},
      {"buildruntime",
       "regenerate and assemble the 6502 runtime",
       cmdBuildRuntime,
       kBuildRuntimeUsage,
       {"--window-row", "--root"}},
      {"fetch-demo",
       "download the DOS demo and unpack its data files",
       cmdFetchDemo,
       kFetchDemoUsage,
       {"--url", "--strings"}},
      {"fetch-full",
       "extract the full game's data from the Steam edition",
       cmdFetchFull,
       kFetchFullUsage,
       {"--from", "--strings"}},
      {"preview",
       "show what a conversion will show and play, as pictures and sounds",
       cmdPreview,
       kPreviewUsage,
       {"-o", "--out", "--config", "--runtime", "--report", "--strings", "--rom"}},
  };
  return table;
}

std::string usageText() {
  std::string s = std::string(kUsageLine) + "\n\nCommands:\n";
  // Names are padded to 14 columns: "convert" gets 7 spaces and "buildruntime", the longest at 12,
  // gets 2. A name of 14 or more would run into its description.
  for (const Command& c : commands()) s += Sprintf("  %-14s%s\n", c.name, c.help);
  s += "\n"
       "polycart help COMMAND or polycart COMMAND --help shows a command's options;\n"
       "polycart --version shows the version and the runtime built in.\n";
  return s;
}

// Looks for --help or -h among the arguments without mistaking an option's value for one. For
// convert, {"-o", "--help", "data"} matches -o at index 0, skips index 1 and ends with false,
// whereas {"data", "--help"} gives true. The "--out=x" form holds its value in the same argument,
// so nothing is skipped for it.
bool wantsHelp(const Command& c, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); i++) {
    if (args[i] == "--help" || args[i] == "-h") return true;
    for (const char* opt : c.valued) {
      if (args[i] == opt) {
        i++;  // the next argument is this option's value, whatever it is
        break;
      }
    }
  }
  return false;
}

// Banks that can't be loaded are reported as text in the runtime line, not as a failure, so
// --version still prints the version and exits with 0.
std::string versionText() {
  std::string s = "polycart " POLYCART_VERSION "\n";
  auto banks = nesruntime::Embedded();
  if (banks.ok())
    s += "runtime " + nesruntime::Identity(*banks) + " (the six banks built in)\n";
  else
    s += "runtime: " + banks.error().message() + "\n";
  return s;
}

// Adds the newline itself, so callers pass lines without one. The fetch commands hand it to the
// library as their log, which puts their messages on stdout, while errors go to stderr through
// fatal.
const Logf logf = [](const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
};

// Prints the error and ends the process with status 1; it doesn't return. std::exit skips the
// destructors of objects still alive on the stack, so anything that needs cleaning up must be
// finished before this is called.
void fatal(const Error& err) {
  // Buffered stdout goes first, so that when both streams share one destination the error follows
  // the output that preceded it.
  std::fflush(stdout);
  std::fprintf(stderr, "polycart: %s\n", err.message().c_str());
  std::exit(1);
}

// Picks the command from the first argument and gives it the rest. The status is 0 for success or
// help, 2 for a missing or unknown command, and 1, by way of fatal, when the command itself fails.
int run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "%s\n", kUsageLine);
    return 2;
  }
  std::string name = argv[1];
  // The argc check above keeps argv + 2 within range; with just a command name the list is empty.
  std::vector<std::string> args(argv + 2, argv + argc);
  if (name == "--help" || name == "-h" || name == "help") {
    // Only the word "help" looks at a following command name, and only at the first one; "--help
    // convert" prints the general text.
    if (name == "help" && !args.empty()) {
      const Command* c = findCommand(args[0]);
      if (c == nullptr) return unknownCommand(args[0]);
      std::fputs(c->usage, stdout);
      return 0;
    }
    std::fputs(usageText().c_str(), stdout);
    return 0;
  }
  if (name == "--version") {
    std::fputs(versionText().c_str(), stdout);
    return 0;
  }
  const Command* c = findCommand(name);
  if (c == nullptr) return unknownCommand(name);
  // Tested before the command parses anything, so "convert --help" works without the required -o
  // and data directory.
  if (wantsHelp(*c, args)) {
    std::fputs(c->usage, stdout);
    return 0;
  }
  Status s = c->entry(args);
  // fatal exits, so the return below is reached only on success.
  if (!s.ok()) fatal(s.error());
  return 0;
}

}  // namespace polycart::cmd
