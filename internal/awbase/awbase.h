// Game data access: the resource directory, bank files, the bytecode scan and
// the small value helpers that every subsystem shares.
#ifndef POLYCART_AWBASE_AWBASE_H_
#define POLYCART_AWBASE_AWBASE_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "result/result.h"

namespace polycart::awbase {

// ---------------------------------------------------------------------------
// Resource directory and banks (memlist.cpp)

/// The resource types (MEMLIST.BIN byte 1) that code acts on.
inline constexpr int kTypeSound = 0;    ///< a sampled sound
inline constexpr int kTypeMusic = 1;    ///< a music module
inline constexpr int kTypeBitmap = 2;   ///< a full-screen bitmap
inline constexpr int kTypePalette = 3;  ///< a part's palettes

/// Game parts are numbered from kPartBase: part p is stored as p -
/// kPartBase (0 to 15), and an opLoad number above kPartBase names a part
/// rather than a resource.
inline constexpr int kPartBase = 16000;

/// One MEMLIST.BIN record.
struct Entry {
  int Num = 0;    ///< position in the file, from 0: the resource number
  int State = 0;  ///< byte 0
  int Type = 0;   ///< byte 1: kTypeSound, kTypeMusic, kTypeBitmap, others carried
  int Rank = 0;   ///< byte 6
  int Bank = 0;   ///< byte 7; 0 means no bank
  uint32_t Offset = 0;
  uint32_t Packed = 0;
  uint32_t Size = 0;
};

/// The resources of one game part.
struct PartRes {
  int PID = 0;    ///< part number
  int Pal = 0;    ///< palette resource
  int Code = 0;   ///< bytecode resource
  int Poly = 0;   ///< polygon shape resource
  int Poly2 = 0;  ///< second (shared) shape resource; 0 when none
  bool operator==(const PartRes&) const = default;
};

/// A variable preset at start: variable number K (0-255) gets value V.
struct IVar {
  int K = 0;
  int V = 0;
  bool operator==(const IVar&) const = default;
};

/// Resource bytes as Load returns them: shared with the cache, read-only.
using ResBytes = std::shared_ptr<const Bytes>;

/// Size limits of the game's files, checked before they are read. The real
/// MEMLIST.BIN holds a few hundred records (under 3 KB) and the largest
/// real bank is about 205 KB; no game file comes near these.
inline constexpr size_t kMaxMemlistBytes = 1 << 20;
inline constexpr size_t kMaxBankBytes = 16 << 20;

/// An opened data directory with its per-resource cache. The directory is
/// listed once, when it is opened, and each bank file is read at most once.
class Data {
 public:
  std::string Dir;
  std::vector<Entry> Entries;

  /// The resource, unpacked and checked against its stated size; cached
  /// (failures are not cached).
  Result<ResBytes> Load(int num);

  /// FindFile over the listing taken when the directory was opened.
  std::pair<std::string, bool> Find(const std::string& name) const;

 private:
  friend Result<std::unique_ptr<Data>> OpenData(const std::string& dir);

