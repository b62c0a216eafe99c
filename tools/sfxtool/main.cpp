// sfxtool: the sound designer's bench.
//
//   sfxtool analyse DATA               analysis of every table sound
//   sfxtool frames DATA RES            frame-by-frame analysis of one sound
//   sfxtool propose DATA [RES...]      proposed table rows, tuned by rendering
//   sfxtool table DATA                 the patch table's rows as its source
//                                      holds them (fixed rows kept, pairs
//                                      copied, all others proposed)
//   sfxtool compare DATA               table scripts, tone records and DPCM
//                                      samples rendered and measured against
//                                      the originals
//   sfxtool render DATA RES KIND OUT   KIND: orig, script, tone, dpcm or
//                                      hex:<script bytes>; writes a WAV
//
// WAV files hold game content: write them under /tmp only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "apu.h"
#include "awbase/awbase.h"
#include "measure.h"
#include "propose.h"
#include "sfx/analysis.h"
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

std::vector<double> renderScript(const Bytes& script) {
  return RenderFrames(sfx::PlayScript(script, {}), sfx::kSampleRate);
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

// Mean difference of two loudness envelopes, frame by frame, each relative
// to its own peak: 0 for equal shapes, 1 at most.
double envelopeDistance(const Measures& orig, const Measures& r) {
  const auto& fo = orig.profile.frames;
  const auto& fr = r.profile.frames;
  double mo = 1e-9, mr = 1e-9, de = 0;
  for (const auto& f : fo) mo = std::max(mo, f.rms);
  for (const auto& f : fr) mr = std::max(mr, f.rms);
  size_t n = std::max(fo.size(), fr.size());
  for (size_t i = 0; i < n; i++) {
    double a = i < fo.size() ? fo[i].rms / mo : 0;
    double b = i < fr.size() ? fr[i].rms / mr : 0;
    de += std::fabs(a - b) / static_cast<double>(n);
  }
  return de;
}

// How far a render is from the original: log ratios of active length and
// centroid, the difference of the loudness envelopes, and for voiced
// sounds the differences of noisiness and of the voiced share.
double score(const Measures& orig, const Measures& r) {
  if (r.profile.active == 0) return 1e9;
  double dl = std::fabs(std::log(static_cast<double>(r.profile.active) / orig.profile.active));
  double dc = std::fabs(std::log((r.centroidHz + 1) / (orig.centroidHz + 1)));
  double de = envelopeDistance(orig, r);
  dl += 2 * de;
  double dn = std::fabs(r.profile.noisiness - orig.profile.noisiness);
  double dv = std::fabs(r.profile.voiced - orig.profile.voiced);
  // Noise against tone matters for voiced sounds; for unvoiced ones (booms,
  // crashes) a low triangle beside the noise gives the body that the
  // centroid asks for.
  if (orig.profile.voiced <= 0.35) return dl + dc;
  return dl + dc + 0.5 * dn + 0.25 * dv;
}

// The best-scoring proposal for a sound among the tuning choices, with a
// note of how it compares with the original.
std::pair<Bytes, std::string> bestProposal(const Bytes& b, bool atOnce) {
  sfx::SoundProfile p = sfx::AnalyseSound(b);
  Measures orig = Measure(SoundPCM(b));
  std::vector<int> voiceSets;
  if (p.voiced > 0.35) {
    voiceSets = {1, 2, 5, 6};
  } else {
    voiceSets = {4};
    if (orig.centroidHz < 1200) voiceSets.push_back(6);
  }
  Bytes best;
  double bestScore = 1e18;
  Options bestOpt;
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
          if (s.size() > 81 || s.size() < 8) continue;
          Measures r = Measure(renderScript(s));
          double sc = score(orig, r) + 0.006 * static_cast<double>(s.size());
          if (sc < bestScore) {
            bestScore = sc;
            best = s;
            bestOpt = o;
          }
        }
      }
    }
  }
  Measures r = Measure(renderScript(best));
  char note[160];
  std::snprintf(note, sizeof note,
                "%s: %d -> %d frames, centroid %.0f -> %.0f Hz, duty %d shift %d",
                voiceText(scriptVoices(best)).c_str(), orig.profile.active, r.profile.active,
                orig.centroidHz, r.centroidHz, bestOpt.duty, bestOpt.noiseShift);
  return {best, note};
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
  return 0;
}

