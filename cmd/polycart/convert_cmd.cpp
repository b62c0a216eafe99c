// polycart convert: game data to ROM.
#include <unistd.h>

#include <cstdio>
#include <optional>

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
