/*
 * Turns text or a demo recording into ranges of held buttons and answers, frame by frame, which
 * buttons those ranges press. ParseInput reads one hold per line and leaves the button names to
 * ParseKeys; DemoHolds builds the same kind of list from recorded flags. InputAt merges a list
 * into one mask, which PadByte and FlagsOf translate into their two bit layouts.
 */
#include "input.h"

#include <map>
#include <sstream>

#include "awvm/profiler.h"
#include "emu.h"
#include "testrun.h"

namespace polycart::consolebench {

Result<uint16_t> ParseKeys(const std::string& text) {
  static const std::map<std::string, uint16_t> names = {
      {"a", emu::kA},   {"b", emu::kB},       {"select", emu::kSelect}, {"start", emu::kStart},
      {"up", emu::kUp}, {"down", emu::kDown}, {"left", emu::kLeft},     {"right", emu::kRight}};
  uint16_t keys = 0;
  std::stringstream ss(text);
  std::string name;
  // Empty text runs the loop zero times and gives an empty mask, whereas "a++b" yields an empty
  // name in the middle and fails.
  while (std::getline(ss, name, '+')) {
    auto it = names.find(name);
    if (it == names.end()) return Errorf("unknown button %s", name.c_str());
    keys |= it->second;
  }
  return keys;
}

Result<std::vector<Hold>> ParseInput(const std::string& text, const std::string& name) {
  std::vector<Hold> out;
  std::stringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    // Without a "#", find returns npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::stringstream ss(line);
    std::string range, keys, extra;
    if (!(ss >> range)) continue;
    Hold h;
    if (range == "game") {
      h.Game = true;
      if (!(ss >> range)) return Errorf("%s:%d: want game FROM-TO KEYS", name.c_str(), n);
    }
    char dash = 0;
    std::stringstream rs(range);
    std::string rest;
    // For "10-20 a+right" this reads 10, the dash and 20. The reads into extra and rest must fail:
    // they catch a third word, as in "10-20 a + b", and a tail on the range, as in "10-20x".
    if (!(ss >> keys) || (ss >> extra) || !(rs >> h.From >> dash >> h.To) || (rs >> rest) ||
        dash != '-' || h.From < 0 || h.To < h.From) {
      return Errorf("%s:%d: want FROM-TO KEYS", name.c_str(), n);
    }
    Result<uint16_t> k = ParseKeys(keys);
    if (!k.ok()) return Errorf("%s:%d: %s", name.c_str(), n, k.error().message().c_str());
    h.Keys = *k;
    out.push_back(h);
  }
  return out;
}

uint16_t InputAt(const std::vector<Hold>& in, int i, int64_t g) {
  uint16_t k = 0;
  for (const Hold& h : in) {
    int64_t at = h.Game ? g : i;
    // Overlapping holds add up: right over 0-10 and a over 5-5 give both buttons in frame 5.
    if (at >= h.From && at <= h.To) k |= h.Keys;
  }
  return k;
}

uint8_t PadByte(uint16_t keys) {
  uint8_t b = 0;
  if (keys & emu::kA) b |= 0x80;
  if (keys & emu::kB) b |= 0x40;
  if (keys & emu::kSelect) b |= 0x20;
  if (keys & emu::kStart) b |= 0x10;
  if (keys & emu::kUp) b |= 0x08;
  if (keys & emu::kDown) b |= 0x04;
  if (keys & emu::kLeft) b |= 0x02;
  if (keys & emu::kRight) b |= 0x01;
  return b;
}

int FlagsOf(uint16_t keys) {
  int f = 0;
  if (keys & emu::kRight) f |= 1;
  if (keys & emu::kLeft) f |= 2;
  if (keys & emu::kDown) f |= 4;
  if (keys & (emu::kUp | emu::kB)) f |= 8;
  if (keys & emu::kA) f |= 0x80;
  return f;
}

std::vector<Hold> DemoHolds(const Bytes& joy, int frames) {
  awvm::DemoInput in(joy);
  std::vector<Hold> out;
  for (int g = 0; g < frames; ++g) {
    // Next is called once for each game frame, idle ones too, so that g stays in step with the
    // recording.
    int f = in.Next();
    uint16_t k = emu::ButtonsOf(f, true);
    if (k == 0) continue;
    // Extends the last hold only when it ended in the frame before with the same mask. Right in
    // frames 0, 1 and 3 thus gives two holds, 0-1 and 3-3.
    if (!out.empty() && out.back().To == g - 1 && out.back().Keys == k) {
      out.back().To = g;
    } else {
      out.push_back(Hold{g, g, k, true});
    }
  }
  return out;
}

}  // namespace polycart::consolebench
