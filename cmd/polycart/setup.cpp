/*
 * Turns parsed options into what a conversion needs, guards the files about to be written, and
 * draws progress on the terminal. The configuration from loadInputs already has --strings applied,
 * and checkOutputs relies on that to find the strings file in use. The two status line callbacks
 * share one flag: progress sets it after drawing, and the logger wipes the line if it is set.
 */
#include "setup.h"

#include <unistd.h>

#include <cstdio>

#include "awbase/awbase.h"
#include "commands.h"
#include "result/file.h"

namespace polycart::cmd {

// A file wins over a preset of the same name, and a read failure other than a missing file is
// returned without trying presets. If no preset matches either, the caller gets the original file
// error.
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

Result<conversionInputs> loadInputs(const argParser& p) {
  auto cfg = loadConfig(p.config);
  if (!cfg.ok()) return cfg.error();
  // Tests the flag, not the text, so "--strings=" replaces a configured path with an empty one.
  if (p.stringsGiven) {
    // A relative --strings path is taken from the working directory.
    cfg->StringsPath = p.strings;
    cfg->Dir.clear();
  }
  auto runtime = loadRuntime(p.runtime);
  if (!runtime.ok()) return runtime.error();
  return conversionInputs{std::move(*cfg), std::move(*runtime)};
}

namespace {

// The files a conversion reads besides the game's own: the configuration
// file, the strings file and the runtime banks.
std::vector<std::string> inputFiles(const argParser& p, const nesconvert::Config& cfg) {
  std::vector<std::string> in;
  // A preset name need not exist as a file, and then there is nothing to protect.
  if (!p.config.empty() && PathExists(p.config)) in.push_back(p.config);
  if (std::string s = nesconvert::StringsFile(cfg); !s.empty()) in.push_back(s);
  if (!p.runtime.empty()) {
    for (const char* bank :
         {"util.bin", "fixed.bin", "upload0.bin", "upload1.bin", "upload2.bin", "upload3.bin"})
      in.push_back(JoinPath(p.runtime, bank));
  }
  return in;
}

}  // namespace

// Needs at least one positional argument, the game's directory; cmdPreview checks that first.
Status checkOutputs(const argParser& p, const nesconvert::Config& cfg,
                    const std::vector<std::string>& outs) {
  for (size_t i = 0; i < outs.size(); i++) {
    for (size_t j = i + 1; j < outs.size(); j++) {
      if (!outs[i].empty() && !outs[j].empty() && SameFile(outs[i], outs[j])) {
        return Errorf("refusing to write %s: the output and the report are the same file",
                      outs[i].c_str());
      }
    }
  }
  std::vector<std::string> in = inputFiles(p, cfg);
  for (const std::string& out : outs) {
    if (out.empty()) continue;
    if (std::string g = awbase::IsGameFile(p.positional[0], out); !g.empty()) {
      return Errorf("refusing to write %s: it is the input file %s", out.c_str(), g.c_str());
    }
    for (const std::string& i : in) {
      if (SameFile(out, i))
        return Errorf("refusing to write %s: it is the input file %s", out.c_str(), i.c_str());
    }
  }
  return Ok();
}

statusLine::statusLine() : on_(::isatty(STDERR_FILENO) == 1) {}

nesconvert::Progress statusLine::progress() {
  if (!on_) return nullptr;
  return [this](const std::string& text) {
    std::fflush(stdout);
    // The carriage return goes back to the first column, and the escape erases the tail of a
    // longer earlier text.
    std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
    std::fflush(stderr);
    shown_ = true;
  };
}

Logf statusLine::logger() {
  return [this](const std::string& line) {
    clear();
    logf(line);
  };
}

void statusLine::clear() {
  if (!shown_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace polycart::cmd
