// Proposes an effect script for a sound from its frame analysis.
#ifndef POLYCART_TOOLS_SFXTOOL_PROPOSE_H_
#define POLYCART_TOOLS_SFXTOOL_PROPOSE_H_

#include <string>

#include "result/result.h"
#include "sfx/analysis.h"

namespace sfxtool {

/// Choices a proposal can be tuned by.
struct Options {
  int duty = -1;        ///< pulse duty 0..3, -1 to choose from the analysis
  int noiseShift = 0;   ///< added to the chosen noise period index
  double volume = 1.0;  ///< scale of every voice level
  int maxSegments = 8;  ///< envelope segments of a waiting script
  int voices = -1;      ///< bit 0 pulse, 1 triangle, 2 noise; -1 to choose
  double toneHz = 0;    ///< a steady pitch for the tone voices; 0 to follow the analysis
};

/// A script following the sound's envelope, pitch and noisiness. atOnce
/// asks for a script without waits.
polycart::Bytes Propose(const polycart::sfx::SoundProfile& p, bool atOnce, const Options& o);

/// Voices the analysis chooses (bits as in Options::voices).
int ChooseVoices(const polycart::sfx::SoundProfile& p);

/// Hexadecimal text of a script, as the table writes it.
std::string Hex(const polycart::Bytes& b);

}  // namespace sfxtool

#endif  // POLYCART_TOOLS_SFXTOOL_PROPOSE_H_
