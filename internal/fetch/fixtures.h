// Test inputs built in memory: packed DOS executables, string tables,
// ByteKiller streams, Amiga disk images, zip archives and temporary folders.
// Only the tests include this header.
#ifndef POLYCART_FETCH_FIXTURES_H_
#define POLYCART_FETCH_FIXTURES_H_

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fetch/strings.h"
#include "result/file.h"
#include "result/result.h"
#include "testsupport/testsupport.h"

namespace polycart::fetch::testing {

inline void putLE16(Bytes* b, size_t pos, unsigned v) {
  (*b)[pos] = static_cast<uint8_t>(v);
  (*b)[pos + 1] = static_cast<uint8_t>(v >> 8);
}

inline void putBE32(Bytes* b, size_t pos, uint32_t v) {
  for (int i = 0; i < 4; i++) (*b)[pos + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

inline Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---------------------------------------------------------------------------
// LZEXE 0.91

/// Writes an LZEXE 0.91 stream: 16-bit bit words interleaved with bytes. A
/// new word's place is taken as soon as the previous word is full, which is
/// where the unpacker fetches it.
class LZWriter {
 public:
  LZWriter() : out_(2, 0) {}

  void bit(int b) {
    word_ |= static_cast<unsigned>(b & 1) << nbits_;
    if (++nbits_ == 16) {
      putLE16(&out_, wordPos_, word_);
      wordPos_ = out_.size();
      out_.resize(out_.size() + 2);
      word_ = 0;
      nbits_ = 0;
    }
  }
  void byte(unsigned v) { out_.push_back(static_cast<uint8_t>(v)); }

  void literal(uint8_t v) {
    bit(1);
    byte(v);
  }
  /// A match of length 2-5 at distance 1-256.
  void shortMatch(size_t length, size_t distance) {
    bit(0), bit(0), bit(static_cast<int>((length - 2) >> 1)),
        bit(static_cast<int>((length - 2) & 1));
    byte((0x100 - distance) & 0xFF);
  }
  /// A match of length 3-256 at distance 1-8192 (extended form beyond 9, or
  /// when forced).
  void longMatch(size_t length, size_t distance, bool extended = false) {
    unsigned v = static_cast<unsigned>(0x10000 - distance);
    bit(0), bit(1);
    byte(v & 0xFF);
    if (length <= 9 && !extended) {
      byte((((v >> 8) & 0x1F) << 3) | static_cast<unsigned>(length - 2));
    } else {
      byte(((v >> 8) & 0x1F) << 3);
      byte(static_cast<unsigned>(length - 1));
    }
  }
  /// The segment marker (extension byte 1) or the end marker (0).
  void marker(unsigned n) {
    bit(0), bit(1);
    byte(0), byte(0), byte(n);
  }
  Bytes finish() {
    putLE16(&out_, wordPos_, word_);
    return out_;
  }

 private:
  Bytes out_;
  size_t wordPos_ = 0;
  unsigned word_ = 0;
  int nbits_ = 0;
};

/// A greedy LZEXE 0.91 encoding of data, with a segment marker every
/// markerEvery outputs (0: none), ended by the end marker.
inline Bytes LZEncode(const Bytes& data, size_t markerEvery = 0) {
  LZWriter w;
  size_t steps = 0;
  for (size_t i = 0; i < data.size();) {
    if (markerEvery && ++steps % markerEvery == 0) w.marker(1);
    size_t bestLen = 0, bestDist = 0;
    for (size_t d = 1; d <= std::min<size_t>(i, 8192); d++) {
      size_t n = 0;
      while (n < 256 && i + n < data.size() && data[i + n] == data[i + n - d]) n++;
      if (n > bestLen) bestLen = n, bestDist = d;
    }
    if (bestLen >= 2 && bestLen <= 5 && bestDist <= 256) {
      w.shortMatch(bestLen, bestDist);
    } else if (bestLen >= 3) {
      w.longMatch(bestLen, bestDist);
    } else {
      w.literal(data[i]);
      bestLen = 1;
    }
    i += bestLen;
  }
  w.marker(0);
  return w.finish();
}

/// An MZ executable as LZEXE 0.91 writes it: a two-paragraph header, the
/// stream (padded to paragraphs), the loader header recording codeSegment and
/// the stream's size, and the "*FAB*" marker 247 bytes after it.
inline Bytes LZEXEFile(const Bytes& stream, unsigned codeSegment) {
  Bytes f(32, 0);
  f[0] = 'M', f[1] = 'Z';
  putLE16(&f, 8, 2);
  f.insert(f.end(), stream.begin(), stream.end());
  f.resize(32 + (stream.size() + 15) / 16 * 16, 0);
  size_t header = f.size();
  f.resize(header + 247, 0x90);
  putLE16(&f, header + 2, codeSegment);
  putLE16(&f, header + 8, static_cast<unsigned>((stream.size() + 15) / 16));
  for (char c : std::string("*FAB*")) f.push_back(static_cast<uint8_t>(c));
  f.resize(f.size() + 16, 0);
  return f;
}

// ---------------------------------------------------------------------------
// EXEPACK

/// An EXEPACK image of program, which must be a whole number of paragraphs.
/// The first `prefix` bytes stay unpacked in front of the stream; the next
/// `gap` bytes are not encoded at all (they unpack as zeros). maxRun limits
/// each command's count, so that several commands are made.
struct Exepacked {
  Bytes Image;
  int CodeSegment = 0;
};

inline Exepacked ExepackEncode(const Bytes& program, size_t prefix, size_t gap = 0,
                               bool rbAt14 = false, size_t maxRun = 40) {
  struct cmd {
    bool fill;
    size_t from, count;
  };
  std::vector<cmd> cmds;  // in the unpacker's order: from the top down
  for (size_t i = program.size(); i > prefix + gap;) {
    size_t run = 1;
    while (run < maxRun && i - run > prefix + gap && program[i - run - 1] == program[i - 1]) run++;
    if (run >= 4) {
      cmds.push_back({true, i - run, run});
      i -= run;
      continue;
    }
    // A copy runs down to where a run of four equal bytes ends.
    const size_t low = prefix + gap;
    size_t n = 0;
    while (n < maxRun && i - n > low) {
      size_t k = i - ++n;
      if (k >= low + 4 && program[k - 1] == program[k - 2] && program[k - 1] == program[k - 3] &&
          program[k - 1] == program[k - 4]) {
        break;
      }
    }
    cmds.push_back({false, i - n, n});
    i -= n;
  }
  Exepacked r;
  r.Image.assign(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(prefix));
  for (size_t c = cmds.size(); c-- > 0;) {
    const cmd& m = cmds[c];
    uint8_t code = static_cast<uint8_t>((m.fill ? 0xB0 : 0xB2) | (c + 1 == cmds.size() ? 1 : 0));
    if (m.fill) {
      r.Image.push_back(program[m.from]);
    } else {
      r.Image.insert(r.Image.end(), program.begin() + static_cast<std::ptrdiff_t>(m.from),
                     program.begin() + static_cast<std::ptrdiff_t>(m.from + m.count));
    }
    r.Image.push_back(static_cast<uint8_t>(m.count));
    r.Image.push_back(static_cast<uint8_t>(m.count >> 8));
    r.Image.push_back(code);
  }
  r.Image.resize((r.Image.size() + 15) / 16 * 16, 0xFF);
  size_t header = r.Image.size();
  r.CodeSegment = static_cast<int>(header / 16);
  r.Image.resize(header + 18 + 32, 0xCC);
  putLE16(&r.Image, header + 12, static_cast<unsigned>(program.size() / 16));
  size_t rb = header + (rbAt14 ? 14 : 16);
  if (!rbAt14) putLE16(&r.Image, header + 14, 1);
  r.Image[rb] = 'R', r.Image[rb + 1] = 'B';
  return r;
}

// ---------------------------------------------------------------------------
// String tables

/// A string table as the executables hold it, texts given in Latin-1, ended
/// by an entry numbered `end` (0 or 0xFFFF).
inline Bytes StringTable(const std::vector<std::pair<unsigned, std::string>>& entries, Order order,
                         unsigned end = 0) {
  Bytes t;
  auto num = [&](unsigned n) {
    uint8_t hi = static_cast<uint8_t>(n >> 8), lo = static_cast<uint8_t>(n);
    if (order == Order::Big)
      t.push_back(hi), t.push_back(lo);
    else
      t.push_back(lo), t.push_back(hi);
  };
  for (const auto& [n, text] : entries) {
    num(n);
    t.insert(t.end(), text.begin(), text.end());
    t.push_back(0);
    t.push_back(0xEE);  // filler: at least one byte, then to an even offset
    if (t.size() % 2) t.push_back(0xEE);
  }
  num(end);
  return t;
}

/// A DOS demo executable as the demo ships it: a program image holding a
/// little-endian string table, packed with EXEPACK and then with LZEXE 0.91.
inline Bytes DemoExe(const std::vector<std::pair<unsigned, std::string>>& entries) {
  Bytes program(300, 0x90);
  Bytes table = StringTable(entries, Order::Little);
  program.insert(program.end(), table.begin(), table.end());
  program.resize((program.size() + 15) / 16 * 16 + 64, 0x00);
  auto packed = ExepackEncode(program, 32);
  return LZEXEFile(LZEncode(packed.Image), static_cast<unsigned>(packed.CodeSegment));
}

// ---------------------------------------------------------------------------
// ByteKiller

/// A ByteKiller stream of data made of literal runs only.
inline Bytes ByteKillerPack(const Bytes& data) {
  std::vector<int> bits;
  auto put = [&](unsigned v, int n) {
    for (int i = n - 1; i >= 0; i--) bits.push_back((v >> i) & 1);
  };
  // The output is written from its last byte backwards.
  for (size_t left = data.size(); left > 0;) {
    size_t n = std::min<size_t>(left, left >= 9 ? 264 : 8);
    if (n >= 9) {
      put(1, 1), put(3, 2), put(static_cast<unsigned>(n - 9), 8);
    } else {
      put(0, 2), put(static_cast<unsigned>(n - 1), 3);
    }
    for (size_t i = 0; i < n; i++) put(data[left - 1 - i], 8);
    left -= n;
  }
  // The first word carries bits.size() % 32 bits under its sentinel bit,
  // every later word 32.
  size_t k = bits.size() % 32;
  std::vector<uint32_t> words;
  uint32_t w = uint32_t{1} << k;
  for (size_t i = 0; i < k; i++) w |= static_cast<uint32_t>(bits[i]) << i;
  words.push_back(w);
  for (size_t i = k; i < bits.size(); i += 32) {
    uint32_t v = 0;
    for (size_t b = 0; b < 32; b++) v |= static_cast<uint32_t>(bits[i + b]) << b;
    words.push_back(v);
  }
  uint32_t check = 0;
  for (uint32_t v : words) check ^= v;
  Bytes out(4 * words.size() + 8, 0);
  for (size_t i = 0; i < words.size(); i++) putBE32(&out, out.size() - 12 - 4 * i, words[i]);
  putBE32(&out, out.size() - 8, check);
  putBE32(&out, out.size() - 4, static_cast<uint32_t>(data.size()));
  return out;
}

// ---------------------------------------------------------------------------
// Amiga disk images

/// Builds an ADF image block by block: directories, files (with extension
/// blocks when they need more than perBlock data blocks), OFS or FFS.
class ADFBuilder {
 public:
  static constexpr uint32_t kRoot = 880;

  explicit ADFBuilder(bool ffs, size_t size = 901120, uint32_t perBlock = 72)
      : ffs_(ffs), perBlock_(perBlock), img_(size, 0) {
    img_[0] = 'D', img_[1] = 'O', img_[2] = 'S', img_[3] = ffs ? 1 : 0;
    putBE32(&img_, kRoot * 512, 2);
    putBE32(&img_, kRoot * 512 + 508, 1);
  }

  /// A directory in parent (kRoot for the top); returns its block.
  uint32_t Dir(uint32_t parent, const std::string& name) {
    uint32_t b = entry(parent, name, 2);
    return b;
  }

  /// A file in parent holding data; returns its header block.
  uint32_t File(uint32_t parent, const std::string& name, const Bytes& data) {
    uint32_t hdr = entry(parent, name, static_cast<uint32_t>(-3));
    putBE32(&img_, at(hdr, 324), static_cast<uint32_t>(data.size()));
    size_t per = ffs_ ? 512 : 488;
    uint32_t blk = hdr;
    uint32_t inBlock = 0;
    for (size_t off = 0, seq = 1; off < data.size(); off += per, seq++) {
      if (inBlock == perBlock_) {
        uint32_t ext = alloc();
        putBE32(&img_, at(ext, 0), 16);
        putBE32(&img_, at(ext, 508), static_cast<uint32_t>(-3));
        putBE32(&img_, at(blk, 504), ext);
        blk = ext;
        inBlock = 0;
      }
      uint32_t d = alloc();
      size_t n = std::min(per, data.size() - off);
      size_t dst = at(d, ffs_ ? 0 : 24);
      std::copy(data.begin() + static_cast<std::ptrdiff_t>(off),
                data.begin() + static_cast<std::ptrdiff_t>(off + n),
                img_.begin() + static_cast<std::ptrdiff_t>(dst));
      if (!ffs_) {
        putBE32(&img_, at(d, 0), 8);
        putBE32(&img_, at(d, 4), hdr);
        putBE32(&img_, at(d, 8), static_cast<uint32_t>(seq));
        putBE32(&img_, at(d, 12), static_cast<uint32_t>(n));
      }
      putBE32(&img_, at(blk, 308 - 4 * inBlock), d);
      putBE32(&img_, at(blk, 8), ++inBlock);
    }
    return hdr;
  }

  /// A free block (blocks 2-1759 outside the root and bitmap blocks).
  uint32_t alloc() {
    if (next_ == kRoot) next_ += 2;
    if (size_t{next_} * 512 + 512 > img_.size()) std::abort();  // fixture too large
    return next_++;
  }

  /// Byte offset of a field of block n.
  static size_t at(uint32_t n, size_t field) { return size_t{n} * 512 + field; }

  Bytes& image() { return img_; }

  /// Blocks still free.
  size_t freeBlocks() const { return img_.size() / 512 - next_ - (next_ <= kRoot ? 2 : 0); }

 private:
  // An entry header in parent's hash table (prepended to its chain).
  uint32_t entry(uint32_t parent, const std::string& name, uint32_t type) {
    uint32_t b = alloc();
    putBE32(&img_, at(b, 0), 2);
    putBE32(&img_, at(b, 4), b);
    img_[at(b, 432)] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), img_.begin() + static_cast<std::ptrdiff_t>(at(b, 433)));
    putBE32(&img_, at(b, 500), parent);
    putBE32(&img_, at(b, 508), type);
    size_t slot = at(parent, 24 + 4 * hash(name));
    uint32_t head = (uint32_t{img_[slot]} << 24) | (uint32_t{img_[slot + 1]} << 16) |
                    (uint32_t{img_[slot + 2]} << 8) | img_[slot + 3];
    putBE32(&img_, at(b, 496), head);
    putBE32(&img_, slot, b);
    return b;
  }

  static size_t hash(const std::string& name) {
    uint32_t h = static_cast<uint32_t>(name.size());
    for (unsigned char c : name) h = (h * 13 + static_cast<uint32_t>(std::toupper(c))) & 0x7FF;
    return h % 72;
  }

  bool ffs_;
  uint32_t perBlock_;
  uint32_t next_ = 2;
  Bytes img_;
};

// ---------------------------------------------------------------------------
// A small game

/// The strings of the small game's program.
inline const std::vector<std::pair<unsigned, std::string>> kStrings = {
    {1, "P E A N U T  3000"}, {0x45, "Caf\xE9\rau lait"}, {0x180, "end"}};

/// Bytes that differ from place to place.
inline Bytes filler(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(seed * 31 + i * 13 + (i >> 5));
  return b;
}

// A small game: 30 resources in banks 1, 2 and 3 (bank 2 is not on the
// disks), some stored plain and some ByteKiller-packed, entry 0 without bank;
// entries 20, 23 and 26 are the 2048-byte palettes the table is found by.
struct Game {
  Bytes memlist;
  std::map<int, Bytes> banks;
  std::vector<Bytes> resources;
  int omitted = 0;

