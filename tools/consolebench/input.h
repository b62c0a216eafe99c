// The joypad input of the benchmark's level run: buttons held over ranges of
// NES frames or of game frames, read from a text file or made from the
// demo's recording DEMO3.JOY, and the two ways the console and the model VM
// take them (the joypad's byte, the game's input flags).
#ifndef POLYCART_TOOLS_CONSOLEBENCH_INPUT_H_
#define POLYCART_TOOLS_CONSOLEBENCH_INPUT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "result/result.h"

namespace polycart::consolebench {

/// Buttons (libretro's joypad mask, as emu::Button) held from frame From to
/// frame To, both included.
struct Hold {
  int From = 0, To = 0;
  uint16_t Keys = 0;
  bool Game = false;  ///< From and To count game frames, else NES frames
};

/// Button names joined by "+": a b select start up down left right. Fails
/// with "unknown button %s".
Result<uint16_t> ParseKeys(const std::string& text);

/// Lines "FROM-TO KEYS" (NES frames) or "game FROM-TO KEYS" (game frames);
/// "#" starts a comment, blank lines are skipped. name is the file's, for
/// messages "%s:%d: want FROM-TO KEYS".
Result<std::vector<Hold>> ParseInput(const std::string& text, const std::string& name);

/// The buttons held in NES frame i and game frame g.
uint16_t InputAt(const std::vector<Hold>& in, int i, int64_t g);

/// The mask as the joypad's byte: bit 7 A, 6 B, 5 Select, 4 Start, 3 Up,
/// 2 Down, 1 Left, 0 Right.
uint8_t PadByte(uint16_t keys);

/// The game's input flags (bit 0 right, 1 left, 2 down, 3 up, 7 action) as
/// the runtime makes them from the buttons: B is up too, A the action.
int FlagsOf(uint16_t keys);

/// A demo3.joy recording's first frames as game-frame holds: the D-pad, up
/// as B (the jump), the action as A.
std::vector<Hold> DemoHolds(const Bytes& joy, int frames);

}  // namespace polycart::consolebench

#endif  // POLYCART_TOOLS_CONSOLEBENCH_INPUT_H_
