// Frame-by-frame analysis of a sampled sound at the NES frame rate: the
// loudness envelope, pitch contour and noisiness that the effect scripts
// are designed (and checked) against.
#ifndef POLYCART_SFX_ANALYSIS_H_
#define POLYCART_SFX_ANALYSIS_H_

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace polycart::sfx {

/// NTSC frame rate of the runtime's sound update (Hz).
inline constexpr double kFrameRate = 60.0988;

/// One frame of a sound (kSampleRate / kFrameRate samples).
struct FrameStat {
  double rms = 0;        ///< root mean square level, sample units
  double periodic = 0;   ///< best normalised autocorrelation, 0..1
  double pitchHz = 0;    ///< frequency of that lag; 0 when not periodic
  double crossings = 0;  ///< zero crossings per second
};

/// The analysis of a whole sound.
struct SoundProfile {
  bool looping = false;
  int peak = 0;
  std::vector<FrameStat> frames;  ///< every frame of the resource
  int first = 0;                  ///< first active frame
  int active = 0;                 ///< active frames: first to last loud frame
  double noisiness = 0;           ///< loudness-weighted 1 - periodicity, 0..1
  double pitchHz = 0;             ///< loudness-weighted median pitch of periodic frames
  double brightness = 0;          ///< loudness-weighted zero crossings per second
  double voiced = 0;              ///< loudness share of periodic frames
};

/// Analyses a sound resource (8-byte header, signed 8-bit samples). A
/// resource of fewer than 16 bytes gives an empty profile. Without
/// periodicity only the levels, crossings and active span are measured,
/// which is much faster: periodic and pitch stay 0, so noisiness reads 1
/// and voiced 0.
SoundProfile AnalyseSound(std::span<const uint8_t> bytes, bool periodicity = true);

/// The discrete Fourier transform of a, in place (iterative radix 2; a's
/// size must be a power of two). The measuring tools read spectra with it.
void FFT(std::vector<std::complex<double>>& a);

}  // namespace polycart::sfx

#endif  // POLYCART_SFX_ANALYSIS_H_
