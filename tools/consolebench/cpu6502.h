// A cycle-counting model of the NES's 6502 (the 2A03: no decimal mode):
// every official opcode with its cycle count, the extra cycle of indexed
// reads that cross a page, and the one or two extra cycles of a taken
// branch. Memory goes through a bus type with Read(addr) and Write(addr,
// value); dummy reads are not made. Undocumented opcodes stop the model.
#ifndef POLYCART_TOOLS_CONSOLEBENCH_CPU6502_H_
#define POLYCART_TOOLS_CONSOLEBENCH_CPU6502_H_

#include <array>
#include <cstdint>

namespace polycart::consolebench {

/// Base cycles of each opcode; 0 marks an undocumented one.
inline constexpr std::array<uint8_t, 256> kCycles = {
    7, 6, 0, 0, 0, 3, 5, 0, 3, 2, 2, 0, 0, 4, 6, 0,  // 0x
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,  // 1x
    6, 6, 0, 0, 3, 3, 5, 0, 4, 2, 2, 0, 4, 4, 6, 0,  // 2x
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,  // 3x
    6, 6, 0, 0, 0, 3, 5, 0, 3, 2, 2, 0, 3, 4, 6, 0,  // 4x
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,  // 5x
    6, 6, 0, 0, 0, 3, 5, 0, 4, 2, 2, 0, 5, 4, 6, 0,  // 6x
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,  // 7x
    0, 6, 0, 0, 3, 3, 3, 0, 2, 0, 2, 0, 4, 4, 4, 0,  // 8x
    2, 6, 0, 0, 4, 4, 4, 0, 2, 5, 2, 0, 0, 5, 0, 0,  // 9x
    2, 6, 2, 0, 3, 3, 3, 0, 2, 2, 2, 0, 4, 4, 4, 0,  // Ax
    2, 5, 0, 0, 4, 4, 4, 0, 2, 4, 2, 0, 4, 4, 4, 0,  // Bx
    2, 6, 0, 0, 3, 3, 5, 0, 2, 2, 2, 0, 4, 4, 6, 0,  // Cx
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,  // Dx
    2, 6, 0, 0, 3, 3, 5, 0, 2, 2, 2, 0, 4, 4, 6, 0,  // Ex
    2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0,  // Fx
};

/// Status flags.
enum Flag : uint8_t { kC = 1, kZ = 2, kI = 4, kD = 8, kB = 16, kU = 32, kV = 64, kN = 128 };

/// Interrupt vectors.
inline constexpr uint16_t kNmiVector = 0xFFFA, kResetVector = 0xFFFC, kIrqVector = 0xFFFE;

/// The processor's registers and the instruction stepper.
struct Cpu {
  // A default-built Cpu has the same s and p that Reset gives, but its pc is 0, so call Reset or
  // set pc before the first Step.
  uint8_t a = 0, x = 0, y = 0, s = 0xFD, p = kI | kU;
  uint16_t pc = 0;
  /// Set when an undocumented opcode was met (pc stays on it).
  bool jammed = false;

  // Loads pc from the reset vector, low byte first in memory, and clears a jam. The registers a, x
  // and y keep their values.
  template <typename Bus>
  void Reset(Bus& bus) {
    s = 0xFD;
    p = kI | kU;
    pc = static_cast<uint16_t>(bus.Read(kResetVector) | (bus.Read(kResetVector + 1) << 8));
    jammed = false;
  }

  /// Enters the interrupt whose vector is given (NMI or IRQ): 7 cycles.
  template <typename Bus>
  int Interrupt(Bus& bus, uint16_t vector) {
    // The high byte goes first, so the low byte ends up at the lower address, where RTI expects
    // it. pc is pushed unchanged, as it already names the instruction to resume. kI is not tested
    // here: holding back a masked IRQ is up to the caller.
    push(bus, static_cast<uint8_t>(pc >> 8));
    push(bus, static_cast<uint8_t>(pc));
    // Pushed before kI is set below, so that RTI brings back the earlier interrupt mask. B is
    // clear in this copy, which tells a handler it was not entered by BRK.
    push(bus, static_cast<uint8_t>((p & ~kB) | kU));
    p |= kI;
    pc = static_cast<uint16_t>(bus.Read(vector) | (bus.Read(vector + 1) << 8));
    return 7;
  }

