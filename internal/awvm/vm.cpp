// The VM core: construction, part loading, the frame and thread loop, the
// non-drawing instructions and the music timing.
#include "awvm/vm.h"

#include <algorithm>
#include <cstring>

namespace polycart::awvm {

// Stands in when New gets no strings, so drawText can look numbers up without a null check.
StringMap VM::noStrings_;

namespace {

constexpr int kInactive = 0xFFFF;
// Used only as a request in ReqPC, where -1 means no request; Frame turns it into kInactive. A
// bytecode vector of 0xFFFE therefore also ends the thread.
constexpr int kDeactivate = 0xFFFE;
constexpr int kCallDepth = 64;

// Writes a value to a variable: the game's arithmetic is signed 16-bit.
inline int32_t wrap16(int64_t v) { return int16_t(uint16_t(v & 0xFFFF)); }

// Instruction lengths of opcodes 0x00-0x1A (0x0A is variable).
constexpr std::array<uint8_t, 0x1B> kLen = {4, 3, 3, 4, 3, 1, 1, 3, 4, 4, 6, 3, 4, 2,
                                            3, 3, 2, 1, 6, 3, 4, 4, 4, 4, 6, 3, 6};

}  // namespace

// The number given out is the entry's index, so entries and res stay in step and Load can check
// the range by the entry count alone.
int MemSource::Add(Bytes bytes, int type) {
  awbase::Entry e;
  e.Num = int(entries.size());
  e.Type = type;
  e.Bank = 1;
  e.Size = e.Packed = uint32_t(bytes.size());
  entries.push_back(e);
  res[e.Num] = std::make_shared<const Bytes>(std::move(bytes));
  return e.Num;
}

Result<awbase::ResBytes> MemSource::Load(int num) {
  if (num < 0 || size_t(num) >= entries.size()) {
    return Errorf("resource 0x%02X is not in MEMLIST.BIN", num);
  }
  auto it = res.find(num);
  if (it == res.end()) return Errorf("resource 0x%02X has no bank", num);
  return it->second;
}

// The VM keeps only pointers to data, parts, prof and strings, so they must outlive it and its
// copies. Until LoadPart runs, all threads are inactive and Frame has nothing to execute.
VM New(Source& data, const PartMap& parts, const std::vector<IVar>& init, Profile* prof,
       FrameFunc onFrame, const StringMap* strings) {
  VM vm;
  vm.Strings = strings ? strings : &VM::noStrings_;
  vm.Data = &data;
  vm.Parts = &parts;
  vm.Prof = prof;
  vm.OnFrame = std::move(onFrame);
  vm.Vars[0x3C] = 23100;
  // Applied after the default for 0x3C so that init can override it; for a repeated variable the
  // last value wins.
  for (const IVar& v : init) vm.Vars[size_t(v.K & 0xFF)] = wrap16(v.V);
  for (int p = 0; p < 4; p++) {
    vm.Pages[p].assign(kPageSize, 0);
    vm.Tags[p].assign(kPageSize, 0);
  }
  vm.PC.fill(kInactive);
  vm.ReqPC.fill(-1);
  vm.resetFrameShapes();
  return vm;
}

Status VM::LoadPart(int part) {
  auto it = Parts->find(part);
  if (it == Parts->end()) return Errorf("part %d is not in the part table", part);
  Part = part;
  const PartRes& r = it->second;
  auto code = Data->Load(r.Code);
  if (!code.ok()) return code.error();
  auto poly = Data->Load(r.Poly);
  if (!poly.ok()) return poly.error();
  ResBytes poly2;
  if (r.Poly2 != 0) {
    auto p2 = Data->Load(r.Poly2);
    if (!p2.ok()) return p2.error();
    poly2 = *p2;
  }
  // Replaced only after every load has succeeded, so a failed load leaves the old code, shapes and
  // threads in place. Variables, pages and music carry over from one part to the next.
  Code = *code;
  Poly = *poly;
  Poly2 = poly2;
  PC.fill(kInactive);
  ReqPC.fill(-1);
  State.fill(0);
  ReqState.fill(0);
  PC[0] = 0;
  if (Draw) Draw->PartLoaded(part);
  if (Prof) {
    auto& seen = Prof->PartsSeen;
    if (std::find(seen.begin(), seen.end(), part) == seen.end()) seen.push_back(part);
  }
  return Ok();
}

Result<bool> VM::Frame() {
  if (ReqPart != -1) {
    int req = ReqPart;
    // Cleared first, because any other value makes the thread loop below stop after its first
    // thread.
    ReqPart = -1;
    if (Parts->find(req) == Parts->end()) return false;
    POLYCART_RETURN_IF_ERROR(LoadPart(req));
  }
  for (int i = 0; i < 64; i++) {
    // Requests take effect only here, between frames. If thread 0 sets a vector for thread 5,
    // thread 5 still runs its old code in this frame and starts at the new offset in the next.
    State[i] = ReqState[i];
    if (ReqPC[i] != -1) {
      PC[i] = ReqPC[i] == kDeactivate ? kInactive : ReqPC[i];
      ReqPC[i] = -1;
    }
  }
  // Taken again each frame because LoadPart may have replaced the bytes that Code holds.
  code_ = Code ? Code->data() : nullptr;
  codeLen_ = Code ? int(Code->size()) : 0;
  resetFrameShapes();
  for (int i = 0; i < 64; i++) {
    if (State[i] == 0 && PC[i] != kInactive) {
      POLYCART_RETURN_IF_ERROR(runThread(i));
      // After a part switch is requested the remaining threads do not run; the next Frame loads
      // the part.
      if (ReqPart != -1) break;
    }
  }
  return true;
}

// The length of the instruction at pos, or 0 when it cannot be decoded or
// does not fit in the code.
int VM::instrLen(int pos) const {
  // The caller must have checked that pos lies inside the code.
  int o = code_[pos];
  int n;
  if (o >= 0x80) {
    n = 4;
  } else if (o >= 0x40) {
    // Three fixed bytes, then two fields that take two bytes when their mode bits are zero and one
    // otherwise, and a last byte when bits 0 and 1 differ. 0x40 gives 3 + 2 + 2 = 7, 0x55 gives 3
    // + 1 + 1 + 1 = 6.
    n = 3 + ((o & 0x30) ? 1 : 2) + ((o & 0x0C) ? 1 : 2) + (((o >> 1) ^ o) & 1);
  } else if (o > 0x1A) {
    return 0;
  } else if (o == awbase::opCondJmp) {
    if (pos + 1 >= codeLen_) return 0;
    int c = code_[pos + 1];
    // Comparing with a 16-bit constant takes one byte more. Bit 7 is tested too because step lets
    // it win over bit 6.
    n = ((c & 0xC0) == 0x40) ? 7 : 6;
  } else {
    n = kLen[size_t(o)];
  }
  return pos + n <= codeLen_ ? n : 0;
}

Status VM::runThread(int i) {
  ip = PC[i];
  // The stack lives for one run only. A thread that yields inside a subroutine resumes with an
  // empty stack, so a return there ends it.
  std::array<int, kCallDepth> stack;
  int sp = 0;
  for (int steps = 0; steps < MaxSteps; steps++) {
    // Jumps and calls set ip unchecked, so this test catches targets past the end. With the length
    // check below it lets b() and w() read without checks of their own.
    if (ip >= codeLen_) break;
    // Operands past the end of the code end the thread rather than being read.
    if (instrLen(ip) == 0) break;
    int o = b();
    if (o & 0x80) {
      opCine(o);
      continue;
    }
    if (o & 0x40) {
      opSprite(o);
      continue;
    }
    if (o == awbase::opCall) {
      int target = w();
      if (sp == kCallDepth) break;
      stack[size_t(sp++)] = ip;
      ip = target;
      continue;
    }
    if (o == awbase::opRet) {
      if (sp == 0) break;
      ip = stack[size_t(--sp)];
      continue;
    }
    auto flow = step(o);
    if (!flow.ok()) return flow.error();
    if (*flow == Flow::Yield) {
      PC[i] = ip;
      return Ok();
    }
    if (*flow == Flow::Stop) break;
  }
  // Every way out except a yield or an error arrives here, the step limit and a full call stack
  // included. Only a new vector or a part load starts the thread again.
  PC[i] = kInactive;
  return Ok();
}

Result<VM::Flow> VM::step(int o) {
  switch (o) {
    case awbase::opSet: {
      int n = b();
      Vars[n] = wrap16(int16_t(w()));
      break;
    }
    case awbase::opMov: {
      int d = b(), s = b();
      Vars[d] = Vars[s];
      break;
    }
    case awbase::opAdd: {
      int d = b(), s = b();
      Vars[d] = wrap16(int64_t(Vars[d]) + Vars[s]);
      break;
    }
    case awbase::opAddConst: {
      int n = b();
      Vars[n] = wrap16(int64_t(Vars[n]) + int16_t(w()));
      break;
    }
    case awbase::opYield:
      return Flow::Yield;
    case awbase::opJmp:
      ip = w();
      break;
    case awbase::opSetVec: {
      int t = b() & 0x3F;
      ReqPC[t] = w();
      break;
    }
    case awbase::opDbra: {
      int n = b();
      Vars[n] = wrap16(int64_t(Vars[n]) - 1);
      // The target is read even when the jump is not taken, so that ip moves past it. A counter of
      // 1 falls through, while 0 becomes -1 and jumps.
      int target = w();
      if (Vars[n] != 0) ip = target;
      break;
    }
    case awbase::opCondJmp: {
      int c = b();
      int32_t a = Vars[b()];
      int32_t v;
      if (c & 0x80) {
        v = Vars[b()];
      } else if (c & 0x40) {
        v = int16_t(w());
      } else {
        v = b();
      }
      int target = w();
      // Bit 1 stands for equal, 2 for less and 4 for greater, and the low three bits of c pick the
      // accepted set. Condition 1 has mask 6 and jumps when the values differ; conditions 6 and 7
      // never jump.
      static constexpr int kMask[8] = {1, 6, 4, 5, 2, 3, 0, 0};
      int r = a == v ? 1 : (a < v ? 2 : 4);
      if (r & kMask[c & 7]) ip = target;
      break;
    }
    case awbase::opSetPalette: {
      int p = b();
      // Skips the operand's low byte. PalReq keeps the full high byte, while Want is reduced to
      // 0-31.
      ip++;
      PalReq = p;
      Want = p & 0x1F;
      if (Draw) Draw->Palette(p);
      break;
    }
    case awbase::opResetThreads: {
      int first = b(), last = b() & 0x3F, action = b();
      // Only last is masked, which is enough: a first above it runs no step, so t stays within
      // 0-63.
      for (int t = first; t <= last; t++) {
        if (action == 2) {
          ReqPC[t] = kDeactivate;
        } else if (action == 0 || action == 1) {
          ReqState[t] = uint8_t(action);
        }
      }
      break;
    }
    case awbase::opSelectPage: {
      int n = b();
      // The hook gets the raw operand before Work changes, as with the other drawing calls.
      if (Draw) Draw->SelectPage(n);
      Work = pageOf(n);
      break;
    }
    case awbase::opFillPage: {
      int n = b(), c = b();
      if (Draw) Draw->Fill(n, c);
      opFillPage(pageOf(n), c);
      break;
    }
    case awbase::opCopy: {
      int s = b(), d = b();
      if (Draw) Draw->Copy(s, d, Vars[0xF9]);
      opCopy(s, d);
      break;
    }
    case awbase::opDisplay: {
      int n = b();
      if (Draw) Draw->Display(n);
      opDisplay(n);
      break;
    }
    case awbase::opKill:
      return Flow::Stop;
    case awbase::opDrawString: {
      int num = w();
      int col = b(), row = b(), colour = b();
      if (Draw) Draw->Text(num, col, row, colour);
      drawText(num, col, row, colour);
      break;
    }
    case awbase::opSub: {
      int d = b(), s = b();
      Vars[d] = wrap16(int64_t(Vars[d]) - Vars[s]);
      break;
    }
    case awbase::opAnd: {
      int n = b();
      Vars[n] = wrap16(Vars[n] & int16_t(w()));
      break;
    }
    case awbase::opOr: {
      int n = b();
      Vars[n] = wrap16(Vars[n] | int16_t(w()));
      break;
    }
    case awbase::opShl: {
      int n = b();
      int sh = w() & 15;
      // Going through uint16_t makes both shifts unsigned: -1 shifted right by 4 gives 0x0FFF =
      // 4095, not -1.
      Vars[n] = wrap16(int64_t(uint16_t(Vars[n])) << sh);
      break;
    }
    case awbase::opShr: {
      int n = b();
      int sh = w() & 15;
      Vars[n] = wrap16(uint16_t(Vars[n]) >> sh);
      break;
    }
    case awbase::opSound:
      ip += 5;
      break;
    case awbase::opLoad: {
      int r = w();
      // Values above the base name a part, not a resource. Stopping ends this thread at once, and
      // the switch waits for the next Frame.
      if (r > awbase::kPartBase) {
        ReqPart = r;
        return Flow::Stop;
      }
      if (Draw && r > 0) Draw->Load(r);
      if (r > 0 && r < 256 && Data->IsBitmap(r)) POLYCART_RETURN_IF_ERROR(loadBitmap(r));
      break;
    }
    case awbase::opMusic: {
      int r = w(), delay = w(), pos = b();
      if (r != 0) {
        auto mod = Data->Load(r);
        // A module that cannot be loaded silences the music instead of failing the frame, unlike a
        // bitmap, whose error is returned.
        if (!mod.ok()) {
          Music.Mod = nullptr;
        } else {
          Music.Start(*mod, delay, pos);
        }
      } else if (delay == 0) {
        Music.Mod = nullptr;
      } else if (Music.Mod) {
        // Without a resource number only the tempo changes; the position in the module is kept.
        Music.Delay = delay;
      }
      break;
    }
    default:
      return Flow::Stop;
  }
  return Flow::Continue;
}

double FrameLength(int32_t vFF) {
  // Only the low byte counts, so 256 acts like 0 and lasts one NES frame. A value of 5 gives 0.1 s
  // and 100 is cut to 1.6 s.
  int f = vFF & 0xFF;
  if (f == 0) return kNesFrame;
  // The game counts its frame pauses in 20 ms steps (the Amiga's PAL
  // field); a pause is capped at 80 steps (1.6 s).
  return std::min(f, 80) * 0.02;
}

double VM::frameLength() const { return FrameLength(Vars[0xFF]); }

void Music::Start(ResBytes bytes, int delay, int position) {
  if (!bytes || bytes->size() < 192) {
    Mod = nullptr;
    return;
  }
  const Bytes& m = *bytes;
  // m stays valid after the move because Mod now owns the same bytes.
  Mod = std::move(bytes);
  if (delay == 0) delay = (m[0] << 8) | m[1];
  // At least 1, since a row of zero length would keep Advance looping forever.
  Delay = delay == 0 ? 1 : delay;
  // The order list fills bytes 64-191, so the cap of 128 keeps every lookup within the header. A
  // start position at or beyond Nord stops the music at the first row due.
  Nord = std::min((m[62] << 8) | m[63], 128);
  Order = position;
  Row = 0;
  Acc = 0;
}

void Music::Advance(std::array<int32_t, 256>& vars, double frames) {
  if (!Mod) return;
  Acc += frames;
  const Bytes& m = *Mod;
  for (;;) {
    // Length of a row in NES frames, taken as 60 a second: a delay of 7050 is 60 ms or 3.6 frames.
    // After four single frames one row has been played and 0.4 stays in Acc. It is worked out per
    // row from the current Delay.
    double d = double(Delay) * 60 / 7050 * 60 / 1000;
    if (Acc < d) return;
    Acc -= d;
    if (Order >= Nord) {
      Mod = nullptr;
      return;
    }
    size_t p = m[64 + size_t(Order)];
    for (size_t c = 0; c < 4; c++) {
      // A pattern has 64 rows of four 4-byte cells, 1024 bytes in all. Pattern 1, row 2, channel 3
      // is at 192 + 1024 + 32 + 12 = 1260. Cells past the end are skipped, but the rows keep their
      // timing.
      size_t cell = 192 + p * 1024 + size_t(Row) * 16 + c * 4;
      if (cell + 4 > m.size()) continue;
      // A mark cell carries its signed value in the second word. If several channels mark the same
      // row, the highest channel wins.
      if (((m[cell] << 8) | m[cell + 1]) == 0xFFFD) {
        vars[0xF4] = int16_t(uint16_t((m[cell + 2] << 8) | m[cell + 3]));
      }
    }
    if (Row == 63) {
      Row = 0;
      Order++;
    } else {
      Row++;
    }
  }
}

}  // namespace polycart::awvm
