// The headless NES: Debian's Nestopia libretro core driven frame by frame,
// for the runtime's tests and the nesemu command.
#ifndef POLYCART_TOOLS_EMU_EMU_H_
#define POLYCART_TOOLS_EMU_EMU_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "result/result.h"

namespace polycart::emu {

/// Joypad buttons as bits of the mask handed to RunFrame (libretro's
/// RETRO_DEVICE_ID_JOYPAD_* numbering).
enum Button : uint16_t {
  kB = 1 << 0,
  kSelect = 1 << 2,
  kStart = 1 << 3,
  kUp = 1 << 4,
  kDown = 1 << 5,
  kLeft = 1 << 6,
  kRight = 1 << 7,
  kA = 1 << 8,
};

/// Width and height of the picture (overscan disabled).
constexpr int kWidth = 256;
constexpr int kHeight = 240;

/// One picture: kWidth × kHeight pixels, 0x00RRGGBB, row by row.
using Picture = std::vector<uint32_t>;

/// The sample rate the core reports (it delivers 800 stereo samples a
/// frame, so one second of audio is 60 console frames: console time is
/// frames / 60.0988).
constexpr int kAudioRate = 48000;
/// Console frames per second (NTSC).
constexpr double kFrameRate = 60.0988;

/// Audio as the core delivers it: 16-bit stereo, left and right in turn.
using Audio = std::vector<int16_t>;

/// The path of the unpacked core that tools/emu/setup.sh installs, or the
/// value of the environment variable POLYCART_NESTOPIA when it is set.
std::string DefaultCorePath();

/// A loaded core with one ROM. Libretro cores keep global state, so there is
/// at most one Emulator per process at a time; the core's library stays
/// loaded for the life of the process.
class Emulator {
 public:
  /// Loads the core at core_path (once per process) and starts the ROM.
  /// Fails with "another emulator is open" while one is.
  static Result<std::unique_ptr<Emulator>> Open(const std::string& core_path, const Bytes& rom);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  /// Runs one frame with the buttons of the mask held on joypad 1.
  void RunFrame(uint16_t buttons);
  /// Frames run since Open.
  int frames() const { return frames_; }
  /// The last picture the core delivered.
  const Picture& picture() const { return picture_; }
  /// Every audio sample the core delivered since Open or the last
  /// ClearAudio.
  const Audio& audio() const { return audio_; }
  void ClearAudio() { audio_.clear(); }
  /// The 2 KB of console RAM, live: writes go into the running machine.
  uint8_t* ram();
  /// The core's save state (see state.h for its layout).
  Result<Bytes> SaveState();
  /// Restores a save state, for example one with patched memory.
  Status LoadState(const Bytes& state);

 private:
  Emulator() = default;
  int frames_ = 0;
  Picture picture_;
  Audio audio_;
};

/// FNV-1a (64 bits) over the picture's pixels: a frame checksum.
uint64_t Checksum(const Picture& picture);

/// Writes the picture as an 8-bit RGB PNG.
Status WritePng(const std::string& path, const Picture& picture);

/// Writes stereo audio as a 16-bit PCM WAV file at kAudioRate.
Status WriteWav(const std::string& path, const Audio& audio);

}  // namespace polycart::emu

#endif  // POLYCART_TOOLS_EMU_EMU_H_
