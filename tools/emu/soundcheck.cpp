// soundcheck: every sound request of a stretch of play, as the console
// plays it, against the game's own sample.
//
//   soundcheck DATA PRESET FRAMES [--skip] [--music] [--wav PATH]
//
// Converts DATA with the preset (demo or full) and the runtime assembled
// from ./src (with the upload banks of ./runtime), runs the ROM on the
// emulator for FRAMES frames (--skip: Start held first, until the part
// changes), and logs each request the interpreter hands the sound engine
// (polled once a frame). The music is muted in the ROM (its note volumes
// set to 0; rows, timing and marks unchanged) unless --music is given. For
// each request with a volume it prints what the directory has for the
// resource (script, tone record, DPCM sample, nothing), whether the engine
// took it, and for the console's sound from the request to the next one
// and the original sample (10559 Hz): active length in frames, spectral
// centroid (below 5280 Hz on both) and the correlation of the two
// loudness envelopes, frame by frame from their onsets.
//
// WAV files hold game content: write them under /tmp only.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "awbase/awbase.h"
#include "emu.h"
#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "nesruntime/nesruntime.h"
#include "result/file.h"
#include "sfx/analysis.h"
#include "testrom.h"

namespace polycart::emu {
namespace {

constexpr double kOrigRate = 10559;
constexpr int kBandTop = 5280;

struct Event {
  int frame, part, res, pitch, vol, ch;
  bool took;
};

// A signal cut into console frames.
struct Signal {
  std::vector<double> x;
  double rate = 0, perFrame = 0;
  int frames() const { return static_cast<int>(x.size() / perFrame); }
  // Root mean square of frame f around its straight-line trend.
  double rms(int f) const {
    size_t a = static_cast<size_t>(f * perFrame),
           b = std::min(x.size(), static_cast<size_t>((f + 1) * perFrame));
    if (b <= a + 2) return 0;
    double n = static_cast<double>(b - a), sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = a; i < b; ++i) {
      double t = static_cast<double>(i - a);
      sx += t, sy += x[i], sxx += t * t, sxy += t * x[i];
    }
    double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), icpt = (sy - slope * sx) / n, s = 0;
    for (size_t i = a; i < b; ++i) {
      double d = x[i] - (icpt + slope * static_cast<double>(i - a));
      s += d * d;
    }
    return std::sqrt(s / n);
  }
  // Spectral centroid below kBandTop of a Hann window around frame f.
  double centroid(int f) const {
    size_t n = 1;
    while (n < 3 * perFrame) n <<= 1;
    std::vector<std::complex<double>> a(n);
    size_t at = static_cast<size_t>(std::max(0.0, (f + 0.5) * perFrame - n / 2.0));
    for (size_t k = 0; k < n; k++) {
      double v = at + k < x.size() ? x[at + k] : 0;
      a[k] = v * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(k) / static_cast<double>(n)));
    }
    sfx::FFT(a);
    double fv = 0, v = 0;
    for (size_t b = 1; b < n / 2; b++) {
      double hz = rate * static_cast<double>(b) / static_cast<double>(n);
      if (hz > kBandTop) break;
      double m = std::abs(a[b]);
      fv += m * hz;
      v += m;
    }
    return v > 0 ? fv / v : 0;
  }
};

// Onset, active length (frames above a tenth of the loudest), envelope
// and loudness-weighted centroid of frames [from, to).
struct Measure {
  int onset = -1, length = 0;
  double peak = 0, centroid = 0;
  std::vector<double> env;
};
Measure measure(const Signal& s, int from, int to) {
  Measure m;
  to = std::min(to, s.frames());
  for (int f = from; f < to; ++f) m.peak = std::max(m.peak, s.rms(f));
  if (m.peak <= 0) return m;
  int last = -1;
  for (int f = from; f < to; ++f) {
    if (s.rms(f) > 0.1 * m.peak) {
      if (m.onset < 0) m.onset = f;
      last = f;
    }
  }
  m.length = last - m.onset + 1;
  double w = 0, c = 0;
  for (int f = m.onset; f <= last; ++f) {
    double r = s.rms(f);
    m.env.push_back(r);
    c += r * r * s.centroid(f);
    w += r * r;
  }
  m.centroid = w > 0 ? c / w : 0;
  return m;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  size_t n = std::max(a.size(), b.size());
  if (n < 3) return 1;
  auto at = [](const std::vector<double>& v, size_t i) { return i < v.size() ? v[i] : 0.0; };
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += at(a, i), mb += at(b, i);
  ma /= n, mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    double da = at(a, i) - ma, db = at(b, i) - mb;
    sab += da * db, saa += da * da, sbb += db * db;
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
}

