// The NES as far as the runtime's timing needs it: the 6502 model, 2 KB of
// console RAM, the MMC5 as the runtime drives it (PRG mode 3: 8 KB windows
// $5113-$5117, four pages of cartridge RAM, the $5205/$5206 multiplier,
// ExRAM, the scan-line interrupt) and a PPU reduced to its clock: the
// vertical blank every 29780.5 CPU cycles with its flag and NMI, sprite
// DMA's stall, and the rendering switch that the scan-line counter needs.
// Of the sound unit only the DMC's sample fetches count: each steals 4
// cycles; $4015 reads back whether it has bytes left to play. Pattern,
// nametable, palette and other sound writes go nowhere.
#ifndef POLYCART_TOOLS_CONSOLEBENCH_CONSOLE_H_
#define POLYCART_TOOLS_CONSOLEBENCH_CONSOLE_H_

#include <array>
#include <cstdint>
#include <vector>

#include "cpu6502.h"
#include "result/result.h"

namespace polycart::consolebench {

/// CPU cycles of an NTSC frame, and of a scan line.
inline constexpr double kFrameCycles = 29780.5;
inline constexpr double kLineCycles = 341.0 / 3.0;
/// From the start of the vertical blank to the first scan line the MMC5
/// counts (its in-frame flag), in CPU cycles.
inline constexpr double kFirstLine = 2386;

/// Who runs: the main program or an interrupt handler.
enum Level : uint8_t { kMain = 0, kNmi = 1, kIrq = 2 };

/// Receives every instruction the console runs: the physical PRG-ROM
/// address of its opcode (bank x 8192 + offset; -1 outside ROM), its CPU
/// address and opcode, its cycles and the level it runs at. Interrupt
/// entries and DMA stalls come with opcode -1.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void Instruction(int rom, uint16_t pc, int opcode, int cycles, Level level) = 0;
};

class Console {
 public:
  /// Starts an NES 2.0 MMC5 image (the header's PRG size; no trainer).
  /// Fails with "not an NES image" or "PRG size %zu does not match the file".
  static Result<Console> Open(const Bytes& rom);

  /// Joypad 1, bit 7 A, 6 B, 5 Select, 4 Start, 3 Up, 2 Down, 1 Left, 0 Right.
  void SetButtons(uint8_t buttons) { buttons_ = buttons; }
  /// Runs to the start of the next vertical blank (its NMI is taken by the
  /// next call). False when the CPU met an undocumented opcode.
  bool RunFrame();

  uint8_t* ram() { return ram_.data(); }
  const uint8_t* prgRam() const { return wram_.data(); }
  uint64_t cycles() const { return cycles_; }
  /// Vertical blanks so far.
  int64_t frames() const { return frame_; }
  const Cpu& cpu() const { return cpu_; }
  void SetObserver(Observer* o) { obs_ = o; }

  // The bus, for the CPU.
  uint8_t Read(uint16_t a);
  void Write(uint16_t a, uint8_t v);

 private:
  Console() = default;
  void step();
  void vblank();
  double vblankAt(int64_t k) const { return kFirstVblank + k * kFrameCycles; }
  int romAddr(uint16_t pc) const;

  // The PPU's power-on phase: its first vertical blank at line 241.
  static constexpr double kFirstVblank = 241 * kLineCycles;

  Cpu cpu_;
  Observer* obs_ = nullptr;
  std::vector<uint8_t> prg_;
  int prgBanks_ = 0;
  std::array<uint8_t, 2048> ram_{};
  std::array<uint8_t, 32768> wram_{};
  std::array<uint8_t, 1024> exram_{};
  std::array<uint8_t, 8> bank_{};  // $5113-$5117 at [3..7]
  uint8_t mulA_ = 0xFF, mulB_ = 0xFF;
  uint8_t ppuCtrl_ = 0, ppuMask_ = 0;
  bool vblankFlag_ = false, nmiPending_ = false;
  bool irqEnabled_ = false, irqPending_ = false, inFrame_ = false;
  uint8_t irqLine_ = 0;
  double irqAt_ = -1;  // cycle of this frame's scan-line interrupt, -1 none
  uint8_t buttons_ = 0, shift_ = 0;
  bool strobe_ = false;
  int dmaStall_ = 0;
  // The DMC: sample bytes left to fetch, the cycle of the next fetch, the
  // period of one output bit, the length and loop settings.
  int dmcLeft_ = 0, dmcPeriod_ = 428, dmcLength_ = 1;
  bool dmcLoop_ = false;
  uint64_t dmcNext_ = 0;
  uint64_t cycles_ = 0;
  int64_t frame_ = 0;  // vertical blanks so far
  std::vector<Level> levels_{kMain};
};

}  // namespace polycart::consolebench

#endif  // POLYCART_TOOLS_CONSOLEBENCH_CONSOLE_H_
