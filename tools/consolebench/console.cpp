/*
 * Runs a ROM one CPU instruction at a time against a cycle counter, with interrupts and DMA
 * derived from that counter. Open() maps the image and resets the CPU; RunFrame() then repeats
 * step() until the next vertical blank is due. The CPU reaches memory through Read() and Write(),
 * which also change the flags, bank registers and stall count that step() acts on. Timing is
 * therefore exact only to an instruction boundary.
 */
#include "console.h"

#include <cmath>

namespace polycart::consolebench {

Result<Console> Console::Open(const Bytes& rom) {
  if (rom.size() < 16 || rom[0] != 'N' || rom[1] != 'E' || rom[2] != 'S' || rom[3] != 0x1A) {
    return Errorf("not an NES image");
  }
  // Counts 16 KB units, with the high four bits in byte 9: rom[4] = 32 and rom[9] = 0 give 524288
  // bytes, or 64 banks of 8 KB.
  size_t prg = static_cast<size_t>(rom[4] | ((rom[9] & 0x0F) << 8)) * 16384;
  if (prg == 0 || rom.size() < 16 + prg) return Errorf("PRG size %zu does not match the file", prg);
  Console c;
  c.prg_.assign(rom.begin() + 16, rom.begin() + 16 + static_cast<std::ptrdiff_t>(prg));
  c.prgBanks_ = static_cast<int>(prg / 8192);
  c.bank_.fill(0xFF);  // the MMC5 starts with the last bank at $E000
  c.cpu_.Reset(c);
  return c;
}

// Must map windows as Read() does. With bank_[5] = 0x85, pc $A123 gives 5 * 8192 + 0x123 = 41251;
// a window with bit 7 clear holds RAM and gives -1.
int Console::romAddr(uint16_t pc) const {
  if (pc < 0x8000) return -1;
  uint8_t v = bank_[4 + ((pc - 0x8000) >> 13)];
  if (pc < 0xE000 && !(v & 0x80)) return -1;
  return ((v & 0x7F) % prgBanks_) * 8192 + (pc & 0x1FFF);
}

uint8_t Console::Read(uint16_t a) {
  if (a < 0x2000) return ram_[a & 0x7FF];
  if (a < 0x4000) {
    if ((a & 7) == 2) {
      uint8_t v = vblankFlag_ ? 0x80 : 0;
      vblankFlag_ = false;
      return v;
    }
    return 0;
  }
  if (a == 0x4016) {
    if (strobe_) return 0x40 | (buttons_ >> 7);
    uint8_t v = shift_ & 1;
    // Ones enter from the top, so reads after the eighth return 1.
    shift_ = static_cast<uint8_t>((shift_ >> 1) | 0x80);
    return 0x40 | v;
  }
  if (a == 0x4015) return dmcLeft_ > 0 ? 0x10 : 0;  // the DMC has bytes left to play
  if (a < 0x5000) return 0;
  if (a < 0x6000) {
    if (a >= 0x5C00) return exram_[a - 0x5C00];
    if (a == 0x5204) {
      uint8_t v = static_cast<uint8_t>((irqPending_ ? 0x80 : 0) | (inFrame_ ? 0x40 : 0));
      irqPending_ = false;
      return v;
    }
    if (a == 0x5205) return static_cast<uint8_t>(mulA_ * mulB_);
    if (a == 0x5206) return static_cast<uint8_t>((mulA_ * mulB_) >> 8);
    return 0;
  }
  if (a < 0x8000) return wram_[(bank_[3] & 3) * 8192 + (a & 0x1FFF)];
  uint8_t v = bank_[4 + ((a - 0x8000) >> 13)];
  if (a >= 0xE000 || (v & 0x80)) return prg_[((v & 0x7F) % prgBanks_) * 8192 + (a & 0x1FFF)];
  return wram_[(v & 3) * 8192 + (a & 0x1FFF)];
}

void Console::Write(uint16_t a, uint8_t v) {
  if (a < 0x2000) {
    ram_[a & 0x7FF] = v;
  } else if (a < 0x4000) {
    switch (a & 7) {
      case 0:
        if ((v & 0x80) && !(ppuCtrl_ & 0x80) && vblankFlag_) nmiPending_ = true;
        ppuCtrl_ = v;
        break;
      case 1:
        ppuMask_ = v;
        // irqAt_ keeps its value, so switching rendering back on does not restart the count before
        // the next vertical blank.
        if (!(v & 0x18)) inFrame_ = false;  // the MMC5 sees rendering stop
        break;
      default:
        break;
    }
  } else if (a == 0x4010) {
    static const int kRate[16] = {428, 380, 340, 320, 286, 254, 226, 214,
                                  190, 160, 142, 128, 106, 84,  72,  54};
    dmcPeriod_ = kRate[v & 15];
    dmcLoop_ = v & 0x40;
  } else if (a == 0x4013) {
    dmcLength_ = v * 16 + 1;
  } else if (a == 0x4015) {
    if (!(v & 0x10)) {
      dmcLeft_ = 0;
    } else if (dmcLeft_ == 0) {
      dmcLeft_ = dmcLength_;  // the empty buffer takes the first byte at once
      dmcNext_ = cycles_;
    }
  } else if (a == 0x4014) {
    // Step() adds this to the cycles of the instruction that made the write.
    dmaStall_ += 513 + static_cast<int>(cycles_ & 1);
  } else if (a == 0x4016) {
    strobe_ = v & 1;
    if (strobe_) {
      // Reads come out A, B, Select, Start, Up, Down, Left, Right.
      uint8_t r = 0;
      // Mirrors the byte so that A leaves first: 0x90 (A and Start) becomes 0x09.
      for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((buttons_ >> (7 - i)) & 1) << i));
      shift_ = r;
    }
  } else if (a >= 0x5000 && a < 0x6000) {
    if (a >= 0x5C00) {
      exram_[a - 0x5C00] = v;
    } else if (a >= 0x5113 && a <= 0x5117) {
      bank_[a - 0x5110] = v;
    } else if (a == 0x5203) {
      irqLine_ = v;
    } else if (a == 0x5204) {
      irqEnabled_ = v & 0x80;
    } else if (a == 0x5205) {
      mulA_ = v;
    } else if (a == 0x5206) {
      mulB_ = v;
    }
  } else if (a < 0x8000 && a >= 0x6000) {
    wram_[(bank_[3] & 3) * 8192 + (a & 0x1FFF)] = v;
  } else if (a >= 0x8000 && a < 0xE000) {
    uint8_t b = bank_[4 + ((a - 0x8000) >> 13)];
    if (!(b & 0x80)) wram_[(b & 3) * 8192 + (a & 0x1FFF)] = v;
  }
}

