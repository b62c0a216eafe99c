// Helpers of the conversion tests: a scratch folder, a small synthetic data
// directory, recognisable runtime banks and a reader for the ROMs written.
#ifndef POLYCART_NESCONVERT_CONVERT_TEST_H_
#define POLYCART_NESCONVERT_CONVERT_TEST_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "nesconvert/convert.h"
#include "nesconvert/directory.h"
#include "nesconvert/rom.h"
#include "nesruntime/nesruntime.h"
#include "result/file.h"
#include "testsupport/testsupport.h"

namespace polycart::nesconvert::testutil {

using TempDir = polycart::testsupport::TempDir;

/// A data directory built in memory: resources stored unpacked in BANK01
/// (or packed bytes given as they are), written by Write.
struct FakeData {
  struct res {
    int type = 0;
    int bank = 1;
    Bytes bytes;
    uint32_t size = 0;  ///< stated unpacked size (= bytes.size() when stored plain)
  };
  std::vector<res> entries;

  /// Adds a resource stored plain; returns its number.
  int Add(int type, Bytes bytes) {
    uint32_t n = static_cast<uint32_t>(bytes.size());
    entries.push_back({type, 1, std::move(bytes), n});
    return static_cast<int>(entries.size()) - 1;
  }
  /// Pads the directory with empty type-0xFE entries up to number n.
  void PadTo(int n) {
    while (static_cast<int>(entries.size()) < n) entries.push_back({0xFE, 0, {}, 0});
  }

  void Write(const std::string& dir) const {
    Bytes memlist;
    std::map<int, Bytes> banks;
    auto be32 = [&memlist](uint32_t v) {
      for (int s = 24; s >= 0; s -= 8) memlist.push_back(static_cast<uint8_t>(v >> s));
    };
    for (const res& r : entries) {
      Bytes& bank = banks[r.bank];
      uint32_t off = static_cast<uint32_t>(bank.size());
      if (r.bank != 0) bank.insert(bank.end(), r.bytes.begin(), r.bytes.end());
      memlist.insert(memlist.end(), {0x00, static_cast<uint8_t>(r.type), 0, 0, 0, 0, 0,
                                     static_cast<uint8_t>(r.bank)});
      be32(off);
      be32(static_cast<uint32_t>(r.bytes.size()));
      be32(r.size);
    }
    memlist.push_back(0xFF);
    ASSERT_TRUE(WriteFileAtomic(JoinPath(dir, "MEMLIST.BIN"), memlist).ok());
    for (const auto& [num, bytes] : banks) {
      if (num == 0) continue;
      char name[16];
      std::snprintf(name, sizeof name, "BANK%02X", num);
      ASSERT_TRUE(WriteFileAtomic(JoinPath(dir, name), bytes).ok());
    }
  }
};

/// Runtime banks whose every byte names the bank: util 0xA0, upload i
/// 0xB0 + i, fixed 0xF0.
inline nesruntime::RuntimeBanks FakeRuntime() {
  nesruntime::RuntimeBanks rt;
  rt.Util.assign(kBankSize, 0xA0);
  rt.Fixed.assign(kBankSize, 0xF0);
  for (int i = 0; i < 4; i++) rt.Upload[i].assign(kBankSize, static_cast<uint8_t>(0xB0 + i));
  return rt;
}

/// A written ROM, read back.
struct RomView {
  Bytes file;
  int total = 0;  ///< banks in the file

  explicit RomView(Bytes f) : file(std::move(f)) {
    if (file.size() > kHeaderSize)
      total = static_cast<int>((file.size() - kHeaderSize) / kBankSize);
  }
  std::span<const uint8_t> bank(int b) const {
    return std::span<const uint8_t>(file).subspan(kHeaderSize + static_cast<size_t>(b) * kBankSize,
                                                  kBankSize);
  }
  std::span<const uint8_t> dir() const { return bank(kDirBank); }
  int d8(int off) const { return dir()[static_cast<size_t>(off)]; }
  int d16(int off) const { return d8(off) | (d8(off + 1) << 8); }
  /// Directory offset of a CPU address in the $A000 window.
  static int off(int addr) { return addr - kWindowBase; }
  /// n bytes of a block that starts at bank b and may run on into the
  /// following banks.
  Bytes block(int b, int offset, size_t n) const {
    size_t start = kHeaderSize + static_cast<size_t>(b) * kBankSize + static_cast<size_t>(offset);
    if (start + n > file.size()) return {};
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(start),
                 file.begin() + static_cast<std::ptrdiff_t>(start + n));
  }
  /// The part record of part index i.
  PartRecord record(int i) const {
    int o = dir::kPartRecords + dir::kPartRecordSize * i;
    return {d8(o), d8(o + 1), d8(o + 2), d8(o + 3), d16(o + 4), d16(o + 6)};
  }
};

inline Bytes readAll(const std::string& path) {
  auto b = ReadFile(path);
  return b.ok() ? *b : Bytes();
}

/// The folder of the real game data (POLYCART_DATA, default ../shared/data
/// relative to the repository root).
inline std::string dataRoot() {
  const char* env = std::getenv("POLYCART_DATA");
  if (env != nullptr) return env;
  return JoinPath(POLYCART_SOURCE_DIR, "../shared/data");
}

/// A data set's folder when it holds a MEMLIST.BIN, else empty.
inline std::string dataSet(const std::string& name) {
  std::string dir = JoinPath(dataRoot(), name);
  return PathExists(JoinPath(dir, "MEMLIST.BIN")) ? dir : "";
}

/// What one conversion of a test data set gave: the report or error, the
/// log lines, and the ROM file's bytes (empty when none was written).
struct Outcome {
  Result<Report> report = Error("not run");
  std::vector<std::string> log;
  Bytes rom;
};

/// Converts the data set in tmp with the fake runtime into tmp/out.nes.
inline Outcome ConvertDir(const TempDir& tmp, const Config& cfg) {
  Outcome run;
  std::string out = tmp.file("out.nes");
  std::filesystem::remove(out);
  run.report = Convert(
      tmp.path(), out, cfg, [&run](const std::string& l) { run.log.push_back(l); }, FakeRuntime());
  run.rom = readAll(out);
  return run;
}

/// True when the conversion logged exactly this line.
inline bool LogHas(const Outcome& r, const std::string& line) {
  return std::find(r.log.begin(), r.log.end(), line) != r.log.end();
}

}  // namespace polycart::nesconvert::testutil

#endif  // POLYCART_NESCONVERT_CONVERT_TEST_H_
