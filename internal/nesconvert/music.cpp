// Music module to note stream. Module layout (big-endian words): delay at 0,
// 15 instruments of (sample resource, volume) at 2, order count at 62, 128
// order bytes at 64, then 1024-byte patterns of 64 rows x 4 channel cells.
#include "nesconvert/music.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

namespace polycart::nesconvert {
namespace {

constexpr size_t kHeader = 192;
constexpr size_t kPatternSize = 1024;
constexpr int kRows = 64;
constexpr int kChannels = 4;
constexpr int kMaxOrders = 128;

constexpr int kNoteMark = 0xFFFD;
constexpr int kNoteOff = 0xFFFE;

constexpr uint8_t kEventOff = 0x40;
constexpr uint8_t kEventVolume = 0x80;
constexpr uint8_t kHeaderMark = 0x10;

int word(std::span<const uint8_t> m, size_t at) { return (m[at] << 8) | m[at + 1]; }

void put16(Bytes& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// The volume a cell sets: its instrument's volume adjusted by effects 5
// (up) and 6 (down), or none when the cell names no loaded instrument.
std::optional<int> cellVolume(std::span<const uint8_t> m, int note2) {
  int inst = note2 >> 12;
  if (inst == 0) return std::nullopt;
  size_t at = 2 + static_cast<size_t>(inst - 1) * 4;
  if (word(m, at) == 0) return std::nullopt;
  int v = word(m, at + 2);
  int effect = (note2 >> 8) & 0x0F;
  int param = note2 & 0xFF;
  if (effect == 5) v = std::min(v + param, 63);
  if (effect == 6) v = std::max(v - param, 0);
  return std::min(v, 63);
}

// One pattern's stream: 64 rows of header, optional mark, channel events.
void emitPattern(std::span<const uint8_t> m, int pattern, Bytes& out) {
  for (int row = 0; row < kRows; row++) {
    uint8_t mask = 0;
    std::optional<int> mark;
    Bytes events;
    for (int c = 0; c < kChannels; c++) {
      size_t at = kHeader + static_cast<size_t>(pattern) * kPatternSize +
                  static_cast<size_t>(row) * 16 + static_cast<size_t>(c) * 4;
      if (at + 4 > m.size()) continue;
      int note1 = word(m, at);
      int note2 = word(m, at + 2);
      if (note1 == kNoteMark) {
        mark = note2;
        continue;
      }
      std::optional<int> vol = cellVolume(m, note2);
      if (note1 == kNoteOff) {
        events.push_back(kEventOff);
      } else if (note1 == 0) {
        if (!vol) continue;
        events.push_back(static_cast<uint8_t>(kEventVolume | *vol));
      } else {
        if (!vol) continue;
        events.push_back(static_cast<uint8_t>(*vol));
        put16(events, MusicPeriod(note1));
      }
      mask |= static_cast<uint8_t>(1 << c);
    }
    out.push_back(static_cast<uint8_t>(mask | (mark ? kHeaderMark : 0)));
    if (mark) put16(out, *mark);
    out.insert(out.end(), events.begin(), events.end());
  }
}

}  // namespace

int MusicRowLength(int delay) {
  if (delay == 0) delay = 1;
  double e = static_cast<double>(delay) * 60 / 7050 * 60 / 1000 * 256;
  return static_cast<int>(std::nearbyint(e));
}

int MusicPeriod(int note) {
  // 111977.64 / note is the note's frequency in Hz as the game's player
  // computes it; 1789773 Hz is the NES CPU clock and a pulse channel
  // divides it by 16 x (period + 1).
  double f = 1789773 / ((111977.64 / note) * 16);
  int period = static_cast<int>(std::nearbyint(f)) - 1;
  // A note of 1 rounds to period 0, which no doubling lifts: give it the
  // highest pitch the player allows.
  if (period <= 0) return 8;
  while (period > 2047) period /= 2;
  while (period < 8) period *= 2;
  return period;
}

Result<Bytes> ConvertMusic(std::span<const uint8_t> module) {
  if (module.size() < kHeader) return Bytes{};
  int n = std::min(word(module, 62), kMaxOrders);
  std::span<const uint8_t> orders = module.subspan(64, static_cast<size_t>(n));
  std::set<int> used(orders.begin(), orders.end());
  std::vector<int> table(used.begin(), used.end());
  int k = static_cast<int>(table.size());

  Bytes out;
  out.push_back(static_cast<uint8_t>(n));
  put16(out, MusicRowLength(word(module, 0)));
  for (uint8_t p : orders) {
    auto it = std::lower_bound(table.begin(), table.end(), p);
    out.push_back(static_cast<uint8_t>(it - table.begin()));
  }
  std::vector<Bytes> streams(table.size());
  for (size_t i = 0; i < table.size(); i++) emitPattern(module, table[i], streams[i]);
  int addr = 0xA000 + 3 + n + 2 * k;
  for (const Bytes& s : streams) {
    put16(out, addr & 0xFFFF);
    addr += static_cast<int>(s.size());
  }
  for (const Bytes& s : streams) out.insert(out.end(), s.begin(), s.end());
  if (out.size() > kMusicStreamMax) {
    return Errorf("a music module needs %d bytes; the player takes 8 KB",
                  static_cast<int>(out.size()));
  }
  return out;
}

}  // namespace polycart::nesconvert
