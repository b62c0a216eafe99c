// Text helpers shared by every package: printf-style formatting and quoting.
#ifndef POLYCART_RESULT_TEXT_H_
#define POLYCART_RESULT_TEXT_H_

#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>

namespace polycart {

/// printf-style formatting into a std::string.
std::string Sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Vsprintf(const char* format, va_list args);

/// The text in double quotes with backslash escapes (the "%q" form):
/// \" and \\ for quote and backslash, \a \b \f \n \r \t \v, \xNN for other
/// control bytes and invalid UTF-8, \uNNNN / \UNNNNNNNN for non-printable
/// code points; printable UTF-8 stays as it is.
std::string Quote(std::string_view s);

/// Decodes the UTF-8 sequence at s[i] (i < s.size()) into *cp and returns
/// its length, or 0 when the bytes there are not valid UTF-8 (truncated,
/// overlong forms, surrogates and values above U+10FFFF included).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t* cp);

/// The line logger handed to long-running operations: one call per line,
/// the line without its trailing line feed. Format with Sprintf.
using Logf = std::function<void(const std::string& line)>;

}  // namespace polycart

#endif  // POLYCART_RESULT_TEXT_H_
