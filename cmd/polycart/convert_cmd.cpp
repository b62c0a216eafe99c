// polycart convert: game data to ROM.
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "awbase/awbase.h"
#include "commands.h"
#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "nesconvert/report.h"
#include "nesruntime/nesruntime.h"
#include "options.h"
#include "result/file.h"

namespace polycart::cmd {

namespace {

/// The configuration named by --config: a file, else a preset of that
/// name; no --config at all is the zero configuration.
Result<nesconvert::Config> loadConfig(const std::string& name) {
  if (name.empty()) return nesconvert::Config{};
  auto bytes = ReadFile(name);
  if (!bytes.ok()) {
    if (!IsNotExist(bytes.error())) return bytes.error();
    auto preset = nesconvert::PresetConfig(name);
    if (!preset.ok()) return preset.error();
    if (!preset->has_value()) return bytes.error();
    return std::move(**preset);
  }
  return nesconvert::ParseConfig(*bytes, DirName(AbsPath(name)));
}

Result<nesruntime::RuntimeBanks> loadRuntime(const std::string& dir) {
  if (dir.empty()) return nesruntime::Embedded();
  if (!PathExists(JoinPath(dir, "fixed.bin"))) {
    return Error("runtime not built: run tools/build_runtime first");
  }
  return nesruntime::Load(dir);
}

/// A status line on a terminal's standard error, rewritten in place; log
/// lines on standard output first clear it, so they stay as they are.
class statusLine {
 public:
  statusLine() : on_(::isatty(STDERR_FILENO) == 1) {}
  ~statusLine() { clear(); }

  nesconvert::Progress progress() {
    if (!on_) return nullptr;
    return [this](const std::string& text) {
      std::fflush(stdout);
      std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
      std::fflush(stderr);
      shown_ = true;
    };
  }
  Logf logger() {
    return [this](const std::string& line) {
      clear();
      logf(line);
    };
  }
  void clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }

 private:
  bool on_ = false;
  bool shown_ = false;
};

// The files a conversion reads besides the game's own: the configuration
// file, the strings file and the runtime banks.
std::vector<std::string> inputFiles(const argParser& p, const nesconvert::Config& cfg) {
  std::vector<std::string> in;
  if (!p.config.empty() && PathExists(p.config)) in.push_back(p.config);
  if (std::string s = nesconvert::StringsFile(cfg); !s.empty()) in.push_back(s);
  if (!p.runtime.empty()) {
    for (const char* bank : {"util.bin", "fixed.bin", "upload0.bin", "upload1.bin", "upload2.bin", "upload3.bin"})
      in.push_back(JoinPath(p.runtime, bank));
  }
  return in;
}

// Neither output may be an input or the other output: the ROM would be
// written over the data it is made from, or the report over the ROM.
Status checkOutputs(const argParser& p, const nesconvert::Config& cfg) {
  if (!p.report.empty() && SameFile(p.out, p.report)) {
    return Errorf("refusing to write %s: the output and the report are the same file", p.out.c_str());
  }
  std::vector<std::string> in = inputFiles(p, cfg);
  for (const std::string& out : {p.out, p.report}) {
    if (out.empty()) continue;
    if (std::string g = awbase::IsGameFile(p.positional[0], out); !g.empty()) {
      return Errorf("refusing to write %s: it is the input file %s", out.c_str(), g.c_str());
    }
    for (const std::string& i : in) {
      if (SameFile(out, i)) return Errorf("refusing to write %s: it is the input file %s", out.c_str(), i.c_str());
    }
  }
  return Ok();
}

}  // namespace

Status cmdConvert(const std::vector<std::string>& args) {
  argParser p;
  POLYCART_RETURN_IF_ERROR(p.parse(args));
  if (p.out.empty()) return Error("the -o/--out argument is required");
  if (p.positional.empty()) return Error("a data directory is required");
  auto cfg = loadConfig(p.config);
  if (!cfg.ok()) return cfg.error();
  if (p.stringsGiven) {
    // A relative --strings path is taken from the working directory.
    cfg->StringsPath = p.strings;
    cfg->Dir.clear();
  }
  auto runtime = loadRuntime(p.runtime);
  if (!runtime.ok()) return runtime.error();
  POLYCART_RETURN_IF_ERROR(checkOutputs(p, *cfg));

  Result<nesconvert::Report> report = Error("");
  {
    statusLine status;
    report = nesconvert::Convert(p.positional[0], p.out, *cfg, status.logger(), *runtime,
                                 status.progress());
  }
  if (!report.ok()) return report.error();
  if (!p.report.empty()) {
    POLYCART_RETURN_IF_ERROR(WriteFileAtomic(p.report, nesconvert::JSON(*report)));
  }
  std::printf("wrote %s\n", p.out.c_str());
  return Ok();
}

}  // namespace polycart::cmd
