// The effect-script format: reading a script item by item, and a frame
// model of the runtime's sound engine that plays scripts and tone records
// into per-frame APU channel settings.
#ifndef POLYCART_SFX_SCRIPT_H_
#define POLYCART_SFX_SCRIPT_H_

#include <cstdint>
#include <span>
#include <vector>

#include "result/result.h"
#include "sfx/sfx.h"

namespace polycart::sfx {

/// Script opcodes; 0x01-0x7F are waits of that many frames.
enum ScriptOp : uint8_t {
  opEnd = 0x00,
  opTriangle = 0x80,   ///< pitch, length, pitch step
  opNoise = 0x81,      ///< period, period step, flags, length, volume, volume step
  opPulse = 0x82,      ///< pitch, length, pitch step, control, volume, volume step
  opNoiseSet = 0x83,   ///< mode (0xFF keeps), period (0xFF keeps), period step, volume step
  opTriStep = 0x84,    ///< pitch step
  opPulseStep = 0x85,  ///< pitch step, volume step
  opNoiseVol = 0x86,   ///< volume, volume step
  opPulseVol = 0x87,   ///< volume, volume step
};

/// One script item: its first byte and operands.
struct ScriptItem {
  int offset = 0;
  uint8_t op = 0;
  Bytes args;
  bool isWait() const { return op >= 0x01 && op <= 0x7F; }
};

/// Number of operand bytes of an item's first byte, or -1 for 0x88-0xFF.
int ScriptOperands(uint8_t op);

/// Splits a script into its items, the end item included. Fails on an
/// unknown first byte, a truncated item, a missing end or bytes after it.
Result<std::vector<ScriptItem>> ParseScript(std::span<const uint8_t> script);

/// Checks a table entry: item format, 8 to 81 bytes, mode 0x80 or 0xC0,
/// and a wait item exactly when the mode is 0x80.
Status CheckPatch(const patch& p);

/// The APU settings the engine leaves in one frame.
struct FrameRegs {
  // Pulse: volume 0 is silence.
  int pulseVol = 0, pulseDuty = 0, pulseTimer = 0;
  // Triangle: sounding or not.
  bool triOn = false;
  int triTimer = 0;
  // Noise: volume 0 is silence; period index 0..15 of the NTSC table.
  int noiseVol = 0, noisePeriod = 0;
  bool noiseShort = false;
};

/// Game-side parameters of a sound request.
struct Request {
  int volume = 63;  ///< 0..63
  int pitch = 20;   ///< the game's frequency index; 20 plays records as made
};

/// Plays a script as the runtime does (running to its end), one FrameRegs
/// per frame until every voice has stopped and the script has ended, at
/// most maxFrames. The script must parse.
std::vector<FrameRegs> PlayScript(std::span<const uint8_t> script, Request req,
                                  int maxFrames = 600);

/// Plays a tone record as the runtime does.
std::vector<FrameRegs> PlayTone(const ToneRecord& rec, Request req);

/// Which voices a script starts.
struct Voices {
  bool pulse = false, triangle = false, noise = false;
};
Voices ScriptVoices(std::span<const uint8_t> script);

/// Frames from the start until the last frame in which any voice is
/// audible; 0 for a silent result.
int AudibleFrames(const std::vector<FrameRegs>& frames);

/// The runtime's script volume for a game volume 0..63.
int ScriptLevel(int gameVolume);

/// A voice level from a volume operand and the script volume:
/// (operand & 15) * s / 16 rounded, as the runtime computes it.
int VoiceLevel(int operand, int s);

}  // namespace polycart::sfx

#endif  // POLYCART_SFX_SCRIPT_H_
