// sfxtool: the sound designer's bench.
//
//   sfxtool analyse DATA               analysis of every table sound
//   sfxtool frames DATA RES            frame-by-frame analysis of one sound
//   sfxtool propose DATA [RES...]      proposed table rows, tuned by rendering
//   sfxtool table DATA                 the patch table's rows as its source
//                                      holds them (fixed rows kept, pairs
//                                      copied, all others proposed)
//   sfxtool tune DATA [RES...]         the table's rows with the designed
//                                      scripts (or those of RES) tuned
//                                      against the originals by a local
//                                      search from the current script and
//                                      the proposals
//   sfxtool compare DATA               table scripts, tone records and DPCM
//                                      samples rendered and measured against
//                                      the originals
//   sfxtool render DATA RES KIND OUT   KIND: orig, script, tone, dpcm or
//                                      hex:<script bytes>; writes a WAV
//
// WAV files hold game content: write them under /tmp only.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "awbase/awbase.h"
#include "measure.h"
#include "propose.h"
#include "tune.h"
#include "sfx/analysis.h"
#include "sfx/apu.h"
#include "sfx/dpcm.h"
#include "sfx/script.h"
#include "sfx/sfx.h"

namespace sfxtool {
namespace {

using polycart::Bytes;
namespace sfx = polycart::sfx;

// The patch table's keys in ascending order: resource, expected length,
// whether the script runs at once (mode 0xC0).
struct Key {
  int res, expected;
  bool atOnce;
};
std::vector<Key> keys() {
  std::vector<Key> k;
  for (const auto& [res, p] : sfx::Patches())
    k.push_back({res, p.expected, p.mode == sfx::kModeAtOnce});
  return k;
}

std::unique_ptr<polycart::awbase::Data> open(const char* dir) {
  auto d = polycart::awbase::OpenData(dir);
  if (!d.ok()) {
    std::fprintf(stderr, "sfxtool: %s\n", d.error().message().c_str());
    std::exit(1);
  }
  return std::move(d).value();
}

Bytes load(polycart::awbase::Data& d, int res) {
  auto r = d.Load(res);
  if (!r.ok()) {
    std::fprintf(stderr, "sfxtool: %s\n", r.error().message().c_str());
    std::exit(1);
  }
  return **r;
}

std::string voiceText(int v) {
  std::string s;
  if (v & 1) s += "P";
  if (v & 2) s += "T";
  if (v & 4) s += "N";
  return s.empty() ? "-" : s;
}

int scriptVoices(const Bytes& script) {
  sfx::Voices v = sfx::ScriptVoices(script);
  return (v.pulse ? 1 : 0) | (v.triangle ? 2 : 0) | (v.noise ? 4 : 0);
}

int frames(const char* dir, int res) {
  auto d = open(dir);
  sfx::SoundProfile p = sfx::AnalyseSound(load(*d, res));
  std::printf("frame    rms periodic pitchHz crossings\n");
  for (size_t f = 0; f < p.frames.size(); f++) {
    const sfx::FrameStat& st = p.frames[f];
    std::printf("%5zu %6.1f %8.2f %7.1f %9.0f\n", f, st.rms, st.periodic, st.pitchHz, st.crossings);
  }
  return 0;
}

int analyse(const char* dir) {
  auto d = open(dir);
  std::printf("res  bytes frames active first noisy voiced pitchHz bright voices\n");
  for (auto [res, expected, atOnce] : keys()) {
    Bytes b = load(*d, res);
    sfx::SoundProfile p = sfx::AnalyseSound(b);
    std::printf("%3d %6zu %6zu %6d %5d %5.2f %6.2f %7.1f %6.0f %s%s\n", res, b.size(),
                p.frames.size(), p.active, p.first, p.noisiness, p.voiced, p.pitchHz, p.brightness,
                voiceText(ChooseVoices(p)).c_str(), p.looping ? " loop" : "");
  }
  return 0;
}

// A note on how a script's render agrees with the original.
std::string agreementNote(const Bytes& script, const Agreement& a) {
  char note[160];
  std::snprintf(note, sizeof note,
                "%s: %d -> %d frames, centroid %.0f -> %.0f Hz, envelope %.2f, loudness %.1f dB",
                voiceText(scriptVoices(script)).c_str(), a.origFrames, a.frames, a.origHz, a.hz,
                a.envelope, a.loudnessDb);
  return note;
}

// Proposals for a sound over the tuning choices, best first.
std::vector<Scored> proposals(const Bytes& b, bool atOnce) {
  sfx::SoundProfile p = sfx::AnalyseSound(b);
  Measures orig = Measure(sfx::SoundPCM(b));
  std::vector<int> voiceSets;
  if (p.voiced > 0.35) {
    voiceSets = {1, 2, 5, 6};
  } else {
    voiceSets = {4};
    if (orig.centroidHz < 1200) voiceSets.push_back(6);
  }
  std::vector<Scored> out;
  std::set<Bytes> seen;
  for (int vs : voiceSets) {
    for (int duty : {1, 2}) {
      for (int shift : {-2, -1, 0, 1, 2}) {
        for (int segs : {2, 3, 4, 6, 8}) {
          Options o;
          o.duty = duty;
          o.noiseShift = shift;
          o.maxSegments = segs;
          o.voices = vs;
          Bytes s = Propose(p, atOnce, o);
          if (s.size() > 81 || s.size() < 8 || !seen.insert(s).second) continue;
          out.push_back(Evaluate(s, orig));
        }
      }
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Scored& x, const Scored& y) { return x.score < y.score; });
  return out;
}

// The best-scoring proposal for a sound, with a note of how it compares
// with the original.
std::pair<Bytes, std::string> bestProposal(const Bytes& b, bool atOnce) {
  std::vector<Scored> all = proposals(b, atOnce);
  if (all.empty()) return {};
  return {all[0].script, agreementNote(all[0].script, all[0].agreement)};
}

int propose(const char* dir, const std::set<int>& only) {
  auto d = open(dir);
  for (auto [res, expected, atOnce] : keys()) {
    if (!only.empty() && !only.count(res)) continue;
    auto [script, note] = bestProposal(load(*d, res), atOnce);
    std::printf("    // %s\n    {%d, %d, %s, \"%s\"},\n", note.c_str(), res, expected,
                atOnce ? "C0" : "R80", Hex(script).c_str());
  }
  return 0;
}

// The rows kept as first designed, and the pairs of resources that hold the
// same sound and share one script.
const std::set<int> kFixed = {3, 5, 8, 10, 49, 89, 102, 105, 109};
const std::map<int, int> kCopyOf = {{102, 8}, {109, 49}, {108, 75}, {96, 81}, {110, 84}};

void printRow(int res, int expected, bool atOnce, const Bytes& script, const std::string& note) {
  std::string hex = Hex(script);
  std::printf("    // %s\n", note.c_str());
  std::string row = "    {" + std::to_string(res) + ", " + std::to_string(expected) + ", " +
                    (atOnce ? "C0" : "R80") + ", \"" + hex + "\"},";
  if (row.size() <= 100) {
    std::printf("%s\n", row.c_str());
  } else {
    size_t half = (script.size() / 2) * 3;  // split between two bytes
    std::printf("    {%d, %d, %s,\n     \"%s \"\n     \"%s\"},\n", res, expected,
                atOnce ? "C0" : "R80", hex.substr(0, half - 1).c_str(), hex.substr(half).c_str());
  }
}

// Prints the whole body of the patch table: the fixed rows as they are,
// every other row as the best proposal (a pair's second row as a copy of
// its first).
int table(const char* dir) {
  auto d = open(dir);
  std::map<int, Bytes> made;
  for (auto [res, expected, atOnce] : keys()) {
    Bytes script;
    std::string note = "fixed design";
    if (kFixed.count(res)) {
      script = sfx::Patches().at(res).script;
    } else if (kCopyOf.count(res)) {
      script = made.at(kCopyOf.at(res));
      note = "same sound as " + std::to_string(kCopyOf.at(res));
    } else {
      std::tie(script, note) = bestProposal(load(*d, res), atOnce);
    }
    made[res] = script;
    printRow(res, expected, atOnce, script, note);
  }
  return 0;
}

// Prints the table's rows with the designed scripts tuned: each search
// starts from the table's current script and the three best proposals.
// Sounds are tuned in parallel; the result does not depend on the order.
int tune(const char* dir, const std::set<int>& only) {
  auto d = open(dir);
  std::vector<Key> ks = keys();
  std::vector<Bytes> sounds;
  for (const Key& k : ks) sounds.push_back(load(*d, k.res));
  std::vector<Scored> tuned(ks.size());
  std::vector<bool> todo(ks.size());
  for (size_t i = 0; i < ks.size(); i++) {
    todo[i] = !kFixed.count(ks[i].res) && !kCopyOf.count(ks[i].res) &&
              (only.empty() || only.count(ks[i].res));
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < ks.size();) {
      if (!todo[i]) continue;
      // Starts: the current script, the three best proposals and the best
      // proposal of each set of voices.
      std::vector<Bytes> starts = {sfx::Patches().at(ks[i].res).script};
      std::set<int> sets;
      std::vector<Scored> props = proposals(sounds[i], ks[i].atOnce);
      for (size_t k = 0; k < props.size(); k++) {
        int v = scriptVoices(props[k].script);
        if (k < 3 || sets.insert(v).second) starts.push_back(props[k].script);
        sets.insert(v);
      }
      // The audible length stays near the sound's active length.
      int active = sfx::AnalyseSound(sounds[i]).active;
      Limits lim{ks[i].atOnce, 81, active * 4 / 5, active * 6 / 5 + 2};
      tuned[i] = Tune(starts, Measure(sfx::SoundPCM(sounds[i])), lim);
      std::fprintf(stderr, "tuned %d\n", ks[i].res);
    }
  };
  unsigned n = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < n; t++) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  std::map<int, Bytes> made;
  size_t total = 0;
  for (size_t i = 0; i < ks.size(); i++) {
    auto [res, expected, atOnce] = ks[i];
    Bytes script = sfx::Patches().at(res).script;
    std::string note;
    if (kCopyOf.count(res)) {
      script = made.at(kCopyOf.at(res));
      note = "same sound as " + std::to_string(kCopyOf.at(res));
    } else {
      if (todo[i]) script = tuned[i].script;
      Measures orig = Measure(sfx::SoundPCM(sounds[i]));
      note = agreementNote(script, Compare(orig, Measure(RenderScript(script))));
      if (kFixed.count(res)) note = "fixed design; " + note;
    }
    made[res] = script;
    total += script.size();
    printRow(res, expected, atOnce, script, note);
  }
  std::fprintf(stderr, "%zu script bytes\n", total);
  return 0;
}

