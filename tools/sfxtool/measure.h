// Measurements that compare a rendered sound with the original sample.
#ifndef POLYCART_TOOLS_SFXTOOL_MEASURE_H_
#define POLYCART_TOOLS_SFXTOOL_MEASURE_H_

#include <vector>

#include "result/result.h"
#include "sfx/analysis.h"

namespace sfxtool {

struct Measures {
  polycart::sfx::SoundProfile profile;  ///< frame analysis of the signal
  double centroidHz = 0;  ///< loudness-weighted spectral centroid of the active frames
};

/// Signal at 10559 Hz (any scale) as a sound resource, peak scaled to 127.
polycart::Bytes AsResource(const std::vector<double>& pcm);

/// Measures a signal recorded at 10559 Hz; without periodicity the
/// profile's pitch, noisiness and voiced share are left out (see
/// AnalyseSound).
Measures Measure(const std::vector<double>& pcm, bool periodicity = true);

/// A script as the engine plays it at full volume and neutral pitch,
/// rendered at 44100 Hz and band-limited to the game's 10559 Hz, the rate
/// the originals are measured at.
std::vector<double> RenderScript(const polycart::Bytes& script);

/// How a rendered sound agrees with its original.
struct Agreement {
  int origFrames = 0, frames = 0;    ///< active frames of each
  double origHz = 0, hz = 0;         ///< spectral centroids
  double lengthRatio = 0;            ///< frames / origFrames
  double centroidRatio = 0;          ///< (hz + 1) / (origHz + 1)
  double envelope = 0;               ///< correlation of the loudness envelopes
  double loudnessDb = 0;             ///< mean distance of the loudness contours
  bool lengthOk(double tol = 0.2) const { return within(lengthRatio, tol); }
  bool centroidOk(double tol = 0.25) const { return within(centroidRatio, tol); }
  static bool within(double ratio, double tol) {
    return ratio >= 1 / (1 + tol) && ratio <= 1 + tol;
  }
};

/// Compares a render with its original. The envelopes are the frame levels
/// from each sound's first active frame on, over the longer active span
/// (a sound that has ended counts as silent): the correlation is Pearson's
/// of the two level sequences, the loudness distance the mean absolute
/// difference of the levels in dB below each sound's own peak, floored at
/// -30 dB.
Agreement Compare(const Measures& orig, const Measures& r);

/// Figures over a set of sounds.
struct Summary {
  std::vector<Agreement> sounds;
  int lengthOk = 0, centroidOk = 0, envelopeLow = 0, envelopeHigh = 0;
  double envelopeMedian = 0, loudnessMedianDb = 0;
  /// Adds a sound and brings the figures up to date: counts within 20%
  /// length and 25% centroid, envelope correlations below 0.5 and at or
  /// above 0.8, and the medians (the upper one of an even count).
  void add(const Agreement& a);
};

/// Noise period index whose rendered zero-crossing rate (at 10559 Hz) is
/// nearest to crossings per second, on a logarithmic scale.
int NoiseIndexFor(double crossings);

}  // namespace sfxtool

#endif  // POLYCART_TOOLS_SFXTOOL_MEASURE_H_
