// A run of the console as the benchmark records it: the runtime's frame
// counters after every NES frame, from start-up through the intro (part
// 16001) and on into part 16002, and the figures taken from them.
#ifndef POLYCART_TOOLS_CONSOLEBENCH_TRACE_H_
#define POLYCART_TOOLS_CONSOLEBENCH_TRACE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "input.h"

namespace polycart::consolebench {

/// Part indices (part number - 16000) of the intro and the level after it.
inline constexpr int kIntroPart = 1, kLevelPart = 2;
/// NES frames a run may take to reach the level.
inline constexpr int kIntroLimit = 120000;
/// NES frames a second.
inline constexpr double kNesRate = 60.0988;

/// The console's state after one NES frame.
struct Sample {
  int64_t Nmi = 0;       ///< NMIs since the main loop started (unwrapped)
  int64_t Gframe = 0;    ///< game frames run (unwrapped)
  int Part = 0;          ///< current part index
  int Disp = 0;          ///< the pattern table shown
  bool Boot = false;     ///< the main loop runs
  bool Underway = true;  ///< a game frame runs that has taken its buttons
};

/// The samples of a run: the intro until part 16002 starts, then the level.
struct Trace {
  std::vector<Sample> S;
  size_t IntroStart = 0;  ///< first sample of part 16001
  size_t IntroEnd = 0;    ///< first sample of part 16002
  std::string Error;
};

/// Console RAM addresses of the runtime's counters.
struct RamMap {
  int Frames, Gframe, CurPart, DispTab, BootDone;
  /// gframe's low byte when the last game frame took its buttons (-1: the
  /// runtime does not say; a game frame is then taken as under way).
  int InputGf = -1;
};

/// One NES frame with the buttons given (libretro mask): the console RAM
/// after it, or null when the machine cannot go on.
using FrameFunc = std::function<const uint8_t*(uint16_t buttons)>;

/// Runs the intro with no input until part 16002 starts, then levelFrames
/// NES frames of the level under input. Game frames of the level count from
/// introGames(), the intro's game frames, asked for when the level starts;
/// a game-frame hold is pressed for the next game frame to take its
/// buttons: the one after the one under way (which took them when it
/// started), or between two game frames the next one. mark(0) and mark(1) are called
/// at the intro's first and last samples, before the next frame runs.
Trace Drive(const RamMap& m, const FrameFunc& frame, int levelFrames,
            const std::vector<Hold>& input, const std::function<int64_t()>& introGames,
            const std::function<void(int)>& mark);

/// The median, and the 10th percentile by nearest rank (0 for none).
double Median(std::vector<double> v);
double P10(std::vector<double> v);

/// Pictures shown (changes of the shown pattern table) in each whole second
/// of NES time of samples [a, b), counted from sample a.
std::vector<double> PerSecond(const Trace& t, size_t a, size_t b);

/// Pictures shown in samples [a, b).
int Flips(const Trace& t, size_t a, size_t b);

/// The NMI count of the first sample from a on that has run game frame g
/// (the last sample's when none has).
int64_t NmiAt(const Trace& t, size_t a, int64_t g);

}  // namespace polycart::consolebench

#endif  // POLYCART_TOOLS_CONSOLEBENCH_TRACE_H_
