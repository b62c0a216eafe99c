/*
 * Plays the converted game in VMs with a picture model attached and gathers a spread of displays
 * for each part. Play drives one runner through the timed run, the demo if wanted and then the
 * parts still unseen. Each run has its own VM and Screen, while the keepers, one per part, are
 * shared by the runs and thin themselves out as displays arrive. result cuts them to the wanted
 * number and must come last, since it moves the samples out.
 */
#include "preview/play.h"

#include "awbase/awbase.h"
#include "awvm/profiler.h"
#include "result/file.h"

namespace polycart::preview {

namespace {

constexpr int kMaxFrames = 200000;
constexpr int kDemoPart = 16002;
constexpr int kPartFrames = 10000;
constexpr double kPartSeconds = 180;

/// Keeps every stride-th display of a part that differs from the one
/// before it, doubling the stride (and dropping every other kept one) when
/// twice the wanted number is held, so the kept ones stay evenly spread
/// over however many come.
struct keeper {
  size_t stride = 1;
  int seen = 0;        ///< displays of the part
  size_t changed = 0;  ///< of them, those that differ from the one before
  bool any = false;
  nespicture::FramePage lastFrame{};
  std::array<uint8_t, 16> lastPalette{};
  std::vector<Sample> kept;

  void add(char run, const Display& d, size_t max) {
    seen++;
    bool same = any && d.frame == lastFrame && d.palette == lastPalette;
    any = true;
    lastFrame = d.frame;
    lastPalette = d.palette;
    // A repeat is not counted in changed, as the test stops at same. The comparison is with the
    // display just before, kept or not.
    if (same || changed++ % stride != 0) return;
    kept.push_back({run, d});
    if (kept.size() < 2 * max) return;
    std::vector<Sample> half;
    // Entry i is change i * stride, so the even entries are the multiples of the doubled stride.
    // With max 2, changes 0, 1, 2, 3 shrink to 0 and 2, and change 4 is the next kept.
    for (size_t i = 0; i < kept.size(); i += 2) half.push_back(std::move(kept[i]));
    kept = std::move(half);
    stride *= 2;
  }
};

class runner {
 public:
  explicit runner(const PlayInput& in) : in_(in) {}

  /// A VM of the conversion with a fresh picture model attached; the
  /// displays go to the part they show.
  Result<std::unique_ptr<Screen>> attach(awvm::VM& vm, char run) {
    auto screen = Screen::New(*in_.Rom);
    if (!screen.ok()) return screen.error();
    (*screen)->OnDisplay = [this, run](const Display& d) {
      // Displays number parts from 16000, so part 2 goes to the keeper of 16002. The keeper is
      // created by the part's first display.
      keepers_[16000 + d.part].add(run, d, static_cast<size_t>(in_.PerPart));
    };
    (*screen)->Attach(vm);
    return screen;
  }

  awvm::VM newVM(const std::vector<awbase::IVar>& init) const {
    return awvm::New(*in_.Data, *in_.Parts, init, nullptr, nullptr, in_.Strings);
  }

  void status(const std::string& s) const {
    if (in_.Progress) in_.Progress(s);
  }
  void every(int frame, const awvm::VM& vm, const char* what) const {
    if (in_.Progress && frame % 500 == 0)
      status(Sprintf("preview: %s, part %d, %.0f s played", what, vm.Part, vm.Clock));
  }

  Status timed() {
    double seconds = in_.Cfg->ColourPlans && in_.Cfg->ProfileSeconds > 0 ? in_.Cfg->ProfileSeconds
                                                                         : kDefaultSeconds;
    awvm::VM vm = newVM(in_.Cfg->InitialVars);
    auto screen = attach(vm, kTimedRun);
    if (!screen.ok()) return screen.error();
    POLYCART_RETURN_IF_ERROR(vm.LoadPart(in_.FirstPart));
    for (int f = 0; vm.Clock < seconds && f < kMaxFrames; f++) {
      every(f, vm, "playing");
      auto ok = vm.Frame();
      if (!ok.ok()) return ok.error();
      if (!*ok) break;
    }
    return Ok();
  }

  // The recorded demo as the profile replays it.
  Status demo() {
    auto [path, found] = awbase::FindFile(in_.Data->Dir(), "demo3.joy");
    // A missing recording or an unconverted part skips the demo without an error.
    if (in_.Data->Dir().empty() || !found || !in_.Parts->count(kDemoPart)) return Ok();
    auto bytes = ReadFile(path);
    if (!bytes.ok()) return bytes.error();
    awvm::DemoInput input(std::move(*bytes));
    awvm::VM vm = newVM({});
    vm.Vars.fill(0);
    auto screen = attach(vm, kDemoRun);
    if (!screen.ok()) return screen.error();
    POLYCART_RETURN_IF_ERROR(vm.LoadPart(kDemoPart));
    for (int f = 0; vm.Clock < 600 && f < kMaxFrames; f++) {
      every(f, vm, "replaying the demo");
      // One recorded input is used per frame, and it has to be in the VM before the frame runs.
      awvm::demoInput(vm, input.Next());
      auto ok = vm.Frame();
      if (!ok.ok()) return ok.error();
      if (!*ok || vm.Part != kDemoPart) break;
    }
    return Ok();
  }

  Status part(int p) {
    awvm::VM vm = newVM(in_.Cfg->InitialVars);
    auto screen = attach(vm, kPartRun);
    if (!screen.ok()) return screen.error();
    POLYCART_RETURN_IF_ERROR(vm.LoadPart(p));
    for (int f = 0; f < kPartFrames; f++) {
      every(f, vm, "playing");
      auto ok = vm.Frame();
      if (!ok.ok()) return ok.error();
      if (!*ok || vm.Part != p || vm.Clock >= kPartSeconds) break;
    }
    return Ok();
  }

  Played result() {
    Played out;
    for (auto& [p, k] : keepers_) {
      out.Seen[p] = k.seen;
      std::vector<Sample>& kept = out.Kept[p];
      // A keeper may hold just under twice PerPart samples, so the last cut is made here.
      for (size_t i : EvenChoice(k.kept.size(), static_cast<size_t>(in_.PerPart)))
        kept.push_back(std::move(k.kept[i]));
    }
    return out;
  }

  bool shown(int p) const { return keepers_.count(p) && keepers_.at(p).seen > 0; }

 private:
  const PlayInput& in_;
  std::map<int, keeper> keepers_;
};

}  // namespace

std::vector<size_t> EvenChoice(size_t n, size_t max) {
  std::vector<size_t> out;
  if (n <= max) {
    for (size_t i = 0; i < n; i++) out.push_back(i);
    return out;
  }
  // With n above max the indexes are distinct and below n: 5 items and max 3 give 0, 1 and 3.
  for (size_t i = 0; i < max; i++) out.push_back(i * n / max);
  return out;
}

Result<Played> Play(const PlayInput& in) {
  runner r(in);
  POLYCART_RETURN_IF_ERROR(r.timed());
  if (in.Cfg->ProfileDemo3) POLYCART_RETURN_IF_ERROR(r.demo());
  for (const auto& [p, res] : *in.Parts) {
    // Tested as the loop reaches each part, so displays from earlier part runs count too.
    if (r.shown(p)) continue;
    POLYCART_RETURN_IF_ERROR(r.part(p));
  }
  return r.result();
}

}  // namespace polycart::preview
