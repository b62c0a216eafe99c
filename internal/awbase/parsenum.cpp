// ParseNum: integers by the loose rules of configuration files. Texts are
// parsed like a base-0 strconv.ParseInt (base prefixes, a leading 0 for
// octal, underscores between digits), and its errors read the same way.
#include <cmath>
#include <string_view>

#include "awbase/awbase.h"
#include "result/text.h"

namespace polycart::awbase {

namespace {

Error numError(std::string_view s, const char* what) {
  return Errorf("strconv.ParseInt: parsing %s: %s", Quote(s).c_str(), what);
}

// Setting bit 0x20 folds letters only; '_' becomes 0x7F, for example. The result is therefore
// compared only with letters or letter ranges.
char lower(char c) { return static_cast<char>(c | 0x20); }

// Underscores must separate digits (a base prefix counts as a digit).
bool underscoreOK(std::string_view s) {
  // saw holds the class of the previous character: '^' at the start, '0' for a digit or base
  // prefix, '_' for an underscore, '!' for anything else.
  char saw = '^';
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); i++) {
    char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      // "0x_1" passes because the prefix set saw to '0'; "_1" and "1__0" fail here, and "1_" fails
      // at the final return.
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

enum class Fail { None, Syntax, Range };

// The magnitude of s (no sign) in base 10, or in the base its prefix gives
// when base is 0.
Fail parseUint(std::string_view s, int base, uint64_t* out) {
  if (s.empty()) return Fail::Syntax;
  const bool base0 = base == 0;
  const std::string_view s0 = s;
  if (base0) {
    base = 10;
    if (s[0] == '0') {
      // The size test demands a character after the prefix. A bare "0x" falls through to octal,
      // where 'x' is refused as a digit; a lone "0" leaves nothing to loop over and gives 0.
      if (s.size() >= 3 && lower(s[1]) == 'b') {
        base = 2, s.remove_prefix(2);
      } else if (s.size() >= 3 && lower(s[1]) == 'o') {
        base = 8, s.remove_prefix(2);
      } else if (s.size() >= 3 && lower(s[1]) == 'x') {
        base = 16, s.remove_prefix(2);
      } else {
        base = 8, s.remove_prefix(1);
      }
    }
  }
  // Smallest n whose product with base no longer fits 64 bits. In base 10 it is
  // 1844674407370955162; one less times ten still fits, and the wrap test after the addition
  // catches a last digit that is too big.
  const uint64_t cutoff = UINT64_MAX / uint64_t(base) + 1;
  bool underscores = false;
  uint64_t n = 0;
  for (char c : s) {
    int d;
    if (c == '_' && base0) {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      d = lower(c) - 'a' + 10;
    } else {
      return Fail::Syntax;
    }
    if (d >= base) return Fail::Syntax;
    if (n >= cutoff) return Fail::Range;
    n *= uint64_t(base);
    uint64_t n1 = n + uint64_t(d);
    if (n1 < n) return Fail::Range;
    n = n1;
  }
  // Checked on s0, since s has lost its prefix by now. Overflow returns earlier, so it is reported
  // ahead of a misplaced underscore.
  if (underscores && !underscoreOK(s0)) return Fail::Syntax;
  *out = n;
  return Fail::None;
}

Result<int64_t> parseInt(std::string_view s, int base) {
  const std::string_view s0 = s;
  if (s.empty()) return numError(s0, "invalid syntax");
  bool neg = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  uint64_t un = 0;
  Fail f = parseUint(s, base, &un);
  if (f == Fail::Syntax) return numError(s0, "invalid syntax");
  const uint64_t cutoff = uint64_t(1) << 63;
  if (f == Fail::Range || (!neg && un >= cutoff) || (neg && un > cutoff)) {
    return numError(s0, "value out of range");
  }
  // A magnitude of 2^63 has no positive int64_t to negate, so INT64_MIN is returned directly.
  if (neg) return un == cutoff ? INT64_MIN : -static_cast<int64_t>(un);
  return static_cast<int64_t>(un);
}

std::string_view trimSpace(std::string_view s) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

Result<int64_t> ParseNum(const Value& v) {
  // Strings use base 0, so " 0x10 " gives 16 and "010" gives 8. JSON numbers use base 10, where
  // "1.5", "1e3" and underscores are syntax errors.
  if (const auto* s = std::get_if<std::string>(&v.V)) return parseInt(trimSpace(*s), 0);
  if (const auto* n = std::get_if<JsonNumber>(&v.V)) return parseInt(n->Text, 10);
  if (const int* i = std::get_if<int>(&v.V)) return int64_t(*i);
  if (const int64_t* i = std::get_if<int64_t>(&v.V)) return *i;
  if (const double* d = std::get_if<double>(&v.V)) {
    // Truncation is only defined inside the 64-bit range.
    if (std::isnan(*d) || *d >= 9223372036854775808.0 || *d < -9223372036854775808.0) {
      return numError(ValueText(v), "value out of range");
    }
    return static_cast<int64_t>(std::trunc(*d));
  }
  return Error("not a number: " + ValueText(v));
}

}  // namespace polycart::awbase
