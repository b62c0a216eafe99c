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

/// Improves a script by coordinate steps over its operands (levels,
/// lengths, waits, pitches, steps, noise periods, duty) and by dropping
/// items, keeping the item format, the mode's rule on waits and at most
/// maxBytes bytes, until no step improves the score. Deterministic.
Scored Tune(const std::vector<polycart::Bytes>& starts, const Measures& orig, bool atOnce,
            size_t maxBytes, int maxRounds = 40);

}  // namespace sfxtool

#endif  // POLYCART_TOOLS_SFXTOOL_TUNE_H_
