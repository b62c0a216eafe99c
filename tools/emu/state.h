// The layout of the Nestopia core's save state, as retro_serialize returns
// it: nested chunks of a four-byte id (three letters and a zero) and a
// little-endian 32-bit length, under one root chunk "NST\x1A". Memory
// blocks are leaf chunks whose first byte is 0 (stored uncompressed) and
// whose remaining bytes are the memory's contents.
#ifndef POLYCART_TOOLS_EMU_STATE_H_
#define POLYCART_TOOLS_EMU_STATE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "result/result.h"

namespace polycart::emu {

/// Paths of the memory blocks, ids separated by "/", below the root chunk.
inline constexpr const char* kCpuRam = "CPU/RAM";      ///< 2 KB console RAM
inline constexpr const char* kPrgRam = "IMG/MPR/WRM";  ///< 32 KB cartridge RAM, page p at 8192 × p
inline constexpr const char* kChrRam = "IMG/MPR/VRM";  ///< 8 KB pattern memory
inline constexpr const char* kExRam = "IMG/MPR/MM5/RAM";  ///< the MMC5's 1 KB ExRAM
inline constexpr const char* kNametables = "PPU/NMT";     ///< 2 KB nametable RAM
inline constexpr const char* kPalette = "PPU/PAL";        ///< 32 bytes of palette RAM
inline constexpr const char* kOam = "PPU/OAM";            ///< 256 bytes of sprite memory

/// Where a chunk's payload lies in the state.
struct Chunk {
  size_t offset = 0;
  size_t size = 0;
};

/// Finds the chunk at path (for example "IMG/MPR/WRM"). Fails with
/// "save state has no chunk %s" or "save state is malformed at %zu".
Result<Chunk> FindChunk(std::span<const uint8_t> state, const std::string& path);

/// The contents of the memory block at path, writable in place (patch it and
/// hand the state back to Emulator::LoadState). Fails as FindChunk, or with
/// "save state chunk %s is compressed" when it is not stored plainly.
Result<std::span<uint8_t>> Block(Bytes& state, const std::string& path);

/// A read-only copy of the memory block at path.
Result<Bytes> ReadBlock(const Bytes& state, const std::string& path);

}  // namespace polycart::emu

#endif  // POLYCART_TOOLS_EMU_STATE_H_
