// DPCM samples: the selected sounds encoded as 1-bit delta modulation for
// the NES DMC channel, and their packing into 8 KB ROM banks.
#ifndef POLYCART_SFX_DPCM_H_
#define POLYCART_SFX_DPCM_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "result/result.h"

namespace polycart::sfx {

/// The longest sample the DMC length register can describe (16 * 255 + 1).
inline constexpr int kDPCMMaxBytes = 4081;
inline constexpr int kDPCMBankSize = 8192;

/// NTSC DMC periods in CPU cycles per output bit, by rate index.
inline constexpr int kDMCPeriod[16] = {428, 380, 340, 320, 286, 254, 226, 214,
                                       190, 160, 142, 128, 106, 84,  72,  54};
inline constexpr double kCPUClock = 1789772.7272727273;

/// The DMC output rate of a rate index (clamped to 0..15), in Hz.
double DMCRate(int rateIdx);

/// One row of the hero table.
struct HeroDPCMSpec {
  int Res = 0;
  std::string Name;
  int Expected = 0;   ///< resource length the row was made for; <= 0 accepts any
  int MaxRate = 0;    ///< highest DMC rate index to try
  uint8_t Flags = 0;  ///< bit 7: plays alone; bit 6: halve the synthesised voice
};

/// One encoded sound.
struct DPCMSample {
  int Res = 0;
  std::string Name;
  int RateIdx = 0;
  uint8_t Flags = 0;
  Bytes Data;  ///< DMC bit stream, 16 * L + 1 bytes
};

/// One 8 KB bank of sample data.
struct DPCMBank {
  int Num = 0;   ///< ROM bank number
  int Used = 0;  ///< bytes taken, a multiple of 64 or 8192
  Bytes Buf;     ///< 8192 bytes; untaken bytes are 0x55
};

/// One placed sample.
struct DPCMEntry {
  int Res = 0;
  std::string Name;
  int Bank = 0;
  uint8_t Addr64 = 0;  ///< sample starts at byte 64 * Addr64 of the bank
  uint8_t Len16 = 0;   ///< (length - 1) / 16, the DMC length register
  int Rate = 0;
  uint8_t Flags = 0;
  int Bytes = 0;  ///< data length
};

/// The packer's result.
struct DPCMPack {
  std::vector<DPCMEntry> entries;  ///< by Res ascending
  std::vector<DPCMBank> banks;     ///< in creation order
  int dropped = 0;                 ///< samples left out
};

/// The 28 rows of the hero table, in table order.
const std::vector<HeroDPCMSpec>& HeroDPCMTable();

/// Whether a row accepts a resource: at least 16 bytes, a length within
/// max(300, trunc(0.4 * Expected)) of Expected (any when Expected <= 0) and
/// samples that are not near silence.
bool HeroRowFits(const HeroDPCMSpec& row, std::span<const uint8_t> bytes);

/// The hero row for a resource whose length is close to the row's expected
/// length and whose samples are not near silence.
std::optional<HeroDPCMSpec> LookupHeroDPCM(int res, std::span<const uint8_t> bytes);

/// Encodes a hero sound at the highest rate up to maxRate at which it fits
/// one DMC sample.
Result<DPCMSample> EncodeHeroDPCM(int res, const std::string& name, int expected, int maxRate,
                                  uint8_t flags, std::span<const uint8_t> bytes);

/// The sound's samples scaled to -1..1, trimmed to the active part (with a
/// little margin) and made mean-free.
Result<std::vector<double>> extractActivePCM(std::span<const uint8_t> bytes);

/// Windowed-sinc resampling, normalised by the weight sum.
std::vector<double> resampleSinc(const std::vector<double>& x, double sourceRate,
                                 double targetRate);

/// Resamples, low-passes and delta-encodes a signal at a DMC rate index;
/// fills RateIdx and Data only.
Result<DPCMSample> encodeActiveDPCM(const std::vector<double>& x, int rateIdx, double sourceRate);

/// Packs samples into banks numbered from firstBank, at most bankLimit of
/// them; identical data is stored once.
DPCMPack PackDPCM(const std::vector<DPCMSample>& samples, int firstBank, int bankLimit);

}  // namespace polycart::sfx

#endif  // POLYCART_SFX_DPCM_H_
