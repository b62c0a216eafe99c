// The rows of the patch table, as written in the source.
#ifndef POLYCART_SFX_PATCH_TABLE_H_
#define POLYCART_SFX_PATCH_TABLE_H_

#include <cstdint>
#include <span>

namespace polycart::sfx {

/// One row: resource number, the length the script was made for, mode and
/// the script as hexadecimal text.
struct PatchRow {
  int res;
  int expected;
  uint8_t mode;
  const char* hex;
};

/// Every row of the table, by ascending resource number.
std::span<const PatchRow> PatchRows();

}  // namespace polycart::sfx

#endif  // POLYCART_SFX_PATCH_TABLE_H_
