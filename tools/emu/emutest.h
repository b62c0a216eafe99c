// The base of the runtime's emulator test fixtures: skips without the
// emulator core or the assembled runtime, reads and writes the runtime's RAM
// by label, boots a ROM to the end of start-up and sets the debug stop that
// holds the interpreter.
#ifndef POLYCART_TOOLS_EMU_EMUTEST_H_
#define POLYCART_TOOLS_EMU_EMUTEST_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "buildruntime/contract.h"
#include "emu.h"
#include "result/file.h"
#include "testrun.h"

namespace polycart::emu {

class EmuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PathExists(DefaultCorePath())) GTEST_SKIP() << "no emulator core at " << DefaultCorePath();
    if (!build().error.empty()) GTEST_SKIP() << build().error;
  }

  static const RuntimeBuild& build() { return SharedRuntime(); }

  // A RAM label's address.
  int ram(const std::string& name) {
    auto it = build().ram.find(name);
    if (it == build().ram.end()) {
      ADD_FAILURE() << "no RAM label " << name;
      return 0x7FF;
    }
    return it->second;
  }
  uint8_t peek(const std::string& name, int off = 0) { return emu_->ram()[ram(name) + off]; }
  int peek16(const std::string& name) { return peek(name) | (peek(name, 1) << 8); }
  void poke(const std::string& name, int v) { emu_->ram()[ram(name)] = static_cast<uint8_t>(v); }

  // Game variable n and thread t's counter.
  int var(int n) {
    using buildruntime::contract::kVarLo, buildruntime::contract::kVarHi;
    return static_cast<int16_t>(emu_->ram()[kVarLo + n] | (emu_->ram()[kVarHi + n] << 8));
  }
  void setVar(int n, int v) {
    emu_->ram()[buildruntime::contract::kVarLo + n] = static_cast<uint8_t>(v);
    emu_->ram()[buildruntime::contract::kVarHi + n] = static_cast<uint8_t>(v >> 8);
  }
  int threadPc(int t) {
    using buildruntime::contract::kThreadPcLo, buildruntime::contract::kThreadPcHi;
    return emu_->ram()[kThreadPcLo + t] | (emu_->ram()[kThreadPcHi + t] << 8);
  }

  // Starts rom (one emulator at a time) and runs until start-up has
  // finished. The RAM may still hold an earlier ROM's until reset clears
  // it, hence the first frames.
  void start(const Bytes& rom) {
    emu_.reset();
    auto e = Emulator::Open(DefaultCorePath(), rom);
    ASSERT_TRUE(e.ok()) << e.error().message();
    emu_ = std::move(*e);
    for (int i = 0; i < 3; ++i) emu_->RunFrame(0);
    for (int i = 0; i < 30 && peek("boot_done") == 0; ++i) emu_->RunFrame(0);
    ASSERT_EQ(peek("boot_done"), 1);
  }

  // Sets the debug stop: no game frame runs once gframe equals n (0: none).
  void stopAt(int n) {
    emu_->ram()[ram("mon_stop")] = static_cast<uint8_t>(n);
    emu_->ram()[ram("mon_stop") + 1] = static_cast<uint8_t>(n >> 8);
  }

  std::unique_ptr<Emulator> emu_;
};

// The fixture of hand-made programs that start with a gate: thread 0 yields
// until variable 0xF0 is set, which the test does with the interpreter held
// between two frames, so that program frames count from a known game frame.
class GatedTest : public EmuTest {
 protected:
  // Holds the interpreter at a game frame, opens the program's gate and
  // makes later runTo counts relative to that frame.
  void openGate() {
    ASSERT_TRUE(runTo(peek16("gframe") + 2));
    base_ = peek16("gframe");
    emu_->ram()[buildruntime::contract::kVarLo + 0xF0] = 1;
  }

  // Runs NES frames until the interpreter has run exactly n game frames
  // (after openGate, n program frames; the debug stop holds it there), and
  // one frame more, which lets a present in progress finish. False when
  // that takes more than maxFrames.
  bool runTo(int n, int maxFrames = 3000) {
    n += base_;
    stopAt(n);
    for (int i = 0; i < maxFrames; ++i) {
      bool there = peek16("gframe") == (n & 0xFFFF);
      emu_->RunFrame(0);
      if (there) return true;
    }
    return false;
  }

  int base_ = 0;  // the game frame the gate opened after
};

}  // namespace polycart::emu

#endif  // POLYCART_TOOLS_EMU_EMUTEST_H_
