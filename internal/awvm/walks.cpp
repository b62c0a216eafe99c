// The scripted walks through parts 16003-16006: checkpoints started with a
// chosen variable 0x00, and rooms entered directly by setting the room
// variable 0x67 and the position 0x01 in copies of a running VM.
#include "awvm/profiler.h"

namespace polycart::awvm {

namespace {

struct RoomRun {
  int room;
  int frames;
  InputFunc input;
};

// The checkpoint is stored in variable 0x00 before the part is loaded, so the part's code sees it
// from its first instruction.
struct CheckpointRun {
  int checkpoint;
  int frames;
  InputFunc input;
};

// Runs rooms on fresh copies of snap, each entered at position 325.
Result<int> runRooms(const VM& snap, int part, std::span<const RoomRun> rooms) {
  // Each room starts from the same state, so the table's order does not matter and nothing one
  // room changes reaches the next. Room 3 is entered by storing 2 in the room variable. The first
  // error drops the count so far; otherwise the result is the sum of the frames run.
  int total = 0;
  for (const RoomRun& r : rooms) {
    VM vm = snap;
    vm.Vars[0x67] = r.room - 1;
    vm.Vars[0x01] = 325;
    auto n = stepFrames(vm, part, r.frames, r.input);
    if (!n.ok()) return n.error();
    total += *n;
  }
  return total;
}

}  // namespace

Result<int> walk16003(const RunEnv& env) {
  constexpr int kPart = 16003;
  int total = 0;
  {
    VM a = env.newVM();
    // Loading a part keeps the variables, which is why the checkpoint can be set first.
    a.Vars[0x00] = 20;
    POLYCART_RETURN_IF_ERROR(a.LoadPart(kPart));
    auto n = stepFrames(a, kPart, 110, nullptr);
    if (!n.ok()) return n.error();
    total += *n;
  }
  VM b = env.newVM();
  b.Vars[0x00] = 21;
  POLYCART_RETURN_IF_ERROR(b.LoadPart(kPart));
  // Follow the scripted walk-in until the fight thread starts, turning back
  // whenever the position decreased.
  int prev = 0;
  // A thread counter of 0xFFFF means inactive, so this waits for thread 63 for at most 220 frames.
  for (int f = 0; f < 220 && b.PC[63] == 0xFFFF; f++) {
    int v = b.Vars[0x01];
    // The position is read before the frame and compared with the one read before the previous
    // frame: 296 after 300 gives input 2, while an equal or larger value gives 1.
    walkerInput(b, v < prev ? 2 : 1);
    prev = v;
    auto ok = b.Frame();
    if (!ok.ok()) return ok.error();
    // Counted before the checks, so the frame in which the run ends or the part changes is
    // included. Leaving the part is a normal end here, not an error.
    total++;
    if (!*ok || b.Part != kPart) return total;
  }
  auto n = stepFrames(b, kPart, 125, approach16003Input);
  if (!n.ok()) return n.error();
  total += *n;
  // The approach runs even if the wait above timed out. Without an active thread 63 there is no
  // fight to copy, so the walk ends with what it has.
  if (b.Part != kPart || b.PC[63] == 0xFFFF) return total;
  const VM snap = b;
  {
    // The fight plays on a copy, leaving the snapshot as it was for the rooms below.
    VM fight = snap;
    auto m = stepFrames(fight, kPart, 160, fight16003Input);
    if (!m.ok()) return m.error();
    total += *m;
  }
  static constexpr RoomRun kRooms[] = {
      {3, 55, combatRightInput},  {4, 55, combatRightInput},  {5, 85, elevatorInput},
      {35, 55, combatRightInput}, {36, 55, combatRightInput}, {37, 70, elevatorInput},
      {68, 55, combatRightInput}, {69, 70, elevatorInput},    {101, 130, combatRightInput},
  };
  auto r = runRooms(snap, kPart, kRooms);
  if (!r.ok()) return r.error();
  return total + *r;
}

Result<int> walk16004(const RunEnv& env) {
  constexpr int kPart = 16004;
  // Checkpoints 39, 41 and 49 appear twice, once with each input function, and every entry gets a
  // new VM.
  static constexpr CheckpointRun kCheckpoints[] = {
      {30, 80, forward16004Input},  {31, 95, back16004Input},     {33, 180, forward16004Input},
      {35, 160, back16004Input},    {37, 100, forward16004Input}, {39, 150, forward16004Input},
      {39, 150, back16004Input},    {41, 240, forward16004Input}, {41, 110, back16004Input},
      {49, 140, forward16004Input}, {49, 90, back16004Input},
  };
  int total = 0;
  for (const CheckpointRun& c : kCheckpoints) {
    VM vm = env.newVM();
    vm.Vars[0x00] = c.checkpoint;
    POLYCART_RETURN_IF_ERROR(vm.LoadPart(kPart));
    auto n = stepFrames(vm, kPart, c.frames, c.input);
    if (!n.ok()) return n.error();
    total += *n;
  }
  VM base = env.newVM();
  base.Vars[0x00] = 39;
  POLYCART_RETURN_IF_ERROR(base.LoadPart(kPart));
  // Three frames without an input function let the part's code start up before the state is copied
  // for the rooms.
  auto n = stepFrames(base, kPart, 3, nullptr);
  if (!n.ok()) return n.error();
  total += *n;
  if (base.Part != kPart) return total;
  static constexpr RoomRun kRooms[] = {
      {70, 55, rooms16004Input},  {71, 70, rooms16004Input},  {72, 60, rooms16004Input},
      {73, 55, rooms16004Input},  {79, 60, rooms16004Input},  {80, 60, rooms16004Input},
      {106, 55, rooms16004Input}, {117, 60, rooms16004Input}, {137, 90, rooms16004Input},
      {146, 60, rooms16004Input}, {147, 60, rooms16004Input}, {148, 60, rooms16004Input},
      {149, 65, rooms16004Input}, {203, 95, rooms16004Input}, {204, 60, rooms16004Input},
      {237, 70, rooms16004Input},
  };
  auto r = runRooms(base, kPart, kRooms);
  if (!r.ok()) return r.error();
  return total + *r;
}

Result<int> walk16005(const RunEnv& env) {
  constexpr int kPart = 16005;
  // Pairs of flag value and frame count, played in order on one VM, 417 frames in total. State
  // carries over, so reordering or dropping a pair changes what all later ones meet.
  static constexpr int kSegments[][2] = {
      {0, 156}, {4, 1}, {128, 1}, {0, 4}, {2, 1},   {2, 1},   {4, 1}, {128, 1}, {0, 4},
      {8, 1},   {8, 1}, {8, 1},   {1, 1}, {128, 1}, {0, 120}, {2, 1}, {128, 1}, {0, 120},
  };
  // Constant inputs, one function per flag value used above.
  auto constant = [](int flags) -> InputFunc {
    // The lambdas capture nothing, so each flag value has its own case. A value added to the table
    // without one falls to the default and plays like 0.
    switch (flags) {
      case 1:
        return [](int, const VM&) { return 1; };
      case 2:
        return [](int, const VM&) { return 2; };
      case 4:
        return [](int, const VM&) { return 4; };
      case 8:
        return [](int, const VM&) { return 8; };
      case 128:
        return [](int, const VM&) { return 128; };
      default:
        return nullptr;
    }
  };
  VM vm = env.newVM();
  POLYCART_RETURN_IF_ERROR(vm.LoadPart(kPart));
  int total = 0;
  for (const auto& seg : kSegments) {
    auto n = stepFrames(vm, kPart, seg[1], constant(seg[0]));
    if (!n.ok()) return n.error();
    total += *n;
    // The remaining pairs are meant for this part's state, so they are skipped once it has been
    // left; the frames already run still count.
    if (vm.Part != kPart) break;
  }
  return total;
}

Result<int> walk16006(const RunEnv& env) {
  constexpr int kPart = 16006;
  VM c = env.newVM();
  POLYCART_RETURN_IF_ERROR(c.LoadPart(kPart));
  auto n = stepFrames(c, kPart, 4, nullptr);
  if (!n.ok()) return n.error();
  int total = *n;
  if (c.Part != kPart) return total;
  // Copied before the long run, so the rooms start from the state after 4 frames and not after
  // 224.
  const VM snap = c;
  n = stepFrames(c, kPart, 220, run16006Input);
  if (!n.ok()) return n.error();
  total += *n;
  static constexpr RoomRun kRooms[] = {
      {76, 90, rooms16006Input},
      {77, 90, rooms16006Input},
      {100, 700, long16006Input},
  };
  auto r = runRooms(snap, kPart, kRooms);
  if (!r.ok()) return r.error();
  return total + *r;
}

}  // namespace polycart::awvm
