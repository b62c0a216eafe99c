// Wall time and peak memory of the two real conversions (demo and full game,
// with their presets), and the share of each step of the conversion.
//
//   bench_convert [--benchmark_repetitions=5]
// reads the data from POLYCART_DATA (default ../shared/data beside the
// repository) and writes the ROMs under /tmp.
#include "nesconvert/convert.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "nesconvert/config.h"
#include "nesruntime/nesruntime.h"
#include "result/file.h"

namespace {

using namespace polycart;
using Clock = std::chrono::steady_clock;

std::string dataSet(const std::string& name) {
  const char* env = std::getenv("POLYCART_DATA");
  std::string root = env ? env : JoinPath(POLYCART_SOURCE_DIR, "../shared/data");
  return JoinPath(root, name);
}

nesruntime::RuntimeBanks runtimeBanks() {
  auto rt = nesruntime::Embedded();
  if (rt.ok()) return *rt;
  // A program built without the runtime banks: same sizes, no code.
  nesruntime::RuntimeBanks fake;
  fake.Util.assign(8192, 0);
  fake.Fixed.assign(8192, 0);
  for (auto& u : fake.Upload) u.assign(8192, 0);
  return fake;
}

struct job {
  std::string dir;
  nesconvert::Config cfg;
  std::string out;
};

bool makeJob(const std::string& set, const std::string& preset, job* j) {
  j->dir = dataSet(set);
  auto cfg = nesconvert::PresetConfig(preset);
  if (!cfg.ok() || !cfg->has_value()) return false;
  j->cfg = **cfg;
  j->cfg.StringsPath = JoinPath(j->dir, "strings.json");
  j->cfg.Dir.clear();
  j->out = "/tmp/polycart-bench-" + set + ".nes";
  return PathExists(JoinPath(j->dir, "MEMLIST.BIN"));
}

// The step a progress text names: its words before a colon or a number.
std::string step(const std::string& status) {
  if (status.rfind("profiling", 0) == 0) return "profile";
  if (status.rfind("packing", 0) == 0) return "parts";
  if (status.rfind("writing", 0) == 0) return "write";
  return "tables";
}

// Peak resident memory of one conversion, run in a child process.
double peakMB(const job& j, const nesruntime::RuntimeBanks& rt) {
  pid_t pid = ::fork();
  if (pid == 0) {
    auto r = nesconvert::Convert(j.dir, j.out, j.cfg, nullptr, rt);
    ::_exit(r.ok() ? 0 : 1);
  }
  int status = 0;
  struct rusage ru {};
  if (pid < 0 || ::wait4(pid, &status, 0, &ru) < 0 || status != 0) return -1;
  return static_cast<double>(ru.ru_maxrss) / 1024.0;  // KB -> MB
}

void convert(benchmark::State& state, const std::string& set, const std::string& preset) {
  job j;
  if (!makeJob(set, preset, &j)) {
    state.SkipWithError(("no " + set + " data").c_str());
    return;
  }
  nesruntime::RuntimeBanks rt = runtimeBanks();
  std::map<std::string, double> seconds;
  for (auto _ : state) {
    std::string current = "open";
    Clock::time_point mark = Clock::now();
    nesconvert::Progress progress = [&](const std::string& status) {
      Clock::time_point now = Clock::now();
      seconds[current] += std::chrono::duration<double>(now - mark).count();
      current = step(status);
      mark = now;
    };
    auto r = nesconvert::Convert(j.dir, j.out, j.cfg, nullptr, rt, progress);
    seconds[current] += std::chrono::duration<double>(Clock::now() - mark).count();
    if (!r.ok()) {
      state.SkipWithError(r.error().message().c_str());
      return;
    }
  }
  for (const auto& [name, s] : seconds) {
    state.counters[name + "_s"] = benchmark::Counter(s / static_cast<double>(state.iterations()));
  }
  state.counters["peak_MB"] = peakMB(j, rt);
}

void BM_ConvertDemo(benchmark::State& state) { convert(state, "awdemo", "demo"); }
void BM_ConvertFull(benchmark::State& state) { convert(state, "awfull", "full"); }

BENCHMARK(BM_ConvertDemo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ConvertFull)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