  /// Runs one instruction; returns its cycles (0 when jammed).
  template <typename Bus>
  int Step(Bus& bus);

 private:
  // s names the next free byte of page 1: with s = $FF the value lands at $01FF and s becomes $FE.
  // Being 8 bits wide, s wraps within the page.
  template <typename Bus>
  void push(Bus& bus, uint8_t v) {
    bus.Write(static_cast<uint16_t>(0x100 | s), v);
    --s;
  }
  template <typename Bus>
  uint8_t pull(Bus& bus) {
    // Incremented before the read, the reverse of push, since s points below the last byte pushed.
    ++s;
    return bus.Read(static_cast<uint16_t>(0x100 | s));
  }
  // kN is bit 7, the sign bit of v, so it can be copied straight across; the flags other than N
  // and Z are kept.
  void nz(uint8_t v) { p = static_cast<uint8_t>((p & ~(kN | kZ)) | (v & kN) | (v == 0 ? kZ : 0)); }
  void setFlag(uint8_t f, bool on) { p = static_cast<uint8_t>(on ? (p | f) : (p & ~f)); }
  // Serves both ADC and SBC, which passes the complement of its operand. kC is bit 0, so the
  // masked flag is the carry's value. kD is not consulted.
  void adc(uint8_t v) {
    unsigned sum = a + v + (p & kC);
    // Overflow means both operands have the same sign and the sum has the other: $7F + $01 = $80
    // sets V. This needs the old a, so it must come before a is replaced.
    setFlag(kV, (~(a ^ v) & (a ^ sum) & 0x80) != 0);
    setFlag(kC, sum > 0xFF);
    a = static_cast<uint8_t>(sum);
    nz(a);
  }
  // A subtraction that keeps only flags: C set means no borrow. Equal values set Z and C; $10
  // against $20 clears C and leaves $F0, which sets N. V is untouched.
  void compare(uint8_t r, uint8_t v) {
    setFlag(kC, r >= v);
    nz(static_cast<uint8_t>(r - v));
  }
  uint8_t asl(uint8_t v) {
    setFlag(kC, (v & 0x80) != 0);
    v = static_cast<uint8_t>(v << 1);
    nz(v);
    return v;
  }
  uint8_t lsr(uint8_t v) {
    setFlag(kC, (v & 1) != 0);
    v = static_cast<uint8_t>(v >> 1);
    nz(v);
    return v;
  }
  uint8_t rol(uint8_t v) {
    // The old carry must be saved before setFlag overwrites it with the bit shifted out.
    uint8_t c = p & kC;
    setFlag(kC, (v & 0x80) != 0);
    v = static_cast<uint8_t>((v << 1) | c);
    nz(v);
    return v;
  }
  uint8_t ror(uint8_t v) {
    // Moves the old carry to bit 7, where it enters the result: $02 with C set gives $81 and
    // clears C.
    uint8_t c = (p & kC) << 7;
    setFlag(kC, (v & 1) != 0);
    v = static_cast<uint8_t>((v >> 1) | c);
    nz(v);
    return v;
  }
};

// The addressing modes of the table's columns, by opcode: how the operand's
// address is formed. Used by Step only.
namespace cpu_detail {
// kImp also covers the accumulator shifts and BRK, RTI and RTS, which need no operand address.
enum Mode : uint8_t { kImp, kImm, kZp, kZpx, kZpy, kAbs, kAbx, kAby, kIzx, kIzy, kInd, kRel };
// The opcode map nearly repeats every 32 entries, so the low five bits choose the mode and the
// exceptions are patched afterwards. Undocumented opcodes get an entry too, but Step turns them
// away before looking at it.
constexpr std::array<Mode, 256> makeModes() {
  std::array<Mode, 256> m{};
  for (int o = 0; o < 256; ++o) {
    // For example, $BD gives $1D, the abs,X column.
    int lo = o & 0x1F;
    Mode v = kImp;
    switch (lo) {
      case 0x00:
        v = (o & 0x80) ? kImm : kImp;
        break;  // LDY/CPY/CPX #, else BRK/JSR/RTI/RTS
      case 0x01:
        v = kIzx;
        break;
      case 0x02:
        // $A2 is the only opcode in this column with a nonzero entry in kCycles.
        v = kImm;
        break;  // LDX #
      case 0x04:
      case 0x05:
      case 0x06:
        v = kZp;
        break;
      case 0x08:
      case 0x0A:
        v = kImp;
        break;
      case 0x09:
        v = kImm;
        break;
      case 0x0C:
      case 0x0D:
      case 0x0E:
        v = kAbs;
        break;
      case 0x10:
        v = kRel;
        break;
      case 0x11:
        v = kIzy;
        break;
      case 0x14:
      case 0x15:
      case 0x16:
        v = kZpx;
        break;
      case 0x18:
      case 0x1A:
        v = kImp;
        break;
      case 0x19:
        v = kAby;
        break;
      case 0x1C:
      case 0x1D:
      case 0x1E:
        v = kAbx;
        break;
      // The columns that land here hold only undocumented opcodes.
      default:
        v = kImp;
        break;
    }
    m[o] = v;
  }
  // These overrides must follow the loop, which has given JSR kImp, JMP (ind) kAbs, the two zp,Y
  // opcodes kZpx and $BE kAbx.
  m[0x20] = kAbs;                  // JSR
  m[0x6C] = kInd;                  // JMP (ind)
  m[0x96] = kZpy, m[0xB6] = kZpy;  // STX/LDX zp,Y
  m[0xBE] = kAby;                  // LDX abs,Y
  return m;
}
inline constexpr std::array<Mode, 256> kModes = makeModes();
}  // namespace cpu_detail

template <typename Bus>
int Cpu::Step(Bus& bus) {
  using namespace cpu_detail;
  uint8_t op = bus.Read(pc);
  int cycles = kCycles[op];
  // Leaves before pc or any other register changes, so a further Step on the same byte jams again.
  // A caller that loops until enough cycles have passed must check for 0, or it will never finish.
  if (cycles == 0) {
    jammed = true;
    return 0;
  }
  uint16_t at = static_cast<uint16_t>(pc + 1);
  uint16_t ea = 0;
  bool crossed = false;
  // The address of the high byte wraps from $FFFF to $0000.
  auto word = [&](uint16_t a) {
    return static_cast<uint16_t>(bus.Read(a) | (bus.Read(static_cast<uint16_t>(a + 1)) << 8));
  };
  // The pointer stays in the zero page: for z = $FF the high byte comes from $00.
  auto zpWord = [&](uint8_t z) {
    return static_cast<uint16_t>(bus.Read(z) | (bus.Read(static_cast<uint8_t>(z + 1)) << 8));
  };
  // Each mode leaves the operand's address in ea and moves pc to the next instruction. The
  // branches, JSR and BRK below count on pc having moved already.
  switch (kModes[op]) {
    case kImp:
      pc = at;
      break;
    case kImm:
      // ea points at the operand byte in the instruction itself, so immediate operands go through
      // rd() like those in memory.
      ea = at;
      pc = static_cast<uint16_t>(at + 1);
      break;
    case kRel:
      // ea is the address of the offset byte, not the target; branch() reads it only when the
      // branch is taken.
      ea = at;
      pc = static_cast<uint16_t>(at + 1);
      break;
    case kZp:
      ea = bus.Read(at);
      pc = static_cast<uint16_t>(at + 1);
      break;
    case kZpx:
      // The cast wraps the sum within the zero page: $F0 + $20 gives $10.
      ea = static_cast<uint8_t>(bus.Read(at) + x);
      pc = static_cast<uint16_t>(at + 1);
      break;
    case kZpy:
      ea = static_cast<uint8_t>(bus.Read(at) + y);
      pc = static_cast<uint16_t>(at + 1);
      break;
    case kAbs:
      ea = word(at);
      pc = static_cast<uint16_t>(at + 2);
      break;
    case kAbx: {
      uint16_t base = word(at);
      ea = static_cast<uint16_t>(base + x);
      // Compares the high bytes before and after indexing: $12F0 + $20 = $1310 crosses, $1200 + 5
      // does not.
      crossed = (base ^ ea) & 0xFF00;
      pc = static_cast<uint16_t>(at + 2);
      break;
    }
    case kAby: {
      uint16_t base = word(at);
      ea = static_cast<uint16_t>(base + y);
      crossed = (base ^ ea) & 0xFF00;
      pc = static_cast<uint16_t>(at + 2);
      break;
    }
    case kIzx:
      // x is added before the pointer is fetched: operand $0C with x = 4 reads the pointer at $10.
      // No crossing penalty applies.
      ea = zpWord(static_cast<uint8_t>(bus.Read(at) + x));
      pc = static_cast<uint16_t>(at + 1);
      break;
    case kIzy: {
      // Here the pointer is fetched first and y is added to what it holds, so the result can cross
      // a page.
      uint16_t base = zpWord(bus.Read(at));
      ea = static_cast<uint16_t>(base + y);
      crossed = (base ^ ea) & 0xFF00;
      pc = static_cast<uint16_t>(at + 1);
      break;
    }
    case kInd: {
      // JMP (ind) keeps the pointer's high byte within its page.
      uint16_t ptr = word(at);
      // A pointer of $12FF takes its low byte from $12FF and its high byte from $1200.
      ea = static_cast<uint16_t>(
          bus.Read(ptr) |
          (bus.Read(static_cast<uint16_t>((ptr & 0xFF00) | ((ptr + 1) & 0xFF))) << 8));
      pc = static_cast<uint16_t>(at + 2);
      break;
    }
  }
  // Reads of the indexed modes pay a cycle when the index crosses a page.
  auto rd = [&]() {
    if (crossed) ++cycles;
    return bus.Read(ea);
  };
  auto branch = [&](bool take) {
    if (!take) return;
    // The offset is signed and counts from the next instruction. A branch at $04F0 with offset $20
    // goes from $04F2 to $0512, another page, and costs 2 extra; one at $0420 with $F0 goes from
    // $0422 back to $0412 and costs 1.
    uint16_t target = static_cast<uint16_t>(pc + static_cast<int8_t>(bus.Read(ea)));
    cycles += ((target ^ pc) & 0xFF00) ? 2 : 1;
    pc = target;
  };
  // f returns the new value and also sets the flags, so it must run exactly once per instruction.
  auto rmw = [&](auto f) { bus.Write(ea, f(bus.Read(ea))); };

  switch (op) {
    // Loads, stores, transfers.
    case 0xA9:
    case 0xA5:
    case 0xB5:
    case 0xAD:
    case 0xBD:
    case 0xB9:
    case 0xA1:
    case 0xB1:
      a = rd();
      nz(a);
      break;
    case 0xA2:
    case 0xA6:
    case 0xB6:
    case 0xAE:
    case 0xBE:
      x = rd();
      nz(x);
      break;
    case 0xA0:
    case 0xA4:
    case 0xB4:
    case 0xAC:
    case 0xBC:
      y = rd();
      nz(y);
      break;
    case 0x85:
    case 0x95:
    case 0x8D:
    case 0x9D:
    case 0x99:
    case 0x81:
    case 0x91:
      bus.Write(ea, a);
      break;
    case 0x86:
    case 0x96:
    case 0x8E:
      bus.Write(ea, x);
      break;
    case 0x84:
    case 0x94:
    case 0x8C:
      bus.Write(ea, y);
      break;
    case 0xAA:
      x = a;
      nz(x);
      break;
    case 0xA8:
      y = a;
      nz(y);
      break;
    case 0x8A:
      a = x;
      nz(a);
      break;
    case 0x98:
      a = y;
      nz(a);
      break;
    case 0xBA:
      x = s;
      nz(x);
      break;
    case 0x9A:
      // Unlike the other transfers, TXS leaves the flags alone.
      s = x;
      break;
    // Stack.
    case 0x48:
      push(bus, a);
      break;
    case 0x08:
      // B and U are set in the pushed copy only; p itself does not change.
      push(bus, static_cast<uint8_t>(p | kB | kU));
      break;
    case 0x68:
      a = pull(bus);
      nz(a);
      break;
    case 0x28:
      // B is dropped and U forced on, so the pulled byte cannot alter those two bits of p.
      p = static_cast<uint8_t>((pull(bus) & ~kB) | kU);
      break;
    // Logic and arithmetic.
    case 0x09:
    case 0x05:
    case 0x15:
    case 0x0D:
    case 0x1D:
    case 0x19:
    case 0x01:
    case 0x11:
      a |= rd();
      nz(a);
      break;
    case 0x29:
    case 0x25:
    case 0x35:
    case 0x2D:
    case 0x3D:
    case 0x39:
    case 0x21:
    case 0x31:
      a &= rd();
      nz(a);
      break;
    case 0x49:
    case 0x45:
    case 0x55:
    case 0x4D:
    case 0x5D:
    case 0x59:
    case 0x41:
    case 0x51:
      a ^= rd();
      nz(a);
      break;
    case 0x69:
    case 0x65:
    case 0x75:
    case 0x6D:
    case 0x7D:
    case 0x79:
    case 0x61:
    case 0x71:
      adc(rd());
      break;
    case 0xE9:
    case 0xE5:
    case 0xF5:
    case 0xED:
    case 0xFD:
    case 0xF9:
    case 0xE1:
    case 0xF1:
      // a - v is computed as a + ~v + C, so C set means no borrow is pending. $10 - $20 with C set
      // becomes $10 + $DF + 1 = $F0, with C clear to report the borrow.
      adc(static_cast<uint8_t>(~rd()));
      break;
    case 0xC9:
    case 0xC5:
    case 0xD5:
    case 0xCD:
    case 0xDD:
    case 0xD9:
    case 0xC1:
    case 0xD1:
      compare(a, rd());
      break;
    case 0xE0:
    case 0xE4:
    case 0xEC:
      compare(x, rd());
      break;
    case 0xC0:
    case 0xC4:
    case 0xCC:
      compare(y, rd());
      break;
    case 0x24:
    case 0x2C: {
      uint8_t v = bus.Read(ea);
      // N and V are copied from bits 7 and 6 of the memory byte, while Z comes from its AND with
      // a. Neither a nor C changes.
      p = static_cast<uint8_t>((p & ~(kN | kV | kZ)) | (v & (kN | kV)) | ((a & v) == 0 ? kZ : 0));
      break;
    }
    // Shifts and increments.
    case 0x0A:
      a = asl(a);
      break;
    case 0x4A:
      a = lsr(a);
      break;
    case 0x2A:
      a = rol(a);
      break;
    case 0x6A:
      a = ror(a);
      break;
    case 0x06:
    case 0x16:
    case 0x0E:
    case 0x1E:
      rmw([&](uint8_t v) { return asl(v); });
      break;
    case 0x46:
    case 0x56:
    case 0x4E:
    case 0x5E:
      rmw([&](uint8_t v) { return lsr(v); });
      break;
    case 0x26:
    case 0x36:
    case 0x2E:
    case 0x3E:
      rmw([&](uint8_t v) { return rol(v); });
      break;
    case 0x66:
    case 0x76:
    case 0x6E:
    case 0x7E:
      rmw([&](uint8_t v) { return ror(v); });
      break;
    case 0xE6:
    case 0xF6:
    case 0xEE:
    case 0xFE:
      rmw([&](uint8_t v) {
        v = static_cast<uint8_t>(v + 1);
        nz(v);
        return v;
      });
      break;
    case 0xC6:
    case 0xD6:
    case 0xCE:
    case 0xDE:
      rmw([&](uint8_t v) {
        v = static_cast<uint8_t>(v - 1);
        nz(v);
        return v;
      });
      break;
    case 0xE8:
      ++x;
      nz(x);
      break;
    case 0xC8:
      ++y;
      nz(y);
      break;
    case 0xCA:
      --x;
      nz(x);
      break;
    case 0x88:
      --y;
      nz(y);
      break;
    // Flags.
    case 0x18:
      p &= ~kC;
      break;
    case 0x38:
      p |= kC;
      break;
    case 0x58:
      p &= ~kI;
      break;
    case 0x78:
      p |= kI;
      break;
    case 0xB8:
      p &= ~kV;
      break;
    case 0xD8:
      p &= ~kD;
      break;
    case 0xF8:
      p |= kD;
      break;
    // Branches.
    case 0x10:
      branch(!(p & kN));
      break;
    case 0x30:
      branch(p & kN);
      break;
    case 0x50:
      branch(!(p & kV));
      break;
    case 0x70:
      branch(p & kV);
      break;
    case 0x90:
      branch(!(p & kC));
      break;
    case 0xB0:
      branch(p & kC);
      break;
    case 0xD0:
      branch(!(p & kZ));
      break;
    case 0xF0:
      branch(p & kZ);
      break;
    // Jumps, calls, returns.
    case 0x4C:
    case 0x6C:
      pc = ea;
      break;
    case 0x20: {
      // pc is already past the three bytes, so this is the address of the last one: a JSR at $0400
      // pushes $0402. RTS adds the 1 back.
      uint16_t ret = static_cast<uint16_t>(pc - 1);
      push(bus, static_cast<uint8_t>(ret >> 8));
      push(bus, static_cast<uint8_t>(ret));
      pc = ea;
      break;
    }
    case 0x60: {
      // The low byte is pulled in a statement of its own because C++ does not fix the order in
      // which two pulls in one | expression would run.
      uint16_t lo = pull(bus);
      pc = static_cast<uint16_t>((lo | (pull(bus) << 8)) + 1);
      break;
    }
    case 0x40: {
      // Pulls in the reverse order of Interrupt and BRK: flags, low byte, high byte. The address
      // is used as it is, without the 1 that RTS adds.
      p = static_cast<uint8_t>((pull(bus) & ~kB) | kU);
      uint16_t lo = pull(bus);
      pc = static_cast<uint16_t>(lo | (pull(bus) << 8));
      break;
    }
    case 0x00: {
      uint16_t ret = static_cast<uint16_t>(pc + 1);  // BRK skips a padding byte
      push(bus, static_cast<uint8_t>(ret >> 8));
      push(bus, static_cast<uint8_t>(ret));
      // Pushed with B set, unlike in Interrupt, as both share the IRQ vector and a handler tells
      // them apart by this bit. The push comes before kI is set, so RTI restores the old mask.
      push(bus, static_cast<uint8_t>(p | kB | kU));
      p |= kI;
      pc = word(kIrqVector);
      break;
    }
    case 0xEA:
      break;
    default:
      // Reached only if an opcode has cycles in kCycles but no case above, so an opcode added to
      // the table needs one here too. By this point pc has already moved on.
      jammed = true;
      return 0;
  }
  // The base count from the table plus whatever rd() or branch() added.
  return cycles;
}

}  // namespace polycart::consolebench

#endif  // POLYCART_TOOLS_CONSOLEBENCH_CPU6502_H_
