// MEMLIST.BIN, the bank files and the per-resource cache.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <tuple>

#include "awbase/awbase.h"
#include "bytekiller/bytekiller.h"
#include "result/file.h"
#include "result/text.h"

namespace polycart::awbase {

namespace {

// One code point of s at i (its length in *len), or -1 with *len = 1 for a
// byte that does not start valid UTF-8.
int32_t decodeRune(std::string_view s, size_t i, size_t* len) {
  char32_t cp = 0;
  size_t n = DecodeUtf8(s, i, &cp);
  *len = n == 0 ? 1 : n;
  return n == 0 ? -1 : static_cast<int32_t>(cp);
}

// Simple case folding for the scripts file names of game data use: ASCII,
// Latin-1, Greek and Cyrillic, plus the two signs that fold onto ASCII
// letters (KELVIN SIGN to k, LONG S to s) and the ANGSTROM SIGN.
int32_t fold(int32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp < 0x80) return cp;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
  if (cp == 0x212A) return 'k';
  if (cp == 0x017F) return 's';
  if (cp == 0x212B) return 0xE5;
  if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) return cp + 32;
  if (cp == 0x3C2) return 0x3C3;  // final sigma
  if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
  return cp;
}

bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t la, lb;
    int32_t ra = decodeRune(a, i, &la), rb = decodeRune(b, j, &lb);
    if (ra < 0 || rb < 0) {
      // Bytes that are not UTF-8 only match themselves.
      if (ra != rb || a[i] != b[j]) return false;
    } else if (fold(ra) != fold(rb)) {
      return false;
    }
    i += la;
    j += lb;
  }
  return i == a.size() && j == b.size();
}

// "0x%02X" of a resource number; a negative one keeps its sign.
std::string resName(int num) {
  if (num < 0) return Sprintf("0x-%X", -static_cast<unsigned>(num));
  return Sprintf("0x%02X", static_cast<unsigned>(num));
}

uint32_t be32(std::span<const uint8_t> d, size_t p) {
  return uint32_t(d[p]) << 24 | uint32_t(d[p + 1]) << 16 | uint32_t(d[p + 2]) << 8 | d[p + 3];
}

// The first of the sorted names equal to name under case folding.
std::pair<std::string, bool> findIn(const std::vector<std::string>& names, const std::string& dir,
                                    const std::string& name) {
  for (const std::string& n : names) {
    if (equalFold(n, name)) return {JoinPath(dir, n), true};
  }
  return {"", false};
}

// True when a file named name in any ASCII letter case exists in dir: a
// handful of stat calls instead of a listing.
bool appeared(const std::string& dir, const std::string& name) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < name.size(); i++) {
    if (std::isalpha(static_cast<unsigned char>(name[i]))) letters.push_back(i);
  }
  if (letters.size() > 8) return true;  // too many spellings to try: list
  for (unsigned mask = 0; mask < (1u << letters.size()); mask++) {
    std::string n = name;
    for (size_t b = 0; b < letters.size(); b++) {
      char& c = n[letters[b]];
      c = static_cast<char>((mask >> b & 1) ? std::toupper(static_cast<unsigned char>(c))
                                            : std::tolower(static_cast<unsigned char>(c)));
    }
    if (PathExists(JoinPath(dir, n))) return true;
  }
  return false;
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::pair<std::string, bool> FindFile(const std::string& dir, const std::string& name) {
  auto names = ListDir(dir);
  if (!names.ok()) return {"", false};
  return findIn(*names, dir, name);
}

std::pair<std::string, bool> Data::Find(const std::string& name) const {
  return findIn(names_, Dir, name);
}

std::string IsGameFile(const std::string& dir, const std::string& path) {
  struct stat st, dst;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  if (::stat(dir.c_str(), &dst) != 0 || st.st_dev != dst.st_dev) return "";
  // A file with one name is in dir only if that name is: then the folder
  // need not be listed.
  if (st.st_nlink == 1) {
    std::error_code ec1, ec2;
    auto parent =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec1), ec1).parent_path();
    auto folder = std::filesystem::weakly_canonical(std::filesystem::absolute(dir, ec2), ec2);
    if (!ec1 && !ec2 && parent != folder) return "";
  }
  for (const std::string& f : GameFiles(dir)) {
    if (SameFile(f, path)) return f;
  }
  return "";
}

