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

/// Measures a signal recorded at 10559 Hz.
Measures Measure(const std::vector<double>& pcm);

/// Noise period index whose rendered zero-crossing rate (at 10559 Hz) is
/// nearest to crossings per second, on a logarithmic scale.
int NoiseIndexFor(double crossings);

}  // namespace sfxtool

#endif  // POLYCART_TOOLS_SFXTOOL_MEASURE_H_
