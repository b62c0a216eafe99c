#include "setup.h"

#include <unistd.h>

#include <cstdio>

#include "commands.h"
#include "result/file.h"

namespace polycart::cmd {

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
  if (p.stringsGiven) {
    // A relative --strings path is taken from the working directory.
    cfg->StringsPath = p.strings;
    cfg->Dir.clear();
  }
  auto runtime = loadRuntime(p.runtime);
  if (!runtime.ok()) return runtime.error();
  return conversionInputs{std::move(*cfg), std::move(*runtime)};
}

statusLine::statusLine() : on_(::isatty(STDERR_FILENO) == 1) {}

nesconvert::Progress statusLine::progress() {
  if (!on_) return nullptr;
  return [this](const std::string& text) {
    std::fflush(stdout);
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
