/*
 * Turns the sound data of a converted ROM into mono samples and packs them as WAV bytes. Effects
 * and DPCM samples go to the APU model nearly as stored; music is first decoded into frame
 * settings for four channels, which are rendered one by one and summed. EncodeWav then applies the
 * gain and clips, so a mix may exceed full scale until that point. The functions share no state.
 */
#include "preview/audio.h"

#include <algorithm>
#include <cmath>

#include "awvm/vm.h"
#include "sfx/apu.h"
#include "sfx/dpcm.h"

namespace polycart::preview {

namespace {

constexpr int kWindow = 0xA000;
/// Output gain: the APU's mixer gives about 0.15 for one pulse at full
/// volume; this keeps all channels together below full scale.
constexpr double kGain = 2.0;

int le16(std::span<const uint8_t> b, size_t at) {
  return at + 1 < b.size() ? b[at] | (b[at + 1] << 8) : 0;
}

}  // namespace

std::array<std::vector<sfx::FrameRegs>, 4> MusicFrames(std::span<const uint8_t> stream,
                                                       int maxFrames) {
  std::array<std::vector<sfx::FrameRegs>, 4> out;
  if (stream.size() < 3) return out;
  int n = stream[0];
  // At least 1: a zero length would never move next on, and the whole order list would be used up
  // within frame 0.
  int rowLen = std::max(1, le16(stream, 1));  // 1/256 frames
  auto at = [&](size_t i) -> int { return i < stream.size() ? stream[i] : 0; };
  struct channel {
    bool on = false;
    int vol = 0, period = 0;
  };
  std::array<channel, 4> ch;
  long next = 0;  // 1/256 frames at which the next row plays
  int order = 0, row = 0;
  size_t pos = 0;  // the next row's bytes
  auto startPattern = [&] {
    // Order entries follow the 3-byte header, and after the n entries comes a table of 2-byte
    // pattern addresses; taking kWindow off an address gives its offset in the stream.
    int idx = at(3 + static_cast<size_t>(order));
    pos = static_cast<size_t>(
        le16(stream, 3 + static_cast<size_t>(n) + 2 * static_cast<size_t>(idx)) - kWindow);
  };
  if (n > 0) startPattern();
  bool done = n == 0;
  for (int f = 0; f < maxFrames && !done; f++) {
    // Plays every row due by this frame. With a row length of 384 (1.5 frames), rows fall due at
    // 0, 384 and 768 and so start on frames 0, 2 and 3.
    while (!done && next <= 256L * f) {
      int header = at(pos++);
      if (header & 0x10) pos += 2;  // a mark: only the game's bytecode reads it
      for (int c = 0; c < 4; c++) {
        if (!(header & (1 << c))) continue;
        int ev = at(pos++);
        if (ev == 0x40) {
          ch[static_cast<size_t>(c)].on = false;
        } else if (ev & 0x80) {
          ch[static_cast<size_t>(c)].vol = ev & 0x3F;
        } else {
          ch[static_cast<size_t>(c)] = {true, ev & 0x3F, le16(stream, pos)};
          pos += 2;
        }
      }
      next += rowLen;
      if (++row == 64) {
        row = 0;
        if (++order >= n)
          done = true;
        else
          startPattern();
      }
    }
    for (size_t c = 0; c < 4; c++) {
      sfx::FrameRegs r;
      r.pulseDuty = 2;
      r.pulseVol = ch[c].on ? ch[c].vol >> 2 : 0;
      r.pulseTimer = ch[c].period;
      out[c].push_back(r);
    }
  }
  // The last row sounds for its length.
  for (long t = 256L * static_cast<long>(out[0].size());
       done && t < next && static_cast<int>(out[0].size()) < maxFrames; t += 256) {
    // With 1024 a row and one pattern, the last row starts on frame 252 and next ends at 65536, so
    // three copies bring each list to 256 frames.
    for (size_t c = 0; c < 4; c++) out[c].push_back(out[c].back());
  }
  return out;
}

std::vector<double> RenderSound(const SoundEntry& e) {
  std::vector<sfx::FrameRegs> frames = e.Script ? sfx::PlayScript(e.ScriptBytes, sfx::Request{})
                                                : sfx::PlayTone(e.Tone, sfx::Request{});
  return sfx::RenderFrames(frames, kWavRate);
}

std::vector<double> RenderSample(const DPCMEntry& e, const RomView& rom) {
  sfx::DPCMSample s;
  s.Res = e.Res;
  s.RateIdx = e.Rate;
  s.Flags = static_cast<uint8_t>(e.Flags);
  // DMC addresses count in 64-byte steps and lengths are 16n + 1 bytes: Addr64 3 and Len16 2 read
  // 33 bytes from offset 192.
  s.Data = rom.Block(e.Bank, 64 * e.Addr64, 16 * e.Len16 + 1);
  return sfx::RenderDPCM(s, kWavRate);
}

std::vector<double> RenderMusic(const MusicEntry& e, const RomView& rom) {
  Bytes stream = rom.Block(e.Bank, 0, 8192);
  int maxFrames = static_cast<int>(kMaxMusicSeconds * awvm::kNesRate);
  auto frames = MusicFrames(stream, maxFrames);
  std::vector<double> mix;
  for (const auto& ch : frames) {
    std::vector<double> pcm = sfx::RenderFrames(ch, kWavRate);
    if (mix.size() < pcm.size()) mix.resize(pcm.size());
    for (size_t i = 0; i < pcm.size(); i++) mix[i] += pcm[i];
  }
  return mix;
}

Bytes EncodeWav(const std::vector<double>& pcm) {
  Bytes b;
  b.reserve(44 + pcm.size() * 2);
  auto put = [&b](uint32_t v, int n) {
    for (int i = 0; i < n; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto tag = [&b](const char* t) {
    for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(t[i]));
  };
  uint32_t rate = static_cast<uint32_t>(kWavRate);
  uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
  tag("RIFF");
  put(36 + data, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(data, 4);
  for (double v : pcm) {
    // Clamping before the scaling keeps the result within -32767 to 32767, so it fits the 16-bit
    // cast; 0.15 becomes 0.3 and then 9830.
    long s = std::lround(std::clamp(v * kGain, -1.0, 1.0) * 32767);
    put(static_cast<uint16_t>(static_cast<int16_t>(s)), 2);
  }
  return b;
}

}  // namespace polycart::preview