void printSummary(const char* what, const Summary& s) {
  std::printf(
      "%s: %zu sounds; length within 20%%: %d; centroid within 25%%: %d; envelope correlation "
      "median %.2f, %d below 0.5, %d at 0.8 or above; loudness contour median %.1f dB\n",
      what, s.sounds.size(), s.lengthOk, s.centroidOk, s.envelopeMedian, s.envelopeLow,
      s.envelopeHigh, s.loudnessMedianDb);
}

int compare(const char* dir) {
  auto d = open(dir);
  Summary scripts, designed, tones, dpcm;
  size_t bytes = 0;
  std::printf(
      "res  voices  frames: orig script tone   centroid: orig script tone (Hz)   envelope   "
      "loudness (dB)\n");
  for (auto [res, expected, atOnce] : keys()) {
    Bytes b = load(*d, res);
    Measures orig = Measure(sfx::SoundPCM(b));
    sfx::ScriptMatch m = sfx::BuildScript(res, b);
    Agreement as, at;
    int voices = 0;
    if (m.found) {
      Bytes s(m.script.begin(), m.script.end());
      as = Compare(orig, Measure(RenderScript(s)));
      voices = scriptVoices(s);
      scripts.add(as);
      if (!kFixed.count(res)) designed.add(as);
      bytes += s.size();
    }
    auto tone = sfx::ConvertSound(b);
    if (tone) {
      std::vector<double> hi = sfx::RenderFrames(sfx::PlayTone(*tone, {}), 44100);
      at = Compare(orig, Measure(sfx::resampleSinc(hi, 44100, sfx::kSampleRate)));
      tones.add(at);
    }
    std::printf("%3d  %-6s  %6d %6d %5d   %6.0f %6.0f %5.0f   %5.2f %5.2f   %5.1f %5.1f%s\n", res,
                voiceText(voices).c_str(), as.origFrames, as.frames, at.frames, as.origHz, as.hz,
                at.hz, as.envelope, at.envelope, as.loudnessDb, at.loudnessDb,
                kFixed.count(res) ? "  fixed" : "");
  }
  std::printf("\nDPCM: res rate bytes  frames: orig dpcm   centroid: orig dpcm   envelope\n");
  std::vector<sfx::DPCMSample> samples;
  for (const sfx::HeroDPCMSpec& row : sfx::HeroDPCMTable()) {
    Bytes b = load(*d, row.Res);
    auto enc = sfx::EncodeHeroDPCM(row.Res, row.Name, row.Expected, row.MaxRate, row.Flags, b);
    if (!enc.ok()) {
      std::printf("%3d failed: %s\n", row.Res, enc.error().message().c_str());
      continue;
    }
    samples.push_back(*enc);
    Measures orig = Measure(sfx::SoundPCM(b));
    // The DMC output, band-limited back to the sample's own rate.
    std::vector<double> hi = sfx::RenderDPCM(*enc, sfx::DMCRate(enc->RateIdx));
    std::vector<double> pcm = sfx::resampleSinc(hi, sfx::DMCRate(enc->RateIdx), sfx::kSampleRate);
    Agreement a = Compare(orig, Measure(pcm));
    dpcm.add(a);
    std::printf("%3d %4d %5zu  %6d %6d   %6.0f %6.0f   %5.2f\n", row.Res, enc->RateIdx,
                enc->Data.size(), a.origFrames, a.frames, a.origHz, a.hz, a.envelope);
  }
  sfx::DPCMPack pack = sfx::PackDPCM(samples, 6, 121);
  int payload = 0;
  for (const auto& e : pack.entries) payload += e.Bytes;
  std::printf("\n");
  printSummary("scripts", scripts);
  printSummary("designed scripts", designed);
  std::printf("script bytes: %zu\n", bytes);
  printSummary("tone records of the same sounds", tones);
  printSummary("DPCM samples", dpcm);
  std::printf("pack: %zu entries in %zu banks, %d B payload, %d dropped\n", pack.entries.size(),
              pack.banks.size(), payload, pack.dropped);
  return 0;
}

