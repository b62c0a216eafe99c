/*
 * Fills the directory bank in two ways: tables and colour blocks are copied at a moving fill
 * position, while part records go to fixed offsets below the table area. Both copying methods
 * check the end first, so a refused block changes neither bank nor position.
 */
#include "nesconvert/directory.h"

#include <algorithm>

namespace polycart::nesconvert {

Result<int> Directory::Append(std::span<const uint8_t> table) {
  if (static_cast<size_t>(fill_) + table.size() > static_cast<size_t>(kBankSize)) {
    return Error("directory bank is full (too many strings?)");
  }
  int addr = Here();
  std::copy(table.begin(), table.end(), bank_.begin() + fill_);
  fill_ += static_cast<int>(table.size());
  return addr;
}

int Directory::TryColourBlock(std::span<const uint8_t> block) {
  if (static_cast<size_t>(fill_) + block.size() > static_cast<size_t>(dir::kColourBlockLimit)) {
    // Zero can stand for refusal because window addresses start at 0xA000.
    return 0;
  }
  int addr = Here();
  std::copy(block.begin(), block.end(), bank_.begin() + fill_);
  fill_ += static_cast<int>(block.size());
  return addr;
}

void Directory::SetPartRecord(int i, const PartRecord& r) {
  // Part index 1 lands at 16 + 8 * 1 = 24.
  int off = dir::kPartRecords + dir::kPartRecordSize * i;
  Put8(off + partrec::kCodeBank, r.CodeBank);
  Put8(off + partrec::kPolyBank, r.PolyBank);
  Put8(off + partrec::kPoly2Bank, r.Poly2Bank);
  Put8(off + partrec::kColourBank, r.PalBank);
  Put16(off + partrec::kColourAddr, r.ColAddr);
  Put16(off + partrec::kBitmapList, r.BmpAddr);
}

}  // namespace polycart::nesconvert
