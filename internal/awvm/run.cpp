// The profiling run of one conversion.
#include <algorithm>

#include "awvm/profiler.h"

namespace polycart::awvm {

namespace {

// Fills one colour Profile through successive passes over the same game data: a timed run from the
// first part, an optional recorded play, a run of each part left over, the optional walkers and
// the static pass. The passes are handed the same Profile, so each later one builds on what is
// already recorded. Order matters, because the extra parts are picked from PartsSeen after the
// first two passes, and the static pass works on what the runs left open. An error from any pass
// ends the whole call and no Profile is returned.
constexpr int kMaxFrames = 200000;

// The number of palettes recorded for a part.
int partPalCount(const Profile& prof, int part) {
  int n = 0;
  for (const PartPal& k : prof.Pals) n += k.Part == part;
  return n;
}

// Runs a part that the timed run never reached until it stops showing new
// palettes.
Status runExtraPart(const RunEnv& env, int part) {
  VM vm = env.newVM();
  POLYCART_RETURN_IF_ERROR(vm.LoadPart(part));
  int count = 0;
  double lastNew = 0;
  // Besides the frame cap, the run ends when Frame yields false, the script moves to another part,
  // the clock reaches 180, or 35 seconds pass without a new palette. With the last new palette at
  // 50 s, it stops at the first frame from 85 s on.
  for (int f = 0; f < 10000; f++) {
    auto ok = vm.Frame();
    if (!ok.ok()) return ok.error();
    if (!*ok || vm.Part != part || vm.Clock >= 180) break;
    int v = partPalCount(*env.prof, part);
    if (v > count) {
      count = v;
      lastNew = vm.Clock;
    } else if (vm.Clock >= 35 && vm.Clock - lastNew >= 35) {
      break;
    }
  }
  return Ok();
}

}  // namespace

std::string joinParts(const std::vector<int>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i) out += ", ";
    out += std::to_string(parts[i]);
  }
  return out;
}

Result<Profile> RunProfile(Source& data, const PartMap& parts, int firstPart,
                           const std::vector<IVar>& init, const StringMap* strings, bool demo,
                           bool walkers, double seconds, FrameFunc onFrame, const Logf& log) {
  Profile prof;
  RunEnv env;
  env.data = &data;
  env.parts = &parts;
  env.firstPart = firstPart;
  env.init = init;
  env.strings = strings;
  env.demo = demo;
  env.walkers = walkers;
  env.prof = &prof;
  env.onFrame = onFrame;

  {
    VM vm = env.newVM();
    POLYCART_RETURN_IF_ERROR(vm.LoadPart(firstPart));
    int frames = 0;
    // The frame cap bounds the loop even if the clock advances too slowly to reach seconds.
    while (vm.Clock < seconds && frames < kMaxFrames) {
      auto ok = vm.Frame();
      if (!ok.ok()) return ok.error();
      if (!*ok) break;
      frames++;
    }
    if (log) {
      log(Sprintf("  colour profile: %d VM frames, %.0f s played, parts %s", frames, vm.Clock,
                  joinParts(prof.PartsSeen).c_str()));
    }
  }

  if (demo) {
    auto res = PlayDemo3(data, parts, prof, onFrame, strings, 600);
    if (!res.ok()) return res.error();
    // An empty result is not an error; the recorded play is then just not logged.
    if (*res && log) {
      const DemoResult& d = **res;
      std::string end = d.Reached ? Sprintf("then part %d", d.Part) : "part did not end";
      log(Sprintf("  colour profile, recorded play of %d: %d VM frames, %.0f s, %s", 16002,
                  d.Frames, d.Clock, end.c_str()));
    }
  }

  // The list is completed before the first extra part runs, so what those runs record cannot
  // change the selection.
  std::vector<int> extra;
  for (const auto& [p, res] : parts) {
    const auto& seen = prof.PartsSeen;
    if (std::find(seen.begin(), seen.end(), p) != seen.end()) continue;
    if (walkers && p >= 16003 && p <= 16006) continue;
    extra.push_back(p);
  }
  for (int p : extra) POLYCART_RETURN_IF_ERROR(runExtraPart(env, p));
  if (!extra.empty() && log) {
    log(Sprintf("  colour profile, extra parts: %s", joinParts(extra).c_str()));
  }

  if (walkers) {
    auto res = RunWalkers(env, log);
    if (!res.ok()) return res.error();
  }
  POLYCART_RETURN_IF_ERROR(profileStatic(data, parts, init, prof, strings, log));
  return prof;
}

Result<Profile> RunProfile(awbase::Data& data, const PartMap& parts, int firstPart,
                           const std::vector<IVar>& init, const StringMap* strings, bool demo,
                           bool walkers, double seconds, FrameFunc onFrame, const Logf& log) {
  // The wrapper only borrows data and lives for this call, which is enough because the Profile is
  // returned by value.
  DataSource src(data);
  return RunProfile(src, parts, firstPart, init, strings, demo, walkers, seconds,
                    std::move(onFrame), log);
}

}  // namespace polycart::awvm