// Sets the volume of every note and volume event of the ROM's music
// streams to 0.
void muteMusic(Bytes& rom) {
  const size_t head = 16;
  const uint8_t* dir = rom.data() + head + 5 * kBank;
  size_t table = (dir[12] | dir[13] << 8) - 0xA000;
  for (size_t e = table; e + 2 < kBank && !(dir[e] == 0xFF && dir[e + 1] == 0xFF); e += 3) {
    uint8_t* s = rom.data() + head + dir[e + 2] * kBank;
    int n = s[0];
    std::vector<bool> done(256);
    for (int o = 0; o < n; ++o) {
      int k = s[3 + o];
      if (done[k]) continue;
      done[k] = true;
      size_t p = (s[3 + n + 2 * k] | s[4 + n + 2 * k] << 8) - 0xA000;
      for (int row = 0; row < 64 && p < kBank; ++row) {
        uint8_t h = s[p++];
        if (h & 0x10) p += 2;
        for (int c = 0; c < 4; ++c) {
          if (!(h >> c & 1)) continue;
          uint8_t ev = s[p];
          if (ev == 0x40) {
            p++;
          } else if (ev & 0x80) {
            s[p++] = 0x80;
          } else {
            s[p] = 0;
            p += 3;
          }
        }
      }
    }
  }
}

// What the directory has for a resource.
std::string kindOf(const Bytes& rom, int res) {
  const uint8_t* dir = rom.data() + 16 + 5 * kBank;
  std::string k;
  for (size_t e = (dir[0xA2] | dir[0xA3] << 8) - 0xA000; e < kBank && dir[e] != 0xFF; e += 5) {
    if (dir[e] == res) k = (dir[e + 4] & 0x80) ? "dpcm" : "dpcm+";
  }
  if (k == "dpcm") return k;
  for (size_t e = (dir[0x90] | dir[0x91] << 8) - 0xA000; e < kBank && dir[e] != 0xFF; e += 5) {
    if (dir[e] == res)
      return k + ((dir[e + 2] & 0x80) ? ((dir[e + 2] & 0x40) ? "script!" : "script") : "tone");
  }
  return k.empty() ? "none" : k;
}

