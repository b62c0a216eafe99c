// What convert and preview share: the configuration and runtime banks the
// options name, and the status line on a terminal.
#ifndef POLYCART_CMD_SETUP_H_
#define POLYCART_CMD_SETUP_H_

#include <string>
#include <vector>

#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "nesruntime/nesruntime.h"
#include "options.h"
#include "result/result.h"
#include "result/text.h"

namespace polycart::cmd {

/// The configuration named by --config: a file, else a preset of that
/// name; no --config at all is the zero configuration.
Result<nesconvert::Config> loadConfig(const std::string& name);

/// The runtime banks of --runtime DIR, or those built in.
Result<nesruntime::RuntimeBanks> loadRuntime(const std::string& dir);

/// The configuration (with --strings applied) and runtime banks of parsed
/// convert options.
struct conversionInputs {
  nesconvert::Config cfg;
  nesruntime::RuntimeBanks runtime;
};
Result<conversionInputs> loadInputs(const argParser& p);

/// Refuses outputs that are inputs or each other: the ROM would be written
/// over the data it is made from, or the report over the ROM. outs are the
/// files the command writes (empty names are skipped), the ROM first.
Status checkOutputs(const argParser& p, const nesconvert::Config& cfg,
                    const std::vector<std::string>& outs);

/// A status line on a terminal's standard error, rewritten in place; log
/// lines on standard output first clear it, so they stay as they are.
class statusLine {
 public:
  statusLine();
  ~statusLine() { clear(); }
  statusLine(const statusLine&) = delete;
  statusLine& operator=(const statusLine&) = delete;

  /// The progress callback: none when standard error is no terminal.
  nesconvert::Progress progress();
  /// The log callback that clears the status line first.
  Logf logger();
  void clear();

 private:
  bool on_ = false;
  bool shown_ = false;
};

}  // namespace polycart::cmd

#endif  // POLYCART_CMD_SETUP_H_
