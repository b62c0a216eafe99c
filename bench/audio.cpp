// Audio conversion on the full game data: every music module to its note
// stream, every sound to its script or tone record, and the hero sounds to
// DPCM samples with their packing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "awbase/awbase.h"
#include "nesconvert/music.h"
#include "sfx/dpcm.h"
#include "sfx/sfx.h"

namespace {

using polycart::Bytes;

// Each entry pairs a resource number with its unpacked bytes, because the sound converters look a
// sound up by its number.
struct Resources {
  std::vector<std::pair<int, Bytes>> modules, sounds;
  bool ok = false;
};

// Loads the data on the first call and hands out the same object afterwards. The benchmarks call
// it before their timing loops, so disk reads and unpacking stay out of the measured time.
const Resources& resources() {
  static const Resources r = [] {
    Resources r;
    const char* env = std::getenv("POLYCART_DATA");
    std::string root = env ? env : std::string(POLYCART_SOURCE_DIR) + "/../shared/data";
    auto data = polycart::awbase::OpenData(root + "/awfull");
    if (!data.ok()) return r;
    for (const auto& e : (*data)->Entries) {
      // Entries of size 0 hold no data to convert, so they are left out of both lists.
      if ((e.Type != polycart::awbase::kTypeSound && e.Type != polycart::awbase::kTypeMusic) ||
          e.Size == 0)
        continue;
      auto b = (*data)->Load(e.Num);
      if (!b.ok()) continue;
      (e.Type == polycart::awbase::kTypeMusic ? r.modules : r.sounds).push_back({e.Num, **b});
    }
    // Set once the directory opens. A resource that fails to load is skipped above without
    // clearing it, so the counters show how many were really converted.
    r.ok = true;
    return r;
  }();
  return r;
}

void BM_Music(benchmark::State& state) {
  const Resources& r = resources();
  if (!r.ok) return state.SkipWithError("no game data");
  for (auto _ : state) {
    for (const auto& [num, b] : r.modules) {
      auto out = polycart::nesconvert::ConvertMusic(b);
      if (!out.ok()) return state.SkipWithError(out.error().message().c_str());
      benchmark::DoNotOptimize(out->data());
    }
  }
  state.counters["modules"] = static_cast<double>(r.modules.size());
}
BENCHMARK(BM_Music)->Unit(benchmark::kMillisecond);

void BM_SoundEffects(benchmark::State& state) {
  const Resources& r = resources();
  if (!r.ok) return state.SkipWithError("no game data");
  for (auto _ : state) {
    for (const auto& [num, b] : r.sounds) {
      auto m = polycart::sfx::BuildScript(num, b);
      // Only a sound without a script goes on to the tone conversion, so the time is a mix of both
      // paths.
      if (!m.found) benchmark::DoNotOptimize(polycart::sfx::ConvertSound(b));
      benchmark::DoNotOptimize(m);
    }
  }
  state.counters["sounds"] = static_cast<double>(r.sounds.size());
}
BENCHMARK(BM_SoundEffects)->Unit(benchmark::kMillisecond);

// Tone records for every sound, scripted ones included: the spectral
// analysis at its full cost.
void BM_ToneRecords(benchmark::State& state) {
  const Resources& r = resources();
  if (!r.ok) return state.SkipWithError("no game data");
  for (auto _ : state) {
    for (const auto& [num, b] : r.sounds) benchmark::DoNotOptimize(polycart::sfx::ConvertSound(b));
  }
}
BENCHMARK(BM_ToneRecords)->Unit(benchmark::kMillisecond);

void BM_DPCM(benchmark::State& state) {
  const Resources& r = resources();
  if (!r.ok) return state.SkipWithError("no game data");
  for (auto _ : state) {
    // Rebuilt in each iteration, so the growth of the vector is part of the measured time.
    std::vector<polycart::sfx::DPCMSample> samples;
    for (const auto& [num, b] : r.sounds) {
      auto row = polycart::sfx::LookupHeroDPCM(num, b);
      // A sound without a row in the hero table is not encoded. Such a lookup still costs time in
      // the loop.
      if (!row) continue;
      auto s = polycart::sfx::EncodeHeroDPCM(row->Res, row->Name, row->Expected, row->MaxRate,
                                             row->Flags, b);
      // Only samples that encoded reach the packer, which therefore may get fewer than the table
      // has rows.
      if (s.ok()) samples.push_back(std::move(s).value());
    }
    auto pack = polycart::sfx::PackDPCM(samples, 6, 121);
    benchmark::DoNotOptimize(pack);
  }
}
BENCHMARK(BM_DPCM)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
