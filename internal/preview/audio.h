// The preview's sounds: the converted effects, DPCM samples and music
// rendered through the APU model as the console plays them.
#ifndef POLYCART_PREVIEW_AUDIO_H_
#define POLYCART_PREVIEW_AUDIO_H_

#include <array>
#include <span>
#include <vector>

#include "preview/romview.h"
#include "sfx/script.h"

namespace polycart::preview {

/// Rate of the preview's WAV files (Hz).
inline constexpr double kWavRate = 22050;
/// Music is rendered to the end of its order list, at most this long.
inline constexpr double kMaxMusicSeconds = 300;

/// The per-frame settings of the four square-wave channels that play a
/// converted music stream (one FrameRegs list per channel, pulse only), from
/// its first order to the end of its order list. Rows come every row-length
/// 256ths of a frame; a note sets the channel's volume (its top four bits
/// are the pulse volume) and period, a volume event the volume, a note-off
/// silences the channel until its next note.
std::array<std::vector<sfx::FrameRegs>, 4> MusicFrames(std::span<const uint8_t> stream,
                                                       int maxFrames);

/// The effect as the sound table holds it, played at the game's full
/// volume and the pitch it was made for.
std::vector<double> RenderSound(const SoundEntry& e);
/// A DMC sample as the DPCM table places it.
std::vector<double> RenderSample(const DPCMEntry& e, const RomView& rom);
/// A music table entry's stream.
std::vector<double> RenderMusic(const MusicEntry& e, const RomView& rom);

/// 16-bit mono WAV bytes of the samples at kWavRate, 1.0 full scale
/// (clipped beyond).
Bytes EncodeWav(const std::vector<double>& pcm);

}  // namespace polycart::preview

#endif  // POLYCART_PREVIEW_AUDIO_H_
