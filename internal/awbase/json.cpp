// Loose JSON values: a reader that keeps numbers as written and object
// members in document order, and the value helpers built on it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>

#include "awbase/awbase.h"
#include "result/text.h"

namespace polycart::awbase {

namespace {

// Deeper values are refused: decoded values are freed recursively.
constexpr size_t kMaxDepth = 512;

// Builds a Value from nlohmann's SAX events. Objects keep the last of
// duplicate keys, as a map decode does.
class Builder {
 public:
  using json = nlohmann::json;
  // kept: number literals to take as written, by their position among the
  // input's number literals (see decode).
  Builder(size_t base, std::map<size_t, std::string> kept) : base_(base), kept_(std::move(kept)) {}

  bool null() { return add(Value()); }
  bool boolean(bool b) { return add(Value(b)); }
  bool number_integer(json::number_integer_t v) { return number(std::to_string(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return number(std::to_string(v)); }
  bool number_float(json::number_float_t, const std::string& s) { return number(s); }
  bool string(std::string& s) { return add(Value(std::move(s))); }
  bool binary(json::binary_t&) { return add(Value()); }
  bool start_object(size_t) { return open(Value(ObjectMap{})); }
  bool key(std::string& k) {
    stack_.back().key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(size_t) { return open(Value(Array{})); }
  bool end_array() { return close(); }
  bool parse_error(size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    // nlohmann's text reads "[json.exception.parse_error.101] parse error at
    // line 1, column 4: syntax error ..."; keep what follows the location and
    // give the offset in the whole input instead.
    std::string what = ex.what();
    size_t colon = what.find(": ");
    std::string detail = colon == std::string::npos ? what : what.substr(colon + 2);
    size_t at = position > 0 ? position - 1 : 0;
    err_ = Errorf("invalid JSON at offset %zu: %s", base_ + at, detail.c_str());
    return false;
  }

  Result<Value> result() {
    if (err_) return *err_;
    return std::move(root_);
  }

 private:
  struct Frame {
    Value v;
    std::string key;
  };

  bool number(std::string text) {
    auto it = kept_.find(numbers_++);
    return add(JsonNumber{it == kept_.end() ? std::move(text) : it->second});
  }
  bool add(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Frame& f = stack_.back();
    if (auto* a = std::get_if<Array>(&f.v.V)) {
      a->push_back(std::move(v));
    } else {
      std::get<ObjectMap>(f.v.V)[f.key] = std::move(v);
    }
    return true;
  }
  bool open(Value v) {
    if (stack_.size() >= kMaxDepth) {
      err_ = Errorf("invalid JSON: nesting deeper than %zu levels", kMaxDepth);
      return false;
    }
    stack_.push_back(Frame{std::move(v), {}});
    return true;
  }
  bool close() {
    Value v = std::move(stack_.back().v);
    stack_.pop_back();
    return add(std::move(v));
  }

  size_t base_;
  std::map<size_t, std::string> kept_;
  size_t numbers_ = 0;
  std::vector<Frame> stack_;
  Value root_;
  std::optional<Error> err_;
};

bool isSpace(uint8_t c);
size_t stringEnd(std::span<const uint8_t> in, size_t p);

// Number literals too large for a 64-bit float (1e400, a 400-digit
// integer): the JSON library refuses them, but a number is kept as its text
// here and only its reader decides whether it fits. Returns them by their
// position among the number literals of [begin, end), with where each
// starts and its length.
struct bigNumber {
  size_t at, len;
  std::string text;
};
std::map<size_t, bigNumber> bigNumbers(std::span<const uint8_t> in, size_t begin, size_t end) {
  std::map<size_t, bigNumber> out;
  size_t count = 0;
  for (size_t p = begin; p < end;) {
    uint8_t c = in[p];
    if (c == '"') {
      p = std::min(stringEnd(in.subspan(0, end), p), end);
      continue;
    }
    if (c != '-' && !(c >= '0' && c <= '9')) {
      p++;
      continue;
    }
    size_t q = p;
    while (q < end && ((in[q] >= '0' && in[q] <= '9') || in[q] == '-' || in[q] == '+' ||
                       in[q] == '.' || in[q] == 'e' || in[q] == 'E'))
      q++;
    std::string text(in.begin() + static_cast<std::ptrdiff_t>(p),
                     in.begin() + static_cast<std::ptrdiff_t>(q));
    char* stop = nullptr;
    double d = std::strtod(text.c_str(), &stop);
    if (stop == text.c_str() + text.size() && std::isinf(d)) out[count] = {p, q - p, text};
    count++;
    p = q;
  }
  return out;
}

// Decodes bytes [begin, end) of in; strict: nothing but white space may
// follow the value.
Result<Value> decode(std::span<const uint8_t> in, size_t begin, size_t end, bool strict) {
  auto big = bigNumbers(in, begin, end);
  std::map<size_t, std::string> kept;
  Bytes copy;
  if (!big.empty()) {
    // The library reads a 0 padded with blanks in their place (offsets stay
    // as they are), and the builder puts the text back.
    copy.assign(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(end));
    for (auto& [index, n] : big) {
      copy[n.at] = '0';
      std::fill_n(copy.begin() + static_cast<std::ptrdiff_t>(n.at + 1), n.len - 1, ' ');
      kept[index] = std::move(n.text);
    }
    in = copy;
  }
  Builder b(begin, std::move(kept));
  auto first = in.begin() + static_cast<std::ptrdiff_t>(begin);
  auto last = in.begin() + static_cast<std::ptrdiff_t>(end);
  nlohmann::json::sax_parse(first, last, &b, nlohmann::json::input_format_t::json, strict);
  return b.result();
}

bool isSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool startsValue(uint8_t c) {
  return c == '{' || c == '[' || c == '"' || c == '-' || (c >= '0' && c <= '9') || c == 't' ||
         c == 'f' || c == 'n';
}

// Where a scalar ends: at white space or the next structural character.
bool endsScalar(uint8_t c) {
  return isSpace(c) || c == ',' || c == ':' || c == '}' || c == ']' || c == '"' || c == '{' ||
         c == '[';
}

std::string charText(uint8_t c) {
  if (c == '\'') return "'\\''";
  if (c >= 0x20 && c < 0x7F) return std::string("'") + char(c) + "'";
  return Sprintf("'\\x%02x'", c);
}

Error syntaxError(uint8_t c, const char* context, size_t pos) {
  return Errorf("invalid JSON at offset %zu: invalid character %s %s", pos, charText(c).c_str(),
                context);
}

Error endOfInput() { return Error("unexpected end of JSON input"); }

// Just past the closing quote of the string that starts at p (or the end).
size_t stringEnd(std::span<const uint8_t> in, size_t p) {
  for (p++; p < in.size(); p++) {
    if (in[p] == '\\') {
      p++;
    } else if (in[p] == '"') {
      return p + 1;
    }
  }
  return in.size();
}

// Just past the value that starts at p, found without validating it (the
// decoder does that); at least one byte.
size_t valueEnd(std::span<const uint8_t> in, size_t p) {
  uint8_t c = in[p];
  if (c == '"') return stringEnd(in, p);
  if (c == '{' || c == '[') {
    size_t depth = 0;
    while (p < in.size()) {
      c = in[p];
      if (c == '"') {
        p = stringEnd(in, p);
        continue;
      }
      if (c == '{' || c == '[') {
        depth++;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return p + 1;
      }
      p++;
    }
    return in.size();
  }
  size_t q = p + 1;
  while (q < in.size() && !endsScalar(in[q])) q++;
  return q;
}

const char* kindName(const Value& v) {
  switch (v.V.index()) {
    case 0:
      return "null";
    case 1:
      return "boolean";
    case 6:
      return "string";
    case 7:
      return "array";
    case 8:
      return "object";
    default:
      return "number";
  }
}

std::string floatText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// The text as a 64-bit float; false when it is no number or out of range
// (a result that underflows to zero counts as parsed).
bool parseFloat(const std::string& s, double* out) {
  if (s.empty() || isSpace(uint8_t(s[0]))) return false;
  errno = 0;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return false;
  if (errno == ERANGE && std::isinf(d)) return false;
  *out = d;
  return true;
}

}  // namespace

Result<bool> MemberReader::Begin() {
  while (pos_ < in_.size() && isSpace(in_[pos_])) pos_++;
  if (pos_ >= in_.size()) return endOfInput();
  uint8_t c = in_[pos_];
  if (c == '{') {
    pos_++;
    return true;
  }
  if (startsValue(c)) return false;
  return syntaxError(c, "looking for beginning of value", pos_);
}

Result<std::optional<Member>> MemberReader::Next(const char* keyMessage) {
  auto skip = [&] {
    while (pos_ < in_.size() && isSpace(in_[pos_])) pos_++;
  };
  skip();
  if (pos_ >= in_.size() || in_[pos_] == '}' || in_[pos_] == ']') return std::optional<Member>();
  if (!first_) {
    if (in_[pos_] != ',') {
      return syntaxError(in_[pos_], "after object key:value pair", pos_);
    }
    pos_++;
    skip();
    if (pos_ >= in_.size()) return endOfInput();
  }
  uint8_t c = in_[pos_];
  if (c != '"') {
    if (startsValue(c)) return Error(keyMessage);
    return syntaxError(c, "looking for beginning of object key string", pos_);
  }
  size_t keyEnd = stringEnd(in_, pos_);
  auto key = decode(in_, pos_, keyEnd, true);
  if (!key.ok()) return key.error();
  pos_ = keyEnd;
  skip();
  if (pos_ >= in_.size()) return endOfInput();
  if (in_[pos_] != ':') return syntaxError(in_[pos_], "after object key", pos_);
  pos_++;
  skip();
  if (pos_ >= in_.size()) return endOfInput();
  size_t begin = pos_, end = valueEnd(in_, pos_);
  auto value = decode(in_, begin, end, true);
  if (!value.ok()) return value.error();
  pos_ = end;
  first_ = false;
  Member m;
  m.K = std::get<std::string>(key->V);
  m.V = std::move(*value);
  m.Raw = in_.subspan(begin, end - begin);
  return std::optional<Member>(std::move(m));
}

Result<ObjectMap> Object(const Value& v) {
  if (v.IsNull()) return ObjectMap{};
  if (const auto* m = std::get_if<ObjectMap>(&v.V)) return *m;
  return Errorf("expected a JSON object, got %s", kindName(v));
}

Result<ObjectMap> Object(std::span<const uint8_t> bytes) {
  auto v = decode(bytes, 0, bytes.size(), false);
  if (!v.ok()) return v.error();
  return Object(*v);
}

Result<std::vector<KV>> OrderedObject(std::span<const uint8_t> bytes) {
  MemberReader r(bytes);
  auto open = r.Begin();
  if (!open.ok()) return open.error();
  if (!*open) return Error("expected a JSON object");
  std::vector<KV> out;
  for (;;) {
    auto m = r.Next("object key is not a string");
    if (!m.ok()) return m.error();
    if (!m->has_value()) return out;
    out.push_back(KV{std::move((*m)->K), std::move((*m)->V)});
  }
}

Result<std::vector<KV>> OrderedObject(const Value& v) {
  const auto* m = std::get_if<ObjectMap>(&v.V);
  if (m == nullptr) return Error("expected a JSON object");
  std::vector<KV> out;
  for (const auto& [k, val] : *m) out.push_back(KV{k, val});
  return out;
}

std::string EncodeJSON(const Value& v) {
  struct Visitor {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int i) const { return std::to_string(i); }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const {
      return std::isfinite(d) ? floatText(d) : std::string("null");
    }
    std::string operator()(const JsonNumber& n) const { return n.Text; }
    std::string operator()(const std::string& s) const {
      return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    std::string operator()(const Array& a) const {
      std::string out = "[";
      for (size_t i = 0; i < a.size(); i++) out += (i ? "," : "") + EncodeJSON(a[i]);
      return out + "]";
    }
    std::string operator()(const ObjectMap& m) const {
      std::string out = "{";
      bool first = true;
      for (const auto& [k, val] : m) {
        out += (first ? "" : ",") + (*this)(k) + ":" + EncodeJSON(val);
        first = false;
      }
      return out + "}";
    }
  };
  return std::visit(Visitor{}, v.V);
}

std::pair<double, bool> Num(const Value& v) {
  if (const int* i = std::get_if<int>(&v.V)) return {double(*i), true};
  if (const double* d = std::get_if<double>(&v.V)) return {*d, true};
  if (const auto* n = std::get_if<JsonNumber>(&v.V)) {
    double d = 0;
    if (parseFloat(n->Text, &d)) return {d, true};
  }
  return {0, false};
}

std::string ValueText(const Value& v) {
  if (const bool* b = std::get_if<bool>(&v.V)) return *b ? "true" : "false";
  if (const auto* s = std::get_if<std::string>(&v.V)) return *s;
  if (const double* d = std::get_if<double>(&v.V)) return floatText(*d);
  return EncodeJSON(v);
}

bool Truthy(const Value& v, bool fallback) {
  struct Visitor {
    bool fallback;
    bool operator()(std::monostate) const { return fallback; }
    bool operator()(bool b) const { return b; }
    bool operator()(int i) const { return i != 0; }
    bool operator()(int64_t i) const { return i != 0; }
    bool operator()(double d) const { return d != 0; }
    bool operator()(const JsonNumber& n) const {
      double d = 0;
      return parseFloat(n.Text, &d) && d != 0;
    }
    bool operator()(const std::string& s) const { return !s.empty(); }
    bool operator()(const Array& a) const { return !a.empty(); }
    bool operator()(const ObjectMap& m) const { return !m.empty(); }
  };
  return std::visit(Visitor{fallback}, v.V);
}

}  // namespace polycart::awbase
