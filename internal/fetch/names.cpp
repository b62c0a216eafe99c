#include "fetch/names.h"

namespace polycart::fetch {

namespace {

// Latin-1 letters U+00C0-U+00DE (upper) and U+00E0-U+00FE (lower), minus the
// multiplication and division signs, are C3 80-9E / C3 A0-BE in UTF-8.
std::string mapCase(std::string_view name, bool upper) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); i++) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (upper && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
    if (c != 0xC3 || i + 1 >= out.size()) continue;
    unsigned char d = static_cast<unsigned char>(out[i + 1]);
    if (upper && d >= 0xA0 && d <= 0xBE && d != 0xB7) out[i + 1] = static_cast<char>(d - 32);
    if (!upper && d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 32);
    i++;
  }
  return out;
}

}  // namespace

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string LowerName(std::string_view name) { return mapCase(name, false); }

std::string UpperName(std::string_view name) { return mapCase(name, true); }

}  // namespace polycart::fetch