  std::vector<std::string> names_;
  std::map<int, ResBytes> cache_;
  std::map<int, std::shared_ptr<const Bytes>> banks_;
};

/// The first name in dir (sorted byte-wise) equal to name under simple case
/// folding, joined to dir; empty when there is none or dir cannot be listed.
std::pair<std::string, bool> FindFile(const std::string& dir, const std::string& name);

/// Parses memlist.bin (any letter case) of dir. A directory that cannot be
/// listed fails with the listing's error.
Result<std::vector<Entry>> ReadMemlist(const std::string& dir);

/// The game's files in dir (MEMLIST.BIN, the banks, DEMO3.JOY, any letter
/// case): what reading the directory may open. Empty when it cannot be
/// listed.
std::vector<std::string> GameFiles(const std::string& dir);

/// The game file of dir (as GameFiles names it) that path is the same file
/// as, or "" when it is none; lists dir only when path may be one.
std::string IsGameFile(const std::string& dir, const std::string& path);

/// Parses bytes of a MEMLIST.BIN file.
std::vector<Entry> ParseMemlist(std::span<const uint8_t> bytes);

/// The resource of entry e cut from the bytes of its bank file: the span
/// itself when stored plain, else unpacked and checked against e.Size.
/// Load does this after reading the bank file.
Result<Bytes> Extract(const Entry& e, std::span<const uint8_t> bank);

/// Opens a data directory: its entries and an empty cache.
Result<std::unique_ptr<Data>> OpenData(const std::string& dir);

// ---------------------------------------------------------------------------
// Bytecode scanner (scan.cpp)

enum Opcode : uint8_t {
  opSet = 0x00,
  opMov = 0x01,
  opAdd = 0x02,
  opAddConst = 0x03,
  opCall = 0x04,
  opRet = 0x05,
  opYield = 0x06,
  opJmp = 0x07,
  opSetVec = 0x08,
  opDbra = 0x09,
  opCondJmp = 0x0A,
  opSetPalette = 0x0B,
  opResetThreads = 0x0C,
  opSelectPage = 0x0D,
  opFillPage = 0x0E,
  opCopy = 0x0F,
  opDisplay = 0x10,
  opKill = 0x11,
  opDrawString = 0x12,
  opSub = 0x13,
  opAnd = 0x14,
  opOr = 0x15,
  opShl = 0x16,
  opShr = 0x17,
  opSound = 0x18,
  opLoad = 0x19,
  opMusic = 0x1A,
};

/// What a static walk of one part's bytecode found.
struct ScanOut {
  std::set<int> Resources;        ///< opLoad numbers at most kPartBase, 0 included
  std::set<int> Palettes;         ///< opSetPalette numbers (whole byte)
  int Sounds = 0;                 ///< opSound instructions reached
  std::set<int> SoundRes;         ///< non-zero opSound resources
  int Music = 0;                  ///< opMusic instructions reached
  std::set<int> Modules;          ///< non-zero opMusic resources
  std::set<int> Strings;          ///< opDrawString string numbers
  std::vector<int> Bad;           ///< offsets where decoding failed, in walk order
  std::set<int> Parts;            ///< opLoad numbers above kPartBase
  std::map<int, int> Fills;       ///< fill colour (low 4 bits) -> count
  std::vector<int> FillOrder;     ///< fill colours in first-met order
  std::map<int, int> TextColour;  ///< text colour (low 4 bits) -> count
  std::vector<int> TextOrder;     ///< text colours in first-met order
  int Reached = 0;                ///< distinct offsets decoding started at
};

/// Length of the instruction at pos; false when pos is outside the code,
/// the opcode is 0x1B-0x3F, or an opCondJmp's condition byte is missing.
std::pair<int, bool> InstrLen(std::span<const uint8_t> code, int pos);

/// Walks the bytecode statically from offset 0; never fails.
ScanOut ScanBytecode(std::span<const uint8_t> code);

// ---------------------------------------------------------------------------
// Value helpers (values.cpp)

/// A colour, each component on the scale 0..255.
struct RGB {
  double R = 0, G = 0, B = 0;
  bool operator==(const RGB&) const = default;
};

using Palette = std::array<RGB, 16>;
using Palettes = std::array<Palette, 32>;

/// The 32 palettes of 16 colours of a palette resource (missing words black).
Palettes ReadPalettes(std::span<const uint8_t> bytes);

/// Hue in degrees in [0, 360), or -1 for a colour without clear hue.
double Hue(double r, double g, double b);

/// Remainder with the sign of m (non-zero results).
double PMod(double x, double m);

/// Compensated sum, first to last.
double PySum(std::span<const double> xs);

// ---------------------------------------------------------------------------
// Loose JSON values (json.cpp)

/// A JSON number as written, not converted.
struct JsonNumber {
  std::string Text;
  bool operator==(const JsonNumber&) const = default;
};

struct Value;
using Array = std::vector<Value>;
using ObjectMap = std::map<std::string, Value>;

/// A decoded JSON value, or a plain number supplied by code. `int` is the
/// plain integer, `int64_t` a 64-bit integer of other origin.
struct Value {
  std::variant<std::monostate, bool, int, int64_t, double, JsonNumber, std::string, Array,
               ObjectMap>
      V;
  Value() = default;
  template <typename T, typename = std::enable_if_t<std::is_constructible_v<decltype(V), T> &&
                                                    !std::is_same_v<std::decay_t<T>, Value>>>
  Value(T v) : V(std::move(v)) {}  // NOLINT: implicit by design
  bool IsNull() const { return V.index() == 0; }
};

/// One member of a JSON object.
struct KV {
  std::string K;
  Value V;
};

/// One member of a JSON object as MemberReader yields it: the key, the
/// decoded value, and the value's own bytes (a view into the input).
struct Member {
  std::string K;
  Value V;
  std::span<const uint8_t> Raw;
};

/// Walks the members of a JSON object token by token, in document order,
/// the way a streaming reader does: only the tokens up to the member being
/// read are looked at, so an input that ends (or shows a closing bracket)
/// where a further member could start simply has no more members.
class MemberReader {
 public:
  explicit MemberReader(std::span<const uint8_t> bytes) : in_(bytes) {}

  /// Reads the first token: true when it opens an object, false when it
  /// starts another value; a token that starts no value (or no token at
  /// all) is the reader's error.
  Result<bool> Begin();

  /// The next member, or no member when the object has no more. A key that
  /// is not a text fails with keyMessage; syntax errors are the reader's.
  Result<std::optional<Member>> Next(const char* keyMessage);

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  bool first_ = true;
};

/// Decodes the first JSON value of the input as an object (null gives an
/// empty map). Text after the first value is not examined.
Result<ObjectMap> Object(std::span<const uint8_t> bytes);
Result<ObjectMap> Object(const Value& v);  ///< an already decoded value

/// The members of the first JSON object of the input in document order,
/// duplicate keys kept.
Result<std::vector<KV>> OrderedObject(std::span<const uint8_t> bytes);
Result<std::vector<KV>> OrderedObject(const Value& v);

/// Encodes a value back to JSON text (used where a reader wants a decoded
/// member as bytes again).
std::string EncodeJSON(const Value& v);

/// The value as a float: ints and floats, a JSON number's text; else not ok.
std::pair<double, bool> Num(const Value& v);

/// The value as an integer, by the loose rules (text with base prefixes and
/// underscores, JSON numbers in decimal, floats truncated).
Result<int64_t> ParseNum(const Value& v);

/// The default text form of a value, as the "not a number: " message uses.
std::string ValueText(const Value& v);

/// The truth of a value; fallback for no value.
bool Truthy(const Value& v, bool fallback);

// ---------------------------------------------------------------------------
// Built-in font and the usable NES colours (font.cpp)

/// A 4-row by 3-column character cell, true = ink.
using Glyph = std::array<std::array<bool, 3>, 4>;

/// The 3x4 font for the codes 32 to 95.
const std::map<uint8_t, Glyph>& Glyphs();

/// The 54 usable NES colour numbers, ascending.
const std::vector<int>& NesUsable();

}  // namespace polycart::awbase

#endif  // POLYCART_AWBASE_AWBASE_H_