  Game() {
    for (int i = 0; i < 30; i++) {
      bool palette = i == 20 || i == 23 || i == 26;
      int bank = i == 0 ? 0 : palette ? 1 : i % 5 == 1 ? 2 : i % 2 == 0 ? 1 : 3;
      Bytes data =
          filler(palette ? 2048 : 100 + 37 * static_cast<size_t>(i), static_cast<uint8_t>(i));
      Bytes stored = palette || i % 2 == 1 ? ByteKillerPack(data) : data;
      Bytes& b = banks[bank];
      Bytes e(20, 0);
      e[1] = palette ? 3 : static_cast<uint8_t>(i % 3);
      e[2] = 0xAB;  // not read
      e[6] = 1;
      e[7] = static_cast<uint8_t>(bank);
      putBE32(&e, 8, static_cast<uint32_t>(b.size()));
      putBE32(&e, 12, static_cast<uint32_t>(stored.size()));
      putBE32(&e, 16, static_cast<uint32_t>(data.size()));
      b.insert(b.end(), stored.begin(), stored.end());
      memlist.insert(memlist.end(), e.begin(), e.end());
      resources.push_back(data);
      omitted += bank == 2;
    }
    banks.erase(0);
    memlist.push_back(0xFF);
    memlist.resize(memlist.size() + 19, 0xFF);
  }

