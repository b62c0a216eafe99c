// File names taken from archives and disk images: case mapping and the check
// that keeps them inside the folder they are written to.
#ifndef POLYCART_FETCH_NAMES_H_
#define POLYCART_FETCH_NAMES_H_

#include <string>
#include <string_view>

namespace polycart::fetch {

/// True when name is one plain file name that cannot leave its folder:
/// not empty, not "." or "..", and free of "/", "\" and NUL.
bool IsPlainName(std::string_view name);

/// Lower / upper case of a UTF-8 name, for ASCII and the Latin-1 letters
/// (the characters a disk image's names can hold); other text is unchanged.
std::string LowerName(std::string_view name);
std::string UpperName(std::string_view name);

}  // namespace polycart::fetch

#endif  // POLYCART_FETCH_NAMES_H_
