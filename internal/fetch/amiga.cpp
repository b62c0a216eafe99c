/*
 * Gathers the files of the disk images into one map, cuts the resource table out of the program
 * and writes it out together with the bank files. ExtractAmiga drives this: FindMemlist supplies
 * the table, and verify then tests its entries against the same in-memory map, so a failed check
 * leaves the written files behind. Strings come last, and only when a path is given. FetchFull
 * settles the source and output folders before handing over.
 */
#include "fetch/amiga.h"

#include <filesystem>
#include <set>

#include "awbase/awbase.h"
#include "bytekiller/bytekiller.h"
#include "fetch/adf.h"
#include "fetch/names.h"
#include "fetch/strings.h"
#include "result/file.h"

namespace polycart::fetch {

namespace {

constexpr size_t kEntry = 20;

// Entry i of a table at t is a palette of 2048 bytes: type 3, size 00 00 08 00.
bool isPalette(std::span<const uint8_t> exe, size_t t, size_t i) {
  // Nothing here checks bounds: the caller must make sure the span reaches the end of entry i.
  size_t e = t + i * kEntry;
  return exe[e + 1] == awbase::kTypePalette && exe[e + 16] == 0 && exe[e + 17] == 0 &&
         exe[e + 18] == 8 && exe[e + 19] == 0;
}

std::string baseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Checks every directory entry against the bank files read from the disks.
struct verifyResult {
  int verified = 0;
  int omitted = 0;
  std::set<std::string> absent;
};

Result<verifyResult> verify(const std::vector<awbase::Entry>& entries, const FileMap& files) {
  verifyResult r;
  for (const auto& e : entries) {
    // Entries with bank 0 count neither as verified nor as omitted, so of 30 entries with one such
    // entry the two counts add up to 29.
    if (e.Bank == 0) continue;
    std::string bank = UpperName(Sprintf("bank%02x", e.Bank));
    auto it = files.find(Sprintf("bank%02x", e.Bank));
    if (it == files.end()) {
      r.omitted++;
      r.absent.insert(bank);
      continue;
    }
    const Bytes& b = it->second;
    // The sum is taken in 64 bits because in 32 bits it could wrap: 0xFFFFFFF0 + 0x20 would give
    // 0x10 and pass.
    if (uint64_t{e.Offset} + e.Packed > b.size()) {
      return Errorf("resource 0x%02X exceeds %s", e.Num, bank.c_str());
    }
    auto span = std::span<const uint8_t>(b).subspan(e.Offset, e.Packed);
    uint64_t got = e.Packed;
    // Equal sizes mean the data is stored unpacked. For such an entry got already equals Size, so
    // the bounds test above is its only real check.
    if (e.Packed != e.Size) {
      auto out = bytekiller::Decompress(span);
      if (!out.ok()) return Error::wrap(Sprintf("resource 0x%02X", e.Num), out.error());
      got = out->size();
    }
    if (got != e.Size) {
      return Errorf("resource 0x%02X unpacked to %llu bytes, expected %u", e.Num,
                    static_cast<unsigned long long>(got), e.Size);
    }
    r.verified++;
  }
  return r;
}

std::string join(const std::set<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

}  // namespace

Result<Bytes> FindMemlist(std::span<const uint8_t> exe) {
  // Entries 20, 23 and 26 are the palettes of the first three parts.
  for (size_t i = 0; i + 600 < exe.size(); i += 2) {
    if (!isPalette(exe, i, 20) || !isPalette(exe, i, 23) || !isPalette(exe, i, 26)) continue;
    // The first match settles the search, even if no terminator follows. The terminator must be
    // there as a whole entry, since it is copied too.
    for (size_t e = i; e + kEntry <= exe.size(); e += kEntry) {
      if (exe[e] == 0xFF) return Bytes(exe.begin() + i, exe.begin() + e + kEntry);
    }
    return Errorf("MEMLIST terminator not found");
  }
  return Errorf("MEMLIST table not found in Amiga executable");
}

Status ExtractAmiga(const std::string& srcDir, const std::string& outDir,
                    const std::string& stringsPath, const Logf& logf) {
  auto images = FindADFs(srcDir);
  if (!images.ok()) return images.error();
  FileMap files;
  for (const auto& path : *images) {
    logf("reading " + baseName(path));
    auto one = ExtractADF(path);
    if (!one.ok()) return one.error();
    // A later image replaces a file of the same name from an earlier one, so the order of the
    // images matters.
    for (auto& [name, data] : *one) files[name] = std::move(data);
  }
  auto exe = files.find("another");
  if (exe == files.end()) return Errorf("Amiga executable \"another\" not found in ADFs");
  auto table = FindMemlist(exe->second);
  if (!table.ok()) return table.error();
  POLYCART_RETURN_IF_ERROR(MakeDirs(outDir));
  POLYCART_RETURN_IF_ERROR(WriteFileAtomic(JoinPath(outDir, "MEMLIST.BIN"), *table));

  int banks = 0;
  for (const auto& [path, data] : files) {
    // The prefix must stand at the very start: "extras/bank09" is passed over, while "banks/x"
    // goes on to the name check.
    if (path.rfind("bank", 0) != 0) continue;
    std::string name = UpperName(path);
    // A path inside a folder of the disk would land outside the data folder's
    // flat layout; refuse it rather than write it somewhere else.
    if (!IsPlainName(name))
      return Errorf("refusing to write %s: not a plain file name", Quote(name).c_str());
    POLYCART_RETURN_IF_ERROR(WriteFileAtomic(JoinPath(outDir, name), data));
    banks++;
  }

  auto checked = verify(awbase::ParseMemlist(*table), files);
  if (!checked.ok()) return checked.error();
  logf(Sprintf("extracted MEMLIST.BIN + %d banks to %s (%d resources verified)", banks,
               outDir.c_str(), checked->verified));
  if (checked->omitted > 0) {
    logf(Sprintf("    %d resources omitted: %s not on the disks", checked->omitted,
                 join(checked->absent).c_str()));
  }

  if (stringsPath.empty()) return Ok();
  auto strings = ParseStringTable(exe->second, Order::Big);
  if (!strings.ok()) return Error::wrap("extract Amiga strings", strings.error());
  auto counts = WriteStringsJSON(stringsPath, *strings, true);
  if (!counts.ok()) return counts.error();
  logf(Sprintf("wrote %s (%d full-game strings extracted, %d total)", stringsPath.c_str(),
               counts->Given, counts->Written));
  return Ok();
}

Status FetchFull(const std::string& outDir, const std::string& srcDir,
                 const std::string& stringsPath, const Logf& logf, const SteamEnv& env) {
  std::string src = srcDir.empty() ? FindSteamGame(logf, env) : srcDir;
  // Settled before the source is tested, because the error text below prints it.
  std::string out = outDir.empty() ? "data-full" : outDir;
  if (src.empty()) {
    return Errorf(
        "Another World: 20th Anniversary Edition not found in any Steam library (appid %s).\n"
        "Install it through Steam, or pass the install folder directly:\n"
        "  polycart fetch-full --from \"<install dir>\" %s",
        kSteamAppID, out.c_str());
  }
  logf("extracting from " + src);
  return ExtractAmiga(src, out, stringsPath, logf);
}

Status FetchFull(const std::string& outDir, const std::string& srcDir,
                 const std::string& stringsPath, const Logf& logf) {
  return FetchFull(outDir, srcDir, stringsPath, logf, SystemSteamEnv());
}

}  // namespace polycart::fetch