// Agreement of rendered sounds with their originals: the share of sounds
// whose active length is within 20% and whose centroid is within 25%, and
// the median ratio of each.
struct Agreement {
  std::vector<double> length, centroid, envelope;
  void add(const Measures& orig, const Measures& r) {
    if (orig.profile.active == 0) return;
    envelope.push_back(envelopeDistance(orig, r));
    length.push_back(static_cast<double>(r.profile.active) / orig.profile.active);
    centroid.push_back((r.centroidHz + 1) / (orig.centroidHz + 1));
  }
  static double median(std::vector<double> v) {
    std::stable_sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
  }
  static int within(const std::vector<double>& v, double tol) {
    return static_cast<int>(std::count_if(
        v.begin(), v.end(), [&](double x) { return x >= 1 / (1 + tol) && x <= 1 + tol; }));
  }
  void print(const char* what) const {
    std::printf(
        "%s: %zu sounds; length within 20%%: %d, median ratio %.2f; "
        "centroid within 25%%: %d, median ratio %.2f; median envelope difference %.3f\n",
        what, length.size(), within(length, 0.2), median(length), within(centroid, 0.25),
        median(centroid), median(envelope));
  }
};

int compare(const char* dir) {
  auto d = open(dir);
  Agreement scripts, tones, dpcm;
  std::printf("res  voices  frames: orig script tone   centroid: orig script tone  (Hz)\n");
  for (auto [res, expected, atOnce] : keys()) {
    Bytes b = load(*d, res);
    Measures orig = Measure(SoundPCM(b));
    sfx::ScriptMatch m = sfx::BuildScript(res, b);
    Measures rs, rt;
    int voices = 0;
    if (m.found) {
      Bytes s(m.script.begin(), m.script.end());
      rs = Measure(renderScript(s));
      voices = scriptVoices(s);
      scripts.add(orig, rs);
    }
    auto tone = sfx::ConvertSound(b);
    if (tone) {
      rt = Measure(RenderFrames(sfx::PlayTone(*tone, {}), sfx::kSampleRate));
      tones.add(orig, rt);
    }
    std::printf("%3d  %-6s  %6d %6d %5d   %6.0f %6.0f %5.0f\n", res, voiceText(voices).c_str(),
                orig.profile.active, rs.profile.active, rt.profile.active, orig.centroidHz,
                rs.centroidHz, rt.centroidHz);
  }
  std::printf("\nDPCM: res rate bytes  frames: orig dpcm   centroid: orig dpcm\n");
  std::vector<sfx::DPCMSample> samples;
  for (const sfx::HeroDPCMSpec& row : sfx::HeroDPCMTable()) {
    Bytes b = load(*d, row.Res);
    auto enc = sfx::EncodeHeroDPCM(row.Res, row.Name, row.Expected, row.MaxRate, row.Flags, b);
    if (!enc.ok()) {
      std::printf("%3d failed: %s\n", row.Res, enc.error().message().c_str());
      continue;
    }
    samples.push_back(*enc);
    Measures orig = Measure(SoundPCM(b));
    // The DMC output, band-limited back to the sample's own rate.
    std::vector<double> hi = RenderDPCM(*enc, sfx::DMCRate(enc->RateIdx));
    std::vector<double> pcm = sfx::resampleSinc(hi, sfx::DMCRate(enc->RateIdx), sfx::kSampleRate);
    Measures r = Measure(pcm);
    dpcm.add(orig, r);
    std::printf("%3d %4d %5zu  %6d %6d   %6.0f %6.0f\n", row.Res, enc->RateIdx, enc->Data.size(),
                orig.profile.active, r.profile.active, orig.centroidHz, r.centroidHz);
  }
  sfx::DPCMPack pack = sfx::PackDPCM(samples, 6, 121);
  int payload = 0;
  for (const auto& e : pack.entries) payload += e.Bytes;
  std::printf("\n");
  scripts.print("scripts");
  tones.print("tone records of the same sounds");
  dpcm.print("DPCM samples");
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
    pcm = SoundPCM(b);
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
    pcm = RenderFrames(sfx::PlayScript(s, {}), rate);
  } else if (kind == "tone") {
    auto t = sfx::ConvertSound(b);
    if (!t) {
      std::fprintf(stderr, "sfxtool: no tone record for %d\n", res);
      return 1;
    }
    pcm = RenderFrames(sfx::PlayTone(*t, {}), rate);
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
    pcm = RenderDPCM(*enc, rate);
  } else {
    std::fprintf(stderr, "sfxtool: unknown kind %s\n", kind.c_str());
    return 2;
  }
  polycart::Status st = WriteWav(out, pcm, rate);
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
               "usage: sfxtool analyse|compare|table|propose DATA [RES...]\n"
               "       sfxtool frames DATA RES\n"
               "       sfxtool render DATA RES orig|script|tone|dpcm|hex:BYTES OUT.wav\n");
  return 2;
}
