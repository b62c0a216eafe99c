// Music conversion: the game's four-channel pattern modules to the note
// stream that the runtime's square-wave music player reads.
#ifndef POLYCART_NESCONVERT_MUSIC_H_
#define POLYCART_NESCONVERT_MUSIC_H_

#include <cstdint>
#include <span>

#include "result/result.h"

namespace polycart::nesconvert {

/// The largest note stream the player can map (one 8 KB bank at 0xA000).
inline constexpr int kMusicStreamMax = 8192;

/// Row length of a module in 1/256 NES frames for the module's delay word
/// (0 counts as 1), as the player and the VM's timing model use it.
int MusicRowLength(int delay);

/// Square-wave timer period for a module note value (note1 of a cell),
/// folded by octaves into 8..2047. A note of 1 (period 0) gives 8.
int MusicPeriod(int note);

/// Converts one music module to the player's note stream: order count,
/// row length, order indexes, pattern address table and pattern streams.
/// A module shorter than 192 bytes gives an empty stream and no error.
/// Fails when the stream would exceed 8 KB.
Result<Bytes> ConvertMusic(std::span<const uint8_t> module);

}  // namespace polycart::nesconvert

#endif  // POLYCART_NESCONVERT_MUSIC_H_