int run(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: soundcheck DATA PRESET FRAMES [--skip] [--music] [--wav PATH]\n");
    return 2;
  }
  std::string data = argv[1], presetName = argv[2], wav;
  int frames = std::atoi(argv[3]);
  bool skip = false, music = false;
  for (int i = 4; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--skip"))
      skip = true;
    else if (!std::strcmp(argv[i], "--music"))
      music = true;
    else if (!std::strcmp(argv[i], "--wav") && i + 1 < argc)
      wav = argv[++i];
  }
  AssembledRuntime rt = AssembleRuntime(".");
  if (!rt.error.empty()) {
    std::fprintf(stderr, "soundcheck: %s\n", rt.error.c_str());
    return 1;
  }
  auto label = [&](const char* n) { return rt.labels.at(n).back(); };
  auto preset = nesconvert::PresetConfig(presetName);
  if (!preset.ok() || !preset->has_value()) {
    std::fprintf(stderr, "soundcheck: no preset %s\n", presetName.c_str());
    return 1;
  }
  nesconvert::Config cfg = **preset;
  cfg.StringsPath = data + "/strings.json";
  if (!PathExists(cfg.StringsPath)) cfg.StringsPath.clear();
  std::string out = "/tmp/soundcheck-" + std::to_string(getpid()) + ".nes";
  nesruntime::RuntimeBanks banks{rt.rt.util, rt.rt.fixed, rt.rt.upload};
  auto rep = nesconvert::Convert(
      data, out, cfg, [](const std::string&) {}, banks);
  if (!rep.ok()) {
    std::fprintf(stderr, "soundcheck: %s\n", rep.error().message().c_str());
    return 1;
  }
  Result<Bytes> rom = ReadFile(out);
  std::remove(out.c_str());
  if (!rom.ok()) return 1;
  if (!music) muteMusic(*rom);
  auto d = awbase::OpenData(data);
  if (!d.ok()) {
    std::fprintf(stderr, "soundcheck: %s\n", d.error().message().c_str());
    return 1;
  }
  auto e = Emulator::Open(DefaultCorePath(), *rom);
  if (!e.ok()) {
    std::fprintf(stderr, "soundcheck: %s\n", e.error().message().c_str());
    return 1;
  }
  Emulator& emu = **e;
  uint8_t* ram = emu.ram();
  int reqs = label("snd_reqs"), log = label("snd_log"), part = label("cur_part");
  auto r16 = [&](int a) { return ram[a] | ram[a + 1] << 8; };
  for (int i = 0; i < 3; ++i) emu.RunFrame(0);
  if (skip) {
    int p0 = -1;
    for (int i = 0; i < 600; ++i) {
      emu.RunFrame(0);
      if (ram[label("boot_done")]) p0 = ram[part];
      if (p0 >= 0) break;
    }
    for (int i = 0; i < 1200 && ram[part] == p0; ++i) emu.RunFrame(kStart);
  }
  size_t audioFrom = emu.audio().size() / 2;
  int frame0 = emu.frames();
  std::vector<Event> events;
  // A request may be under way when a frame ends: each is read from the
  // log a frame after it was counted.
  int lastReqs = r16(reqs), counted = lastReqs;
  for (int i = 0; i <= frames; ++i) {
    if (i < frames) emu.RunFrame(0);
    if (((counted - lastReqs) & 0xFFFF) > 4)
      std::printf("       (more than four requests in two frames: some are not in the log)\n");
    for (; lastReqs != counted; lastReqs = (lastReqs + 1) & 0xFFFF) {
      const uint8_t* l = ram + log + 4 * (lastReqs & 3);
      events.push_back({emu.frames() - frame0 - 2, 16000 + ram[part], (l[3] & 0x80) ? 256 : l[0],
                        l[1], l[2], l[3] & 3, (l[3] & 0x40) != 0});
    }
    counted = r16(reqs);
  }
  if (!wav.empty()) {
    Audio a(emu.audio().begin() + 2 * audioFrom, emu.audio().end());
    if (!WriteWav(wav, a).ok()) std::fprintf(stderr, "soundcheck: cannot write %s\n", wav.c_str());
  }
  Signal con;
  for (size_t i = 2 * audioFrom; i < emu.audio().size(); i += 2) con.x.push_back(emu.audio()[i]);
  con.rate = 800 * kFrameRate;
  con.perFrame = 800;
  std::printf("%6s %5s %4s %3s %3s %2s %-8s %5s %5s | %4s %4s %6s | %6s %6s %5s\n", "frame", "part",
              "res", "pit", "vol", "ch", "kind", "taken", "heard", "len", "orig", "ratio", "cent",
              "orig", "env");
  int heardN = 0, asked = 0, lenOk = 0, centOk = 0, measured = 0;
  std::vector<double> envs;
  for (size_t i = 0; i < events.size(); ++i) {
    const Event& ev = events[i];
    bool took = ev.took;
    std::string kind = ev.res > 255 ? "ignored" : kindOf(*rom, ev.res);
    if (ev.vol == 0 || ev.res > 255) {
      std::printf("%6d %5d %4d %3d %3d %2d %-8s %5s\n", ev.frame, ev.part, ev.res, ev.pitch, ev.vol,
                  ev.ch, ev.vol == 0 ? "stop" : kind.c_str(), took ? "yes" : "no");
      continue;
    }
    ++asked;
    Signal orig;
    auto res = d.value()->Load(ev.res);
    if (res.ok() && (*res)->size() > 8) {
      for (size_t k = 8; k < (*res)->size(); ++k) orig.x.push_back(static_cast<int8_t>((**res)[k]));
    }
    orig.rate = kOrigRate;
    orig.perFrame = kOrigRate / kFrameRate;
    Measure mo = measure(orig, 0, orig.frames());
    size_t j = i + 1;
    while (j < events.size() &&
           !(events[j].took && events[j].vol > 0 && events[j].frame > ev.frame))
      ++j;
    int next = j < events.size() ? events[j].frame : con.frames();
    int to = std::min({next, ev.frame + 2 * std::max(mo.length, 10) + 10, con.frames()});
    Measure mc = measure(con, std::max(0, ev.frame - 1), std::max(to, ev.frame + 3));
    bool heard = took && mc.peak > 100 && mc.onset >= 0 && mc.onset <= ev.frame + 3;
    heardN += heard;
    std::printf("%6d %5d %4d %3d %3d %2d %-8s %5s %5s", ev.frame, ev.part, ev.res, ev.pitch, ev.vol,
                ev.ch, kind.c_str(), took ? "yes" : "no",
                heard  ? "yes"
                : took ? "NO"
                       : "-");
    if (!took) {
      // Why not: a script's volume curve or a record's level gives 0, or
      // another channel's louder sound holds the voice.
      std::printf("   (%s)\n", ev.vol < 4 ? "volume below 4: level 0 plays nothing"
                                          : "a louder sound of another channel");
      continue;
    }
    if (heard && mo.length > 0) {
      double corr = correlation(mc.env, mo.env), ratio = static_cast<double>(mc.length) / mo.length;
      double cr = mo.centroid > 0 ? mc.centroid / mo.centroid : 0;
      std::printf(" | %4d %4d %6.2f | %6.0f %6.0f %5.2f%s\n", mc.length, mo.length, ratio,
                  mc.centroid, mo.centroid, corr,
                  next < ev.frame + mo.length ? " (the next comes first)" : "");
      ++measured;
      lenOk += std::fabs(ratio - 1) <= 0.2;
      centOk += std::fabs(cr - 1) <= 0.25;
      envs.push_back(corr);
    } else {
      std::printf("\n");
    }
  }
  std::sort(envs.begin(), envs.end());
  std::printf(
      "%zu requests, %d with a volume, %d heard; of %d measured: length within 20%% %d, centroid "
      "within "
      "25%% %d, envelope correlation median %.2f\n",
      events.size(), asked, heardN, measured, lenOk, centOk,
      envs.empty() ? 0.0 : envs[envs.size() / 2]);
  return 0;
}

}  // namespace
}  // namespace polycart::emu

int main(int argc, char** argv) { return polycart::emu::run(argc, argv); }
