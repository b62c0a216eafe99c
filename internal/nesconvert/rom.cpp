/*
 * Hands out 8 KB banks for data and lays the finished cartridge file out. Place cuts a block into
 * banks and records them in Rom by number. AssembleImage then adds the palette, directory and
 * runtime banks, picks the ROM size and writes header and banks in ascending order. All data must
 * be placed before assembly, because nextBank decides how large the file becomes.
 */
#include "nesconvert/rom.h"

#include <algorithm>

#include "result/text.h"

namespace polycart::nesconvert {

int Rom::Place(const std::string& key, std::span<const uint8_t> bytes) {
  if (auto it = placed.find(key); it != placed.end()) return it->second;
  int first = nextBank;
  size_t off = 0;
  // The test comes last so that an empty block still gets one bank. A block of 8193 bytes takes
  // two: 8192 bytes in the first, then 1 byte followed by 8191 of 0xFF.
  do {
    size_t n = std::min<size_t>(kBankSize, bytes.size() - off);
    Bytes bank(kBankSize, 0xFF);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(off), n, bank.begin());
    banks[nextBank++] = std::move(bank);
    off += n;
  } while (off < bytes.size());
  placed[key] = first;
  return first;
}

Result<Bytes> NesHeader(int n) {
  if (n / 2 > 255) return Error("needs exponent-multiplier notation for >255 PRG banks");
  Bytes h = {0x4E, 0x45, 0x53, 0x1A, 0,    0x00, 0x50, 0x08,
             0x00, 0x00, 0x09, 0x07, 0x00, 0x00, 0x00, 0x00};
  // Byte 4 counts 16 KB units, hence the halving: 32 banks of 8 KB give 16.
  h[4] = static_cast<uint8_t>(n / 2);
  return h;
}

namespace {

Status checkRuntimeBank(const char* name, std::span<const uint8_t> bank) {
  // Every later bank's file offset assumes 8 KB banks: a bank of another
  // size would shift them all and give a ROM that cannot start.
  if (bank.size() != kBankSize) {
    return Errorf("runtime bank %s is %zu bytes, expected %d", name, bank.size(), kBankSize);
  }
  return Ok();
}

Status checkRuntime(const RuntimeImage& rt) {
  POLYCART_RETURN_IF_ERROR(checkRuntimeBank("util.bin", rt.Util));
  POLYCART_RETURN_IF_ERROR(checkRuntimeBank("fixed.bin", rt.Fixed));
  for (int i = 0; i < 4; i++) {
    std::string name = Sprintf("upload%d.bin", i);
    POLYCART_RETURN_IF_ERROR(checkRuntimeBank(name.c_str(), rt.Upload[i]));
  }
  return Ok();
}

Bytes copyOf(std::span<const uint8_t> s) { return Bytes(s.begin(), s.end()); }

}  // namespace

Result<Image> AssembleImage(Rom& rom, std::span<const uint8_t> directory,
                            const std::vector<palBank>& palBanks, const RuntimeImage& runtime) {
  // All checks run before the first write to rom.banks, so a failed assembly leaves the image as
  // it was.
  POLYCART_RETURN_IF_ERROR(checkRuntime(runtime));
  // The extra one is the fixed bank. With nextBank 31 the total stays 32; with 32 it needs 33
  // banks and doubles to 64.
  int used = std::max(rom.nextBank, kFirstDataBank) + 1;
  int total = 32;
  while (total < used) total *= 2;
  if (total > kMaxBanks) {
    return Errorf("needs %d KB of PRG ROM; the MMC5 maps 1024 KB at most", used * 8);
  }
  auto header = NesHeader(total);
  if (!header.ok()) return header.error();

  for (const palBank& pb : palBanks) rom.banks[pb.num] = pb.buf;
  rom.banks[kDirBank] = copyOf(directory);
  rom.banks[kUtilBank] = copyOf(runtime.Util);
  for (int i = 0; i < 4; i++) rom.banks[kUploadBank + i] = copyOf(runtime.Upload[i]);
  // Since used is at most total, nextBank is at most total - 1, and the fixed bank can't land on a
  // number handed out before.
  rom.banks[total - 1] = copyOf(runtime.Fixed);

  Image img;
  img.used = used;
  img.total = total;
  img.file = std::move(*header);
  img.file.reserve(kHeaderSize + static_cast<size_t>(total) * kBankSize);
  for (int b = 0; b < total; b++) {
    auto it = rom.banks.find(b);
    if (it == rom.banks.end()) {
      img.file.insert(img.file.end(), kBankSize, 0xFF);
      continue;
    }
    // A bank shorter than 8 KB (the directory passed in by a caller) is
    // padded, a longer one cut, so that every bank keeps its file offset.
    const Bytes& bank = it->second;
    size_t n = std::min<size_t>(bank.size(), kBankSize);
    img.file.insert(img.file.end(), bank.begin(), bank.begin() + static_cast<std::ptrdiff_t>(n));
    img.file.insert(img.file.end(), kBankSize - n, 0xFF);
  }
  return img;
}

}  // namespace polycart::nesconvert
