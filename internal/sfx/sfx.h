// Synthesised sound effects: prepared multi-voice effect scripts for the
// game's known sounds, and single-voice tone records derived from a
// spectral analysis of any other sampled sound.
#ifndef POLYCART_SFX_SFX_H_
#define POLYCART_SFX_SFX_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "result/result.h"

namespace polycart::sfx {

/// Rate at which the game's sampled sounds are treated as recorded (Hz).
inline constexpr double kSampleRate = 10559;

/// Resources shorter than this are never converted (8-byte header, samples).
inline constexpr size_t kMinSound = 16;

/// Script modes: bit 7 marks a script entry; with bit 6 the runtime runs
/// the whole script at once beside any other, without it the script becomes
/// the running script and its waits count frames.
inline constexpr uint8_t kModeRunning = 0x80;
inline constexpr uint8_t kModeAtOnce = 0xC0;

/// One entry of the patch table.
struct patch {
  int expected = 0;  ///< length in bytes of the resource the script was made for
  uint8_t mode = 0;  ///< kModeRunning or kModeAtOnce
  Bytes script;      ///< the effect script, ending with a zero byte
};

/// The built-in patch table: 81 scripts keyed by resource number.
const std::map<int, patch>& Patches();

/// What BuildScript found.
struct ScriptMatch {
  bool found = false;
  uint8_t mode = 0;
  /// The table's own bytes (valid for the program's life); do not change.
  std::span<const uint8_t> script;
};

/// The prepared script for a resource when the table has one whose expected
/// length is close to the resource's length and the sound is not silent.
ScriptMatch BuildScript(int res, std::span<const uint8_t> bytes);

/// A four-byte tone record: pitch byte, length in frames, pitch step, and
/// voice / decay shape / volume.
using ToneRecord = std::array<uint8_t, 4>;

/// The tone record for a sampled sound, or nothing for a sound that is too
/// short or too quiet.
std::optional<ToneRecord> ConvertSound(std::span<const uint8_t> bytes);

/// One spectrum bin.
struct mag {
  double f = 0;  ///< frequency in Hz
  double v = 0;  ///< magnitude
};

/// Spectral statistics of one analysis window.
struct WindowStats {
  double peakHz = 0;
  double centroid = 0;
  double flatness = 1;
  double top4 = 0;
};

/// The spectral statistics of a window of samples at a rate: the strongest
/// bin at 50 Hz or above, the magnitude-weighted mean frequency, the
/// spectral flatness of the power spectrum and the share of its four
/// strongest bins. Windows of 512 samples or more are decimated to at most
/// 256 (every step-th sample). Silence gives (0, 0, 1, 0).
WindowStats windowStats(std::span<const int> x, double rate);

/// The spectrum that windowStats reads, bins 1 .. N/2-1 in order.
std::vector<mag> windowSpectrum(std::span<const int> x, double rate);

/// The pulse-channel timer value for a note number (semitones above 55 Hz),
/// within 8..2047.
int sfxTimer(int note);

/// Decodes a table entry written as hexadecimal digit pairs separated by
/// spaces.
Result<Bytes> hexBytes(std::string_view text);

/// The largest absolute sample value of a sound resource (bytes 8 on).
int SoundPeak(std::span<const uint8_t> bytes);

/// The byte tolerance of a table row made for `expected` bytes:
/// max(300, trunc(0.4 * expected)).
int LengthTolerance(int expected);

}  // namespace polycart::sfx

#endif  // POLYCART_SFX_SFX_H_