void Console::vblank() {
  ++frame_;
  vblankFlag_ = true;
  if (ppuCtrl_ & 0x80) nmiPending_ = true;
  irqAt_ = -1;
  inFrame_ = false;
}

void Console::step() {
  // Events of the frame since the last vertical blank: the flag's end at
  // the pre-render line, the in-frame flag, the scan-line interrupt.
  double v = vblankAt(frame_ - 1);
  if (frame_ > 0) {
    double now = static_cast<double>(cycles_);
    if (vblankFlag_ && now >= v + 20 * kLineCycles) vblankFlag_ = false;
    if (!inFrame_ && irqAt_ < 0 && now >= v + kFirstLine && (ppuMask_ & 0x18)) {
      inFrame_ = true;
      irqAt_ = (irqLine_ >= 1 && irqLine_ <= 239) ? v + kFirstLine + irqLine_ * kLineCycles : 1e300;
    }
    if (inFrame_ && now >= irqAt_) {
      irqPending_ = true;
      irqAt_ = 1e300;
    }
  }
  if (nmiPending_) {
    nmiPending_ = false;
    levels_.push_back(kNmi);
    int c = cpu_.Interrupt(*this, kNmiVector);
    cycles_ += static_cast<uint64_t>(c);
    if (obs_ != nullptr) obs_->Instruction(-1, cpu_.pc, -1, c, kNmi);
    return;
  }
  if (irqPending_ && irqEnabled_ && !(cpu_.p & kI)) {
    levels_.push_back(kIrq);
    int c = cpu_.Interrupt(*this, kIrqVector);
    cycles_ += static_cast<uint64_t>(c);
    if (obs_ != nullptr) obs_->Instruction(-1, cpu_.pc, -1, c, kIrq);
    return;
  }
  // The DMC's fetches: one byte every eight output bits.
  while (dmcLeft_ > 0 && cycles_ >= dmcNext_) {
    dmaStall_ += 4;
    dmcNext_ += 8 * static_cast<uint64_t>(dmcPeriod_);
    if (--dmcLeft_ == 0 && dmcLoop_) dmcLeft_ = dmcLength_;
  }
  uint16_t pc = cpu_.pc;
  // Looked up before the CPU steps, since the instruction can move pc or switch banks.
  int rom = romAddr(pc);
  int op = rom >= 0 ? prg_[rom] : Read(pc);
  int c = cpu_.Step(*this);
  if (c == 0) return;
  c += dmaStall_;
  dmaStall_ = 0;
  cycles_ += static_cast<uint64_t>(c);
  if (obs_ != nullptr) obs_->Instruction(rom, pc, op, c, levels_.back());
  // RTI is reported at the handler's level before the pop; kMain stays at the bottom, so back() is
  // valid.
  if (op == 0x40 && levels_.size() > 1) levels_.pop_back();
}

bool Console::RunFrame() {
  // Computed from the frame number, so an instruction's overrun shortens the next frame instead of
  // accumulating.
  double next = vblankAt(frame_);
  while (static_cast<double>(cycles_) < next) {
    step();
    if (cpu_.jammed) return false;
  }
  vblank();
  return true;
}

}  // namespace polycart::consolebench
