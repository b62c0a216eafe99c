// Amiga floppy disk images (ADF): reading every file of the Old and Fast File
// System, and finding the images of the Steam edition.
#ifndef POLYCART_FETCH_ADF_H_
#define POLYCART_FETCH_ADF_H_

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "result/result.h"

namespace polycart::fetch {

/// Files by lower-cased path; a file in a directory is "dir/name".
using FileMap = std::map<std::string, Bytes>;

/// Every file of the image file at path.
Result<FileMap> ExtractADF(const std::string& path);

/// Every file of an image held in memory; path is used in messages only.
/// Names holding "/", "\" or NUL, or equal to "." or "..", are refused, and
/// a block linked twice (a loop) stops the walk with an error.
Result<FileMap> ReadADF(std::span<const uint8_t> image, const std::string& path);

/// The sorted paths of the .adf images in dir, or else in dir/Bonus/rom Amiga.
Result<std::vector<std::string>> FindADFs(const std::string& dir);

}  // namespace polycart::fetch

#endif  // POLYCART_FETCH_ADF_H_
