// VM speed on the real data: frames per second of the intro and of part
// 16004, and the wall time of a whole profiling run for both presets.
#include <benchmark/benchmark.h>

#include "awvm/profiler.h"
#include "awvm/testdata.h"

namespace {

using namespace polycart;
using namespace polycart::awvm;

// The source is built from *data. It is declared after data and so is destroyed before it.
struct Set {
  std::unique_ptr<awbase::Data> data;
  std::unique_ptr<DataSource> src;
  PartMap parts;
  StringMap strings;
  bool ok = false;
};

Set& dataSet(const std::string& name) {
  // A std::map keeps its elements in place when others are added, so a returned reference stays
  // valid after a second set is loaded.
  static std::map<std::string, Set> sets;
  auto it = sets.find(name);
  if (it != sets.end()) return it->second;
  // The entry is made before loading. A set that fails to load stays in the map with ok false and
  // is not tried again.
  Set& s = sets[name];
  std::string dir = testdata::dataSet(name);
  if (dir.empty()) return s;
  auto d = awbase::OpenData(dir);
  if (!d.ok()) return s;
  s.data = std::move(*d);
  s.src = std::make_unique<DataSource>(*s.data);
  s.parts = testdata::partTable(name == "awdemo");
  s.strings = testdata::loadStrings(dir);
  s.ok = true;
  return s;
}

// Runs `frames` frames of a part per iteration from a fresh VM.
void runFrames(benchmark::State& state, int part, int checkpoint, InputFunc input, int frames) {
  Set& s = dataSet("awfull");
  if (!s.ok) {
    state.SkipWithError("no game data");
    return;
  }
  int64_t total = 0;
  for (auto _ : state) {
    // The profile and the VM are new in each iteration, so the time includes building the VM and
    // loading the part as well as the frames.
    Profile prof;
    VM vm = New(*s.src, s.parts, testdata::presetVars(), &prof, nullptr, &s.strings);
    // Set before LoadPart, so the part's code finds the checkpoint from its first frame on.
    vm.Vars[0] = checkpoint;
    if (!vm.LoadPart(part).ok()) {
      state.SkipWithError("part does not load");
      return;
    }
    for (int i = 0; i < frames; i++) {
      // The input goes in before the frame that is to see it. Without an input function the mask
      // is 0.
      walkerInput(vm, input ? input(i, vm) : 0);
      auto ok = vm.Frame();
      // An error or a false result ends this iteration early. That frame is not counted, so total
      // holds only frames that ran and let the VM go on.
      if (!ok.ok() || !*ok) break;
      total++;
    }
    benchmark::DoNotOptimize(prof.Pals.Len());
  }
  // The rate divides the total by the elapsed time: 5 iterations of 2000 frames in 2 s give 5000.
  state.counters["frames/s"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

void BM_FramesIntro(benchmark::State& state) { runFrames(state, 16001, 0, nullptr, 2000); }
void BM_Frames16004(benchmark::State& state) {
  runFrames(state, 16004, 41, forward16004Input, 240);
}

void runProfile(benchmark::State& state, const std::string& name) {
  Set& s = dataSet(name);
  if (!s.ok) {
    state.SkipWithError("no game data");
    return;
  }
  for (auto _ : state) {
    // Only the data set differs between the demo and the full run; start part and settings are the
    // same.
    auto prof = RunProfile(*s.src, s.parts, 16001, testdata::presetVars(), &s.strings, true, true,
                           400, nullptr, nullptr);
    if (!prof.ok()) {
      state.SkipWithError(prof.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(prof->Pals.Len());
  }
}

void BM_RunProfileDemo(benchmark::State& state) { runProfile(state, "awdemo"); }
void BM_RunProfileFull(benchmark::State& state) { runProfile(state, "awfull"); }

BENCHMARK(BM_FramesIntro)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frames16004)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunProfileDemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunProfileFull)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