  // The Amiga program: code around the directory table and the strings.
  Bytes program(const Bytes& table) const {
    Bytes p = filler(1000, 99);
    p.insert(p.end(), table.begin(), table.end());
    Bytes more = filler(333, 98);
    p.insert(p.end(), more.begin(), more.end());
    Bytes strings = StringTable(kStrings, Order::Big);
    p.insert(p.end(), strings.begin(), strings.end());
    p.resize(p.size() + 50, 0x4E);
    return p;
  }
};

// ---------------------------------------------------------------------------
// Folders and zip archives

using TempDir = polycart::testsupport::TempDir;

/// One member of a test archive; a name ending in "/" is a directory entry.
struct ZipItem {
  std::string Name;
  Bytes Data;
};

/// A zip archive of the items, in the given order.
inline Bytes MakeZip(const std::vector<ZipItem>& items) {
  TempDir dir;
  std::string path = dir / "t.zip";
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) std::abort();
  for (const auto& it : items) {
    if (!it.Name.empty() && it.Name.back() == '/') {
      if (zip_dir_add(za, it.Name.c_str(), ZIP_FL_ENC_UTF_8) < 0) std::abort();
      continue;
    }
    zip_source_t* src = zip_source_buffer(za, it.Data.data(), it.Data.size(), 0);
    if (!src || zip_file_add(za, it.Name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      std::abort();
    }
  }
  if (zip_close(za) != 0) std::abort();
  auto bytes = ReadFile(path);
  if (!bytes.ok()) std::abort();
  return *bytes;
}

/// The directory of real game data (POLYCART_DATA or ../shared/data beside
/// the source tree), and the sub-folder wanted; "" when absent.
inline std::string RealData(const std::string& sub) {
  const char* env = std::getenv("POLYCART_DATA");
  std::string root = env && *env ? env : std::string(POLYCART_SOURCE_DIR) + "/../shared/data";
  std::string dir = JoinPath(root, sub);
  return PathExists(JoinPath(dir, "MEMLIST.BIN")) ? dir : "";
}

}  // namespace polycart::fetch::testing

#endif  // POLYCART_FETCH_FIXTURES_H_