int render(const char* dir, int res, const std::string& kind, const char* out) {
  auto d = open(dir);
  Bytes b = load(*d, res);
  std::vector<double> pcm;
  double rate = 44100;
  if (kind == "orig") {
    pcm = sfx::SoundPCM(b);
    rate = sfx::kSampleRate;
  } else if (kind == "script" || kind.rfind("hex:", 0) == 0) {
    Bytes s;
    if (kind == "script") {
      sfx::ScriptMatch m = sfx::BuildScript(res, b);
      if (!m.found) {
        std::fprintf(stderr, "sfxtool: no script for %d\n", res);
        return 1;
      }
      s.assign(m.script.begin(), m.script.end());
    } else {
      auto h = sfx::hexBytes(kind.substr(4));
      if (!h.ok()) {
        std::fprintf(stderr, "sfxtool: %s\n", h.error().message().c_str());
        return 1;
      }
      s = *h;
    }
    pcm = sfx::RenderFrames(sfx::PlayScript(s, {}), rate);
  } else if (kind == "tone") {
    auto t = sfx::ConvertSound(b);
    if (!t) {
      std::fprintf(stderr, "sfxtool: no tone record for %d\n", res);
      return 1;
    }
    pcm = sfx::RenderFrames(sfx::PlayTone(*t, {}), rate);
  } else if (kind == "dpcm") {
    auto row = sfx::LookupHeroDPCM(res, b);
    if (!row) {
      std::fprintf(stderr, "sfxtool: %d is no DPCM sound\n", res);
      return 1;
    }
    auto enc = sfx::EncodeHeroDPCM(row->Res, row->Name, row->Expected, row->MaxRate, row->Flags, b);
    if (!enc.ok()) {
      std::fprintf(stderr, "sfxtool: %s\n", enc.error().message().c_str());
      return 1;
    }
    pcm = sfx::RenderDPCM(*enc, rate);
  } else {
    std::fprintf(stderr, "sfxtool: unknown kind %s\n", kind.c_str());
    return 2;
  }
  polycart::Status st = sfx::WriteWav(out, pcm, rate);
  if (!st.ok()) {
    std::fprintf(stderr, "sfxtool: %s\n", st.error().message().c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace sfxtool

int main(int argc, char** argv) {
  if (argc >= 3 && !std::strcmp(argv[1], "analyse")) return sfxtool::analyse(argv[2]);
  if (argc >= 3 && !std::strcmp(argv[1], "compare")) return sfxtool::compare(argv[2]);
  if (argc >= 3 && !std::strcmp(argv[1], "table")) return sfxtool::table(argv[2]);
  if (argc >= 3 && !std::strcmp(argv[1], "tune")) {
    std::set<int> only;
    for (int i = 3; i < argc; i++) only.insert(std::atoi(argv[i]));
    return sfxtool::tune(argv[2], only);
  }
  if (argc == 4 && !std::strcmp(argv[1], "frames"))
    return sfxtool::frames(argv[2], std::atoi(argv[3]));
  if (argc >= 3 && !std::strcmp(argv[1], "propose")) {
    std::set<int> only;
    for (int i = 3; i < argc; i++) only.insert(std::atoi(argv[i]));
    return sfxtool::propose(argv[2], only);
  }
  if (argc == 6 && !std::strcmp(argv[1], "render")) {
    return sfxtool::render(argv[2], std::atoi(argv[3]), argv[4], argv[5]);
  }
  std::fprintf(stderr,
               "usage: sfxtool analyse|compare|table|propose|tune DATA [RES...]\n"
               "       sfxtool frames DATA RES\n"
               "       sfxtool render DATA RES orig|script|tone|dpcm|hex:BYTES OUT.wav\n");
  return 2;
}
