// Scripted play: the recorded demo replay and the room walkers.
#include "awvm/profiler.h"
#include "result/file.h"

namespace polycart::awvm {

namespace {

int axis(int flags, int plus, int minus) {
  if (flags & plus) return 1;
  if (flags & minus) return -1;
  return 0;
}

}  // namespace

// For flags 0x85 this stores 1 in 0xFC, 1 in 0xFB, 5 in 0xFD, 0x85 in 0xFE and 1 in 0xFA. When
// both bits of an axis are set the first one wins, so flags 3 gives +1. 0xE5 repeats the vertical
// axis here, which is the one difference from demoInput.
void walkerInput(VM& vm, int flags) {
  vm.Vars[0xFC] = axis(flags, 1, 2);
  vm.Vars[0xFB] = axis(flags, 4, 8);
  vm.Vars[0xE5] = vm.Vars[0xFB];
  vm.Vars[0xFD] = flags & 0x0F;
  vm.Vars[0xFE] = flags;
  // Stays 0 or 1 only while flags fit in 8 bits; 0x85 >> 7 is 1.
  vm.Vars[0xFA] = flags >> 7;
}

void demoInput(VM& vm, int flags) {
  vm.Vars[0xFC] = axis(flags, 1, 2);
  vm.Vars[0xFB] = axis(flags, 4, 8);
  vm.Vars[0xE5] = 0;
  vm.Vars[0xFD] = flags & 0x0F;
  vm.Vars[0xFE] = flags;
  vm.Vars[0xFA] = flags >> 7;
}

// The first count is taken as it is, without the extra frame Next adds to later records. A first
// count of 0 therefore leaves left_ at 0, and the first call of Next goes straight to the second
// record. With fewer than two bytes pos_ starts at the end, so Next returns 0 from the start.
DemoInput::DemoInput(Bytes bytes) : bytes_(std::move(bytes)) {
  if (bytes_.size() >= 2) {
    flags_ = bytes_[0];
    left_ = bytes_[1];
    pos_ = 2;
  } else {
    pos_ = bytes_.size();
  }
}

int DemoInput::Next() {
  if (left_ == 0) {
    if (pos_ + 2 > bytes_.size()) {
      // Dropping a half record keeps left_ at 0 and pos_ at the end, so later calls come back here
      // and return 0 too.
      pos_ = bytes_.size();
      return 0;
    }
    flags_ = bytes_[pos_];
    // The bytes 02 00 give flags 2 for one frame, since the count is the number of repeats after
    // the first.
    left_ = 1 + bytes_[pos_ + 1];
    pos_ += 2;
  }
  left_--;
  return flags_;
}

Result<int> stepFrames(VM& vm, int part, int n, InputFunc input) {
  int i = 0;
  while (i < n) {
    // The input function sees the VM as the previous frame left it, which lets position-based
    // scripts react.
    walkerInput(vm, input ? input(i, vm) : 0);
    auto ok = vm.Frame();
    if (!ok.ok()) return ok.error();
    // Counted before the stop test, so the frame that ends the run or changes the part is part of
    // the result.
    i++;
    if (!*ok || vm.Part != part) break;
  }
  return i;
}

int combatRightInput(int i, const VM&) {
  int k = i % 64;
  if (k >= 14 && k <= 33) return 128;
  if (k >= 34 && k <= 37) return 0;
  if (k == 48) return 9;
  return 1;
}

int elevatorInput(int i, const VM&) {
  if (i < 35) return 1;
  if (i > 64) return 8;
  return 4;
}

int approach16003Input(int i, const VM& vm) {
  // Steers into the band 242 to 258 of variable 0x01 from either side; inside it, flags 4 for five
  // frames alternate with 0 for five.
  if (vm.Vars[0x01] < 242) return 1;
  if (vm.Vars[0x01] > 258) return 2;
  return i % 10 > 4 ? 0 : 4;
}

int fight16003Input(int i, const VM&) {
  if (i < 15) return 1;
  if (i <= 54) return 128;
  if (i < 62) return 0;
  // The cycle runs on the absolute frame number, not from frame 62: frame 62 is at 26 of 36 and
  // gives 129, and frames 72 to 75 give 128.
  return i % 36 > 3 ? 129 : 128;
}

int forward16004Input(int i, const VM&) {
  int k = i % 76;
  if (k <= 2) return 128;
  if (k == 20 || k == 70) return 9;
  if (k >= 38 && k <= 61) return 128;
  if (k == 62) return 0;
  return 1;
}

int back16004Input(int i, const VM&) {
  int k = i % 72;
  if (k < 3) return 128;
  if (k == 20 || k == 54) return 10;
  return 2;
}

int rooms16004Input(int i, const VM&) {
  int k = i % 60;
  if (k >= 22 && k <= 51) return 128;
  if (k == 52) return 0;
  return 1;
}

// The || binds tighter than ?:, so a value of 74 in 0x67 gives 129 on every frame, even the first
// three of each 30.
int run16006Input(int i, const VM& vm) { return vm.Vars[0x67] == 74 || i % 30 > 2 ? 129 : 128; }

int rooms16006Input(int i, const VM&) { return i % 28 > 3 ? 1 : 128; }

int long16006Input(int i, const VM& vm) {
  if (vm.Vars[0x67] != 146 || vm.Vars[0x01] < 263) return 1;
  return i % 20 > 3 ? 0 : 128;
}

// data and parts are dereferenced, so both must be set before the call.
VM RunEnv::newVM() const { return New(*data, *parts, init, prof, onFrame, strings); }

Result<std::optional<DemoResult>> PlayDemo3(Source& data, const PartMap& parts, Profile& profile,
                                            FrameFunc onFrame, const StringMap* strings,
                                            double seconds) {
  constexpr int kDemoPart = 16002;
  auto [path, found] = data.Find("demo3.joy");
  if (data.Dir().empty() || !found || !parts.count(kDemoPart)) {
    return std::optional<DemoResult>();
  }
  auto bytes = ReadFile(path);
  if (!bytes.ok()) return bytes.error();
  DemoInput input(std::move(*bytes));
  VM vm = New(data, parts, {}, &profile, std::move(onFrame), strings);
  // Clears the starting values New gives, such as the one in 0x3C, before the part loads and runs.
  vm.Vars.fill(0);
  POLYCART_RETURN_IF_ERROR(vm.LoadPart(kDemoPart));
  DemoResult res;
  // The clock is tested before a frame, so the last one may overshoot: 1.6 s frames with a limit
  // of 10 stop after 7, at 11.2 s. The frame cap ends a replay whose clock hardly advances.
  while (vm.Clock < seconds && res.Frames < 200000) {
    demoInput(vm, input.Next());
    auto ok = vm.Frame();
    if (!ok.ok()) return ok.error();
    if (!*ok) break;
    res.Frames++;
    if (vm.Part != kDemoPart) break;
  }
  res.Clock = vm.Clock;
  if (vm.Part != kDemoPart) {
    res.Part = vm.Part;
    res.Reached = true;
  }
  return std::optional<DemoResult>(res);
}

Result<std::set<int>> partUsedPalettes(Source& data, const PartRes& res) {
  auto code = data.Load(res.Code);
  if (!code.ok()) return code.error();
  std::set<int> out;
  // The mask folds numbers that differ only above bit 4 into one palette, so 0x25 counts as 5.
  for (int p : awbase::ScanBytecode(**code).Palettes) out.insert(p & 0x1F);
  return out;
}

std::set<int> countPartLivePals(const Profile& profile, int part, const std::set<int>* set) {
  std::set<int> out;
  for (const PartPal& k : profile.Pals) {
    if (k.Part != part || (set && !set->count(k.Pal))) continue;
    const std::shared_ptr<Stats>& s = profile.Pals.At(k);
    if (s && s->Tiles.Len() > 0) out.insert(k.Pal);
  }
  return out;
}

Result<std::optional<WalkerResult>> RunWalkers(const RunEnv& env, const Logf& log) {
  const PartMap& parts = *env.parts;
  bool any = false;
  // 16007 is left out because it has no walk; alone it gives no result, although it is tallied
  // below when another part is present.
  for (int j = 16003; j <= 16006; j++) any = any || parts.count(j);
  if (!any) return std::optional<WalkerResult>();
  std::map<int, std::set<int>> used;
  std::map<int, size_t> before;
  for (int j = 16003; j <= 16007; j++) {
    auto it = parts.find(j);
    if (it == parts.end()) continue;
    auto u = partUsedPalettes(*env.data, it->second);
    if (!u.ok()) return u.error();
    used[j] = std::move(*u);
    // Must be taken before the walks, because they add to the same profile and AddedPals is the
    // difference.
    before[j] = countPartLivePals(*env.prof, j, &used[j]).size();
  }
  auto start = std::chrono::steady_clock::now();
  WalkerResult res;
  // Entry j walks part 16003 + j, so the order of the table matters.
  static constexpr Result<int> (*kWalks[4])(const RunEnv&) = {walk16003, walk16004, walk16005,
                                                              walk16006};
  for (int j = 0; j < 4; j++) {
    if (!parts.count(16003 + j)) continue;
    auto n = kWalks[j](env);
    if (!n.ok()) return n.error();
    res.Frames += *n;
  }
  res.Elapsed = std::chrono::steady_clock::now() - start;
  for (const auto& [j, set] : used) {
    int live = int(countPartLivePals(*env.prof, j, &set).size());
    res.PerPartLive[j] = live;
    res.PerPartTotal[j] = int(set.size());
    res.LivePals += live;
    res.TotalPals += int(set.size());
    if (live > int(before[j])) res.AddedPals += live - int(before[j]);
  }
  if (log) {
    log(
        Sprintf("  colour profile, room walkers (16003-16007): %d VM frames, %.2f s, +%d live "
                "palettes (covering %d/%d total palettes)",
                res.Frames, res.Elapsed.count(), res.AddedPals, res.LivePals, res.TotalPals));
  }
  return std::optional<WalkerResult>(std::move(res));
}

}  // namespace polycart::awvm
