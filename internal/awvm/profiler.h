// The profiling runs that drive VMs to fill the colour profile: the timed
// run, the recorded demo, short runs of unreached parts, the scripted room
// walkers and the static pass over rooms and fades.
#ifndef POLYCART_AWVM_PROFILER_H_
#define POLYCART_AWVM_PROFILER_H_

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "awvm/profile.h"
#include "awvm/vm.h"
#include "result/result.h"
#include "result/text.h"

namespace polycart::awvm {

/// How far the recorded demo got.
struct DemoResult {
  int Frames = 0;        ///< frames played
  double Clock = 0;      ///< the VM's clock at the end
  int Part = 0;          ///< the part reached when the demo left 16002
  bool Reached = false;  ///< true when it left 16002
};

/// What the room walkers did.
struct WalkerResult {
  int Frames = 0;
  std::chrono::duration<double> Elapsed{0};
  int AddedPals = 0;
  int LivePals = 0;
  int TotalPals = 0;
  std::map<int, int> PerPartLive;
  std::map<int, int> PerPartTotal;
};

/// Input flags for frame i of a scripted step (bit 0 right, bit 1 left,
/// bit 2 / bit 3 the vertical pair, bit 7 action).
using InputFunc = int (*)(int i, const VM& vm);

/// Writes input flags to the VM's input variables as the walkers do.
void walkerInput(VM& vm, int flags);
/// Writes input flags as the demo replay does (0xE5 stays 0).
void demoInput(VM& vm, int flags);

/// The per-frame flags of a demo3.joy file: (flags, count) records, the
/// first used for count frames, every later one for 1 + count frames, then
/// 0. A missing count byte ends the input.
class DemoInput {
 public:
  explicit DemoInput(Bytes bytes);
  /// The flags of the next frame.
  int Next();

 private:
  Bytes bytes_;
  size_t pos_ = 0;
  int flags_ = 0;
  int left_ = 0;
};

/// Runs up to n frames with input(i, vm) (or no input) through walkerInput;
/// stops when Frame returns false or the part changes. Returns frames run.
Result<int> stepFrames(VM& vm, int part, int n, InputFunc input);

// Scripted inputs of the walks (frame index i within one stepFrames call).
int combatRightInput(int i, const VM& vm);
int elevatorInput(int i, const VM& vm);
int approach16003Input(int i, const VM& vm);
int fight16003Input(int i, const VM& vm);
int forward16004Input(int i, const VM& vm);
int back16004Input(int i, const VM& vm);
int rooms16004Input(int i, const VM& vm);
int run16006Input(int i, const VM& vm);
int rooms16006Input(int i, const VM& vm);
int long16006Input(int i, const VM& vm);

/// Everything a profiling VM is built from, shared by the runs.
struct RunEnv {
  Source* data = nullptr;
  const PartMap* parts = nullptr;
  int firstPart = 0;
  std::vector<IVar> init;
  const StringMap* strings = nullptr;
  bool demo = false;
  bool walkers = false;
  Profile* prof = nullptr;
  FrameFunc onFrame;

  /// A new VM of this run (New with the run's arguments).
  VM newVM() const;
};

/// Replays demo3.joy on part 16002 for up to seconds of play; none when the
/// file or part 16002 is missing.
Result<std::optional<DemoResult>> PlayDemo3(Source& data, const PartMap& parts, Profile& profile,
                                            FrameFunc onFrame, const StringMap* strings,
                                            double seconds);

// The scripted walks; each returns the frames it ran.
Result<int> walk16003(const RunEnv& env);
Result<int> walk16004(const RunEnv& env);
Result<int> walk16005(const RunEnv& env);
Result<int> walk16006(const RunEnv& env);

/// The palette numbers (& 0x1F) a part's bytecode selects.
Result<std::set<int>> partUsedPalettes(Source& data, const PartRes& res);

/// Palettes p of the part with statistics, non-empty tiles and (when a set
/// is given) in the set.
std::set<int> countPartLivePals(const Profile& profile, int part, const std::set<int>* set);

/// Runs the walks of the parts 16003-16006 present in the table; none when
/// none of them is present.
Result<std::optional<WalkerResult>> RunWalkers(const RunEnv& env, const Logf& log);

/// Fills gaps the runs left: unseen bitmaps, palettes only reached by code
/// that was not played, and fades.
Status profileStatic(Source& data, const PartMap& parts, const std::vector<IVar>& init,
                     Profile& profile, const StringMap* strings, const Logf& log);

/// The numbers in decimal joined by ", ".
std::string joinParts(const std::vector<int>& parts);

/// Produces the colour profile of one conversion. strings, onFrame and log
/// may be absent.
Result<Profile> RunProfile(Source& data, const PartMap& parts, int firstPart,
                           const std::vector<IVar>& init, const StringMap* strings, bool demo,
                           bool walkers, double seconds, FrameFunc onFrame, const Logf& log);
/// The same over an opened data directory.
Result<Profile> RunProfile(awbase::Data& data, const PartMap& parts, int firstPart,
                           const std::vector<IVar>& init, const StringMap* strings, bool demo,
                           bool walkers, double seconds, FrameFunc onFrame, const Logf& log);

}  // namespace polycart::awvm

#endif  // POLYCART_AWVM_PROFILER_H_
