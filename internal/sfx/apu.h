// A model of the NES APU's pulse, triangle, noise and DMC channels at NTSC
// rates, driven by per-frame register settings, with the console's
// non-linear mixer. Output is mono floating point at a chosen rate.
#ifndef POLYCART_SFX_APU_H_
#define POLYCART_SFX_APU_H_

#include <string>
#include <vector>

#include "result/result.h"
#include "sfx/dpcm.h"
#include "sfx/script.h"

namespace polycart::sfx {

/// Renders engine frames (one per 1/60.0988 s) to samples at rate (whole
/// Hz).
std::vector<double> RenderFrames(const std::vector<FrameRegs>& frames, double rate);

/// Renders a DMC sample at its rate index, starting at level 64.
std::vector<double> RenderDPCM(const DPCMSample& s, double rate);

/// The sound resource's own samples scaled to -1..1 at 10559 Hz.
std::vector<double> SoundPCM(const Bytes& res);

/// Writes 16-bit mono PCM; samples are scaled so that 1.0 is full scale.
Status WriteWav(const std::string& path, const std::vector<double>& pcm, double rate);

}  // namespace polycart::sfx

#endif  // POLYCART_SFX_APU_H_
