// Colour planning on the real data of the full game: the solver per palette,
// the colour block per part, and all planning of the full preset.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

#include "awbase/awbase.h"
#include "awvm/profiler.h"
#include "colourplan/planpart.h"
#include "colourplan/solver.h"
#include "nesconvert/bitmap.h"
#include "nesconvert/colourblock.h"
#include "nesconvert/colourmap.h"
#include "nesconvert/convert.h"
#include "result/file.h"

namespace {

using namespace polycart;

// The converter's main colour of a part (none where a bitmap fails to load).
std::optional<int> mainColour(awbase::Data& data, const awbase::ScanOut& scan) {
  // A failed lookup and a part without a main colour both end as nullopt, so callers have one
  // empty case to handle.
  auto c = nesconvert::PartMainColour(data, scan);
  return c.ok() ? *c : std::nullopt;
}

// What the planner needs to know of one part. It is worked out once in fullGame, so the benchmarks
// don't scan bytecode or read palettes while timing.
struct part {
  int pid;
  awbase::ScanOut scan;
  awbase::Palettes pals;
  std::optional<int> main;
};

// The full game, its parts and the profile of the full preset, made once.
struct world {
  std::unique_ptr<awbase::Data> data;
  std::vector<part> parts;
  awvm::PartMap table;
  awvm::Profile profile;
  bool ok = false;
};

// The profiling run of the full preset.
Result<awvm::Profile> fullProfile(world& w) {
  // The set-up in fullGame and BM_ProfileRun both come through here with the same start values and
  // settings, so the benchmark times the very run whose profile the others plan from.
  std::vector<awbase::IVar> init = {
      {0x54, 129}, {0x3C, 12345}, {0xBC, 0x10}, {0xF2, 4000}, {0xDC, 33}};
  awvm::StringMap strings;
  return awvm::RunProfile(*w.data, w.table, 16001, init, &strings, true, true, 400, nullptr,
                          nullptr);
}

// Builds the shared state on the first call. Each early return leaves ok false, and the benchmarks
// then skip instead of working on a half-filled world.
world& fullGame() {
  static world w = [] {
    world w;
    const char* env = std::getenv("POLYCART_DATA");
    std::string root = env ? env : JoinPath(POLYCART_SOURCE_DIR, "../shared/data");
    auto data = awbase::OpenData(JoinPath(root, "awfull"));
    if (!data.ok()) return w;
    w.data = std::move(*data);
    // The columns are the part id and then the remaining PartRes fields in their declared order,
    // so a change to that struct must be matched here. Parts 16008 and 16009 name the same
    // resources.
    const int rows[][5] = {
        {16001, 0x17, 0x18, 0x19, 0},    {16002, 0x1A, 0x1B, 0x1C, 0x11},
        {16003, 0x1D, 0x1E, 0x1F, 0x11}, {16004, 0x20, 0x21, 0x22, 0x11},
        {16005, 0x23, 0x24, 0x25, 0},    {16006, 0x26, 0x27, 0x28, 0x11},
        {16007, 0x29, 0x2A, 0x2B, 0x11}, {16008, 0x7D, 0x7E, 0x7F, 0},
        {16009, 0x7D, 0x7E, 0x7F, 0},
    };
    awvm::PartMap table;
    for (const auto& r : rows) table[r[0]] = awbase::PartRes{r[0], r[1], r[2], r[3], r[4]};
    for (const auto& [pid, r] : table) {
      auto code = w.data->Load(r.Code);
      auto pal = w.data->Load(r.Pal);
      // One part that fails to load gives up the whole set-up, since the profile and the full plan
      // need the complete table.
      if (!code.ok() || !pal.ok()) return w;
      // The main colour starts empty because finding it needs the finished scan, which is a member
      // of this same object.
      part p{pid, awbase::ScanBytecode(**code), awbase::ReadPalettes(**pal), {}};
      p.main = mainColour(*w.data, p.scan);
      w.parts.push_back(std::move(p));
    }
    // Must come before fullProfile, which reads the table from w and not from the local variable.
    w.table = table;
    auto prof = fullProfile(w);
    if (!prof.ok()) {
      std::fprintf(stderr, "profile: %s\n", prof.error().message().c_str());
      return w;
    }
    w.profile = std::move(*prof);
    w.ok = true;
    return w;
  }();
  return w;
}

// A copy of the profile whose statistics records are not shared.
awvm::Profile deepCopy(const awvm::Profile& p) {
  // The plain copy still shares its records with p through their shared pointers. The loop then
  // gives each key a record of its own. It walks p, not c, so replacing entries in c can't disturb
  // the iteration.
  awvm::Profile c = p;
  for (const awvm::PartPal& k : p.Pals) c.Pals.Set(k, std::make_shared<awvm::Stats>(*p.Pals.At(k)));
  return c;
}

// The profiling run itself, for comparison with the planning.
void BM_ProfileRun(benchmark::State& state) {
  world& w = fullGame();
  if (!w.ok) return state.SkipWithError("full game data not found");
  for (auto _ : state) {
    auto p = fullProfile(w);
    if (!p.ok()) return state.SkipWithError(p.error().message().c_str());
    // Written again in each iteration; the last value stands.
    state.counters["palettes"] = double(p->Pals.Len());
  }
}

// Times only Solve, as the solvers are built before the loop. The rate counter is inverted to give
// seconds per palette: with 200 palettes and 10 iterations in 4 s it is 4 / (200 * 10) = 0.002,
// shown as 2m.
void BM_SolvePerPalette(benchmark::State& state) {
  world& w = fullGame();
  if (!w.ok) return state.SkipWithError("full game data not found");
  // Every palette the profile saw, solved without inherited constraints
  // (the unseeded search with its three restarts).
  std::vector<colourplan::Solver> solvers;
  // A palette whose part is not in w.parts gets no solver. Part ids are the keys of the table, so
  // a palette matches one part at most.
  for (const awvm::PartPal& k : w.profile.Pals) {
    for (const part& p : w.parts) {
      if (p.pid != k.Part) continue;
      // A new, empty map for each palette, so nothing carries over from one palette to the next.
      colourplan::StaleMap stale;
      solvers.push_back(colourplan::NewSolver(p.pals[k.Pal], *w.profile.Pals.At(k), {0}, stale));
    }
  }
  for (auto _ : state)
    for (const auto& s : solvers) benchmark::DoNotOptimize(s.Solve(nullptr));
  state.counters["palettes"] = double(solvers.size());
  // Seconds per palette (shown with its unit prefix, m = milliseconds).
  state.counters["per_palette"] =
      benchmark::Counter(double(solvers.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_ColourBlock(benchmark::State& state) {
  world& w = fullGame();
  if (!w.ok) return state.SkipWithError("full game data not found");
  // Points into the static world, so it stays valid for the whole benchmark.
  const part* p = nullptr;
  // The benchmark's argument is the part id itself, not an index into w.parts.
  for (const part& q : w.parts)
    if (q.pid == state.range(0)) p = &q;
  if (!p) return state.SkipWithError("no such part");
  // Done once outside the loop, so only the colour block is timed here. BM_PlanFullPreset makes
  // the same call inside its loop and counts it.
  auto colours = nesconvert::PartColours(p->scan.Palettes, p->main, p->pals);
  for (auto _ : state) {
    // ColourBlock gets a pointer to a profile it may change, so each iteration needs a new copy.
    // The clock is stopped while the copy is made.
    state.PauseTiming();
    awvm::Profile prof = deepCopy(w.profile);
    state.ResumeTiming();
    benchmark::DoNotOptimize(nesconvert::ColourBlock(p->pid, &prof, p->scan.TextColour,
                                                     p->scan.TextOrder, nullptr, p->scan.Palettes,
                                                     p->pals, colours));
  }
}

void BM_PlanFullPreset(benchmark::State& state) {
  world& w = fullGame();
  if (!w.ok) return state.SkipWithError("full game data not found");
  for (auto _ : state) {
    state.PauseTiming();
    // One copy serves all parts of the iteration, so whatever ColourBlock changes in it is there
    // for the parts after it. BM_ColourBlock starts from an untouched profile instead, and its
    // times need not add up to this one.
    awvm::Profile prof = deepCopy(w.profile);
    state.ResumeTiming();
    for (const part& p : w.parts) {
      auto colours = nesconvert::PartColours(p.scan.Palettes, p.main, p.pals);
      benchmark::DoNotOptimize(nesconvert::ColourBlock(p.pid, &prof, p.scan.TextColour,
                                                       p.scan.TextOrder, nullptr, p.scan.Palettes,
                                                       p.pals, colours));
    }
  }
}

}  // namespace

// The fixed count stops the library from repeating the run to reach its minimum time.
BENCHMARK(BM_ProfileRun)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolvePerPalette)->Unit(benchmark::kMillisecond);
// Both ends are included, which gives nine benchmarks, one for each row of the table in fullGame.
// A new part needs both places changed.
BENCHMARK(BM_ColourBlock)->DenseRange(16001, 16009)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanFullPreset)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