std::vector<std::string> GameFiles(const std::string& dir) {
  std::vector<std::string> out;
  auto names = ListDir(dir);
  if (!names.ok()) return out;
  for (const std::string& n : *names) {
    bool bank = n.size() == 6 && equalFold(n.substr(0, 4), "bank") && isHex(n[4]) && isHex(n[5]);
    if (bank || equalFold(n, "memlist.bin") || equalFold(n, "demo3.joy"))
      out.push_back(JoinPath(dir, n));
  }
  return out;
}

std::vector<Entry> ParseMemlist(std::span<const uint8_t> bytes) {
  std::vector<Entry> out;
  for (size_t p = 0; p + 20 <= bytes.size(); p += 20) {
    if (bytes[p] == 0xFF) break;
    Entry e;
    e.Num = static_cast<int>(out.size());
    e.State = bytes[p];
    e.Type = bytes[p + 1];
    e.Rank = bytes[p + 6];
    e.Bank = bytes[p + 7];
    e.Offset = be32(bytes, p + 8);
    e.Packed = be32(bytes, p + 12);
    e.Size = be32(bytes, p + 16);
    out.push_back(e);
  }
  return out;
}

namespace {

// The directory's names. One that does not exist holds no MEMLIST.BIN; any
// other failure to list it (no permission, not a directory) is reported
// as it is.
Result<std::vector<std::string>> listData(const std::string& dir) {
  auto names = ListDir(dir);
  if (!names.ok() && names.error().code() == ENOENT) return std::vector<std::string>{};
  return names;
}

Result<std::vector<Entry>> readMemlist(const std::vector<std::string>& names,
                                       const std::string& dir) {
  auto [path, found] = findIn(names, dir, "memlist.bin");
  if (!found) return Errorf("no MEMLIST.BIN in %s", dir.c_str());
  auto bytes = ReadFile(path, kMaxMemlistBytes);
  if (!bytes.ok()) return bytes.error();
  return ParseMemlist(*bytes);
}

}  // namespace

Result<std::vector<Entry>> ReadMemlist(const std::string& dir) {
  auto names = listData(dir);
  if (!names.ok()) return names.error();
  return readMemlist(*names, dir);
}

Result<std::unique_ptr<Data>> OpenData(const std::string& dir) {
  auto names = listData(dir);
  if (!names.ok()) return names.error();
  auto entries = readMemlist(*names, dir);
  if (!entries.ok()) return entries.error();
  auto d = std::make_unique<Data>();
  d->Dir = dir;
  d->Entries = std::move(*entries);
  d->names_ = std::move(*names);
  return d;
}

Result<Bytes> Extract(const Entry& e, std::span<const uint8_t> bank) {
  if (uint64_t(e.Offset) + e.Packed > bank.size()) {
    return Errorf("BANK%02X is too short for resource 0x%02X", e.Bank, e.Num);
  }
  auto span = bank.subspan(e.Offset, e.Packed);
  if (e.Packed == e.Size) return Bytes(span.begin(), span.end());
  auto out = bytekiller::Decompress(span);
  if (!out.ok()) return out.error();
  if (out->size() != e.Size) {
    return Errorf("resource 0x%02X unpacked to %zu bytes, expected %u", e.Num, out->size(),
                  static_cast<unsigned>(e.Size));
  }
  return out;
}

Result<ResBytes> Data::Load(int num) {
  auto hit = cache_.find(num);
  if (hit != cache_.end()) return hit->second;
  if (num < 0 || num >= static_cast<int>(Entries.size())) {
    return Errorf("resource %s is not in MEMLIST.BIN", resName(num).c_str());
  }
  const Entry& e = Entries[num];
  if (e.Bank == 0) return Errorf("resource 0x%02X has no bank", num);
  auto bank = banks_.find(e.Bank);
  if (bank == banks_.end()) {
    std::string name = Sprintf("bank%02x", e.Bank);
    auto [path, found] = Find(name);
    if (!found && appeared(Dir, name)) {
      // Added since the directory was listed: a failed load is tried
      // afresh, so list it again (only then: a large folder is slow to list).
      auto names = ListDir(Dir);
      if (names.ok()) names_ = std::move(*names);
      std::tie(path, found) = Find(name);
    }
    if (!found) return Errorf("BANK%02X is missing (resource 0x%02X)", e.Bank, num);
    auto read = ReadFile(path, kMaxBankBytes);
    if (!read.ok()) return read.error();
    bank = banks_.emplace(e.Bank, std::make_shared<const Bytes>(std::move(*read))).first;
  }
  auto bytes = Extract(e, *bank->second);
  if (!bytes.ok()) return bytes.error();
  ResBytes res = std::make_shared<const Bytes>(std::move(*bytes));
  cache_.emplace(num, res);
  return res;
}

}  // namespace polycart::awbase
