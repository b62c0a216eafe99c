// The preview's play: the runs of the colour profile replayed with the
// console's picture model attached, keeping an even sample of each part's
// displays.
#ifndef POLYCART_PREVIEW_PLAY_H_
#define POLYCART_PREVIEW_PLAY_H_

#include <map>
#include <string>
#include <vector>

#include "awvm/source.h"
#include "awvm/vm.h"
#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "preview/screen.h"
#include "result/result.h"

namespace polycart::preview {

/// The runs, by the letter their displays are labelled with.
inline constexpr char kTimedRun = 'T';  ///< from the first part, no input
inline constexpr char kDemoRun = 'D';   ///< the recorded demo on part 16002
inline constexpr char kPartRun = 'P';   ///< a part no other run showed, from its start

/// Play time of the timed run when the configuration gives none (seconds).
inline constexpr double kDefaultSeconds = 400;

/// A display kept for a contact sheet. Displays that repeat the one before
/// them are not kept.
struct Sample {
  char Run = kTimedRun;
  Display Shown;
};

/// What the runs showed.
struct Played {
  std::map<int, std::vector<Sample>> Kept;  ///< part number -> displays kept, in play order
  std::map<int, int> Seen;                  ///< part number -> displays shown in all
};

/// What the runs are given.
struct PlayInput {
  const Bytes* Rom = nullptr;            ///< the converted ROM
  awvm::Source* Data = nullptr;          ///< the game data
  const awvm::PartMap* Parts = nullptr;  ///< the converted parts
  int FirstPart = 0;
  const nesconvert::Config* Cfg = nullptr;
  const awvm::StringMap* Strings = nullptr;
  int PerPart = 0;  ///< displays kept per part at most
  nesconvert::Progress Progress;
};

/// Plays the timed run (the configuration's profile time, else
/// kDefaultSeconds), the recorded demo when the configuration asks for it,
/// then a run of every converted part that showed nothing yet.
Result<Played> Play(const PlayInput& in);

/// Indexes of an even choice of at most max of n items (all when n <= max).
std::vector<size_t> EvenChoice(size_t n, size_t max);

}  // namespace polycart::preview

#endif  // POLYCART_PREVIEW_PLAY_H_
