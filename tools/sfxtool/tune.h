// Tuning of effect scripts against their originals: a score of how well a
// render agrees, and a local search over a script's operands.
#ifndef POLYCART_TOOLS_SFXTOOL_TUNE_H_
#define POLYCART_TOOLS_SFXTOOL_TUNE_H_

#include <vector>

#include "measure.h"
#include "result/result.h"

namespace sfxtool {

/// Lower is better: log errors of length and centroid, the envelope's
/// shortfall from a perfect correlation and the loudness distance, with
/// steep penalties past the targets (20% length, 25% centroid, envelope
/// correlation 0.8) and a small cost per script byte.
double Score(const Measures& orig, const Measures& r, const Agreement& a, size_t bytes);

/// The script's render measured and scored against the original.
struct Scored {
  polycart::Bytes script;
  Agreement agreement;
  double score = 1e18;
};
Scored Evaluate(const polycart::Bytes& script, const Measures& orig);

/// What a tuned script must keep: the mode (no waits, or at least one),
/// at most maxBytes bytes, and an audible length (frames from the start to
/// the last audible one) within minFrames..maxFrames.
struct Limits {
  bool atOnce = false;
  size_t maxBytes = 81;
  int minFrames = 1, maxFrames = 600;
};

/// Improves a script by coordinate steps over its operands (levels,
/// lengths, waits, pitches, steps, noise periods, duty) and by dropping
/// items other than voice starts, within the limits, until no step
/// improves the score: a few rounds from every start, then on from the two
/// best. Deterministic.
Scored Tune(const std::vector<polycart::Bytes>& starts, const Measures& orig, const Limits& lim,
            int maxRounds = 40);

}  // namespace sfxtool

#endif  // POLYCART_TOOLS_SFXTOOL_TUNE_H_
