// Runs "polycart convert" to check its messages, exit statuses and files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "nesconvert/convert_test.h"
#include "nesconvert/report.h"
#include "nesruntime/nesruntime.h"
#include "result/file.h"
#include "testsupport/testsupport.h"

namespace polycart::cmd {
namespace {

using nesconvert::testutil::FakeData;
using nesconvert::testutil::TempDir;
using testsupport::Outcome;
using testsupport::RunProgram;

// Single-quotes a word for the shell (the terminal test runs one).

std::string shellWord(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string text(const std::string& path) {
  Bytes b = nesconvert::testutil::readAll(path);
  return std::string(b.begin(), b.end());
}

class ConvertCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One part: palette 0, bytecode 1, shapes 2.
    FakeData fd;
    fd.Add(0x10, Bytes(1024, 0x07));
    fd.Add(0x11, Bytes{0x0B, 0x01, 0x00, 0x11});
    fd.Add(0x12, Bytes(40, 0x33));
    data_ = tmp_.file("data");
    ASSERT_TRUE(MakeDirs(data_).ok());
    fd.Write(data_);
    rt_ = tmp_.file("rt");
    ASSERT_TRUE(MakeDirs(rt_).ok());
    auto fake = nesconvert::testutil::FakeRuntime();
    for (const auto& [name, bytes] :
         std::vector<std::pair<std::string, Bytes>>{{"util.bin", fake.Util},
                                                    {"fixed.bin", fake.Fixed},
                                                    {"upload0.bin", fake.Upload[0]},
                                                    {"upload1.bin", fake.Upload[1]},
                                                    {"upload2.bin", fake.Upload[2]},
                                                    {"upload3.bin", fake.Upload[3]}}) {
      ASSERT_TRUE(WriteFileAtomic(JoinPath(rt_, name), bytes).ok());
    }
    cfg_ = tmp_.file("cfg.json");
    write(cfg_, "{\"parts\": {\"16001\": [0, 1, 2, 0]}, \"colour_plans\": false}");
  }

  void write(const std::string& path, const std::string& s) {
    ASSERT_TRUE(WriteFileAtomic(path, s).ok());
  }

  Outcome run(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"convert"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(POLYCART_BINARY, all);
  }

  TempDir tmp_;
  std::string data_, rt_, cfg_;
};

TEST_F(ConvertCommandTest, Messages) {
  std::string rom = tmp_.file("x.nes");
  std::string onlyFixed = tmp_.file("only-fixed");
  ASSERT_TRUE(MakeDirs(onlyFixed).ok());
  write(JoinPath(onlyFixed, "fixed.bin"), std::string(8192, '\0'));
  std::string notJson = tmp_.file("list.json");
  write(notJson, "[1, 2]");
  std::string named = tmp_.file("awdemo.json");  // a file named like a preset wins
  write(named, "{\"parts\": {}}");
  std::string missing = tmp_.file("missing.json");

  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{data_}, "the -o/--out argument is required"},
      {{"--out=", data_}, "the -o/--out argument is required"},
      {{"-o", rom}, "a data directory is required"},
      {{"-o", rom, "--bogus", data_}, "unrecognised argument \"--bogus\""},
      {{"-o", rom, data_, "--report"}, "flag needs an argument: --report"},
      {{"-o", rom, "--runtime", tmp_.path(), data_},
       "runtime not built: run tools/build_runtime first"},
      {{"-o", rom, "--runtime", onlyFixed, data_},
       "open " + JoinPath(onlyFixed, "util.bin") + ": No such file or directory"},
      {{"-o", rom, "--config", missing, data_}, "open " + missing + ": No such file or directory"},
      {{"-o", rom, "--config", notJson, data_}, "config is not a JSON object"},
      {{"-o", rom, "--config", named, "--runtime", rt_, data_}, "no complete part found"},
      {{"-o", rom, "--config", cfg_, "--runtime", rt_, tmp_.file("nodata")},
       "no MEMLIST.BIN in " + tmp_.file("nodata")},
      {{"-o", JoinPath(tmp_.file("nodir"), "x.nes"), "--config", cfg_, "--runtime", rt_, data_},
       "open " + JoinPath(tmp_.file("nodir"), "x.nes") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    Outcome o = run(c.args);
    EXPECT_EQ(o.status, 1) << c.err;
    EXPECT_EQ(o.err, "polycart: " + c.err + "\n");
    EXPECT_FALSE(PathExists(rom)) << c.err;
  }
}

TEST_F(ConvertCommandTest, WritesRomAndReport) {
  std::string rom = tmp_.file("x.nes"), report = tmp_.file("r.json");
  Outcome o = run(
      {"--runtime", rt_, "-o", rom, "--config", cfg_, data_, "ignored-extra", "--report", report});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  // Bytecode and shapes take banks 6 and 7: used = 8 + the fixed bank.
  std::string head = "  part 16001: bytecode 4 B, polygons 40 B, polygons2 0 B, 0 bitmaps, lut [";
  EXPECT_EQ(o.out.rfind(head, 0), 0u) << o.out;
  std::string tail = "]\n  9 of 32 banks used (256 KB ROM), 2 data banks\nwrote " + rom + "\n";
  ASSERT_GT(o.out.size(), tail.size());
  EXPECT_EQ(o.out.substr(o.out.size() - tail.size()), tail);
  Bytes romBytes = nesconvert::testutil::readAll(rom);
  EXPECT_EQ(romBytes.size(), 262160u);

  // The report is the JSON of the report Convert returns.
  auto cfg = nesconvert::ParseConfig(nesconvert::testutil::readAll(cfg_), tmp_.path());
  ASSERT_TRUE(cfg.ok());
  auto rt = nesruntime::Load(rt_);
  ASSERT_TRUE(rt.ok());
  auto rep = nesconvert::Convert(data_, tmp_.file("y.nes"), *cfg, nullptr, *rt);
  ASSERT_TRUE(rep.ok());
  EXPECT_EQ(nesconvert::testutil::readAll(report), nesconvert::JSON(*rep));
  EXPECT_EQ(nesconvert::testutil::readAll(tmp_.file("y.nes")), romBytes);

  // A report that cannot be written fails after the ROM is complete.
  std::filesystem::remove(rom);
  Outcome bad = run({"--runtime", rt_, "-o", rom, "--config", cfg_, data_, "--report",
                     JoinPath(tmp_.file("nodir"), "r.json")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "polycart: open " + JoinPath(tmp_.file("nodir"), "r.json") +
                         ": No such file or directory\n");
  EXPECT_EQ(nesconvert::testutil::readAll(rom), romBytes);
}

// Outputs that would destroy something, and inputs that would hang: each is
// refused with a message, and what was there stays as it was. Before, a FIFO
// or device node was replaced by a regular file, the ROM was written over
// MEMLIST.BIN, the report over the ROM, and a FIFO input blocked for ever.
TEST_F(ConvertCommandTest, UnsafeOutputsAndInputsAreRefused) {
  std::string rom = tmp_.file("x.nes");
  std::string fifo = tmp_.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string devnull = tmp_.file("devnull");
  std::filesystem::create_symlink("/dev/null", devnull);
  std::string memlist = JoinPath(data_, "MEMLIST.BIN");
  Bytes memlistBytes = nesconvert::testutil::readAll(memlist);
  std::string fifoData = tmp_.file("fifodata");
  ASSERT_TRUE(MakeDirs(fifoData).ok());
  ASSERT_EQ(::mkfifo(JoinPath(fifoData, "MEMLIST.BIN").c_str(), 0644), 0);
  std::string runtimeBank = JoinPath(rt_, "fixed.bin");
  const std::vector<std::string> base = {"--runtime", rt_, "--config", cfg_};

  struct Case {
    std::vector<std::string> args;  // after base
    std::string err;
    bool romWritten;  // x.nes exists afterwards
  } cases[] = {
      {{"-o", fifo, data_}, "refusing to replace " + fifo + ": not a regular file", false},
      {{"-o", devnull, data_}, "refusing to replace " + devnull + ": not a regular file", false},
      {{"-o", rom, "--report", fifo, data_},
       "refusing to replace " + fifo + ": not a regular file",
       true},
      {{"-o", memlist, data_},
       "refusing to write " + memlist + ": it is the input file " + memlist,
       false},
      {{"-o", JoinPath(data_, "../data/memlist.bin"), data_}, "", false},  // another name: no input
      {{"-o", rom, "--report", JoinPath(data_, "BANK01"), data_},
       "refusing to write " + JoinPath(data_, "BANK01") + ": it is the input file " +
           JoinPath(data_, "BANK01"),
       false},
      {{"-o", cfg_, data_}, "refusing to write " + cfg_ + ": it is the input file " + cfg_, false},
      {{"-o", runtimeBank, data_},
       "refusing to write " + runtimeBank + ": it is the input file " + runtimeBank,
       false},
      {{"-o", rom, "--report", tmp_.file("./x.nes"), data_},
       "refusing to write " + rom + ": the output and the report are the same file",
       false},
      {{"-o", rom, fifoData},
       "read " + JoinPath(fifoData, "MEMLIST.BIN") + ": not a regular file",
       false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(rom);
    std::filesystem::remove(JoinPath(data_, "memlist.bin"));
    std::vector<std::string> args = base;
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome o = run(args);
    if (c.err.empty()) {
      EXPECT_EQ(o.status, 0) << o.err;
      continue;
    }
    EXPECT_EQ(o.status, 1) << c.err;
    EXPECT_EQ(o.err, "polycart: " + c.err + "\n");
    EXPECT_EQ(PathExists(rom), c.romWritten) << c.err;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_TRUE(std::filesystem::is_symlink(devnull));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_EQ(nesconvert::testutil::readAll(memlist), memlistBytes);
  EXPECT_EQ(nesconvert::testutil::readAll(runtimeBank), nesconvert::testutil::FakeRuntime().Fixed);
}

TEST_F(ConvertCommandTest, StringsOption) {
  write(cfg_,
        "{\"parts\": {\"16001\": [0, 1, 2, 0]}, \"colour_plans\": false, "
        "\"strings\": \"strings.json\"}");
  std::string rom = tmp_.file("x.nes");
  // The configuration's strings file is read from beside it.
  Outcome o = run({"-o", rom, "--runtime", rt_, "--config", cfg_, data_});
  EXPECT_EQ(o.err, "polycart: open " + tmp_.file("strings.json") + ": no such file or directory\n");
  // An empty --strings clears it; another one replaces it.
  Outcome cleared = run({"-o", rom, "--runtime", rt_, "--config", cfg_, "--strings=", data_});
  EXPECT_EQ(cleared.status, 0) << cleared.err;
  std::string other = tmp_.file("other.json");
  write(other, "{\"7\": \"SEVEN\"}");
  Outcome given = run({"-o", rom, "--runtime", rt_, "--config", cfg_, "--strings", other, data_});
  ASSERT_EQ(given.status, 0) << given.err;
  nesconvert::testutil::RomView view(nesconvert::testutil::readAll(rom));
  EXPECT_EQ(view.d16(nesconvert::dir::kStringCount), 1);
  // Without any configuration the built-in part table applies, which this
  // data does not have.
  Outcome none = run({"-o", rom, "--runtime", rt_, data_});
  EXPECT_EQ(none.err, "polycart: no complete part found\n");
}

// On a terminal, standard error shows what the conversion is doing on one
// line rewritten in place; standard output stays as it is.
TEST_F(ConvertCommandTest, ProgressOnATerminal) {
  if (RunProgram("script", {"--version"}).status != 0) GTEST_SKIP() << "no script(1)";
  std::string rom = tmp_.file("x.nes");
  std::vector<std::string> args = {"-o", rom, "--runtime", rt_, "--config", cfg_, data_};
  Outcome plain = run(args);
  ASSERT_EQ(plain.status, 0) << plain.err;

  std::string inner = shellWord(POLYCART_BINARY) + " convert";
  for (const auto& a : args) inner += " " + shellWord(a);
  std::string out = tmp_.file("tty-stdout");
  inner += " >" + shellWord(out);
  Outcome tty = RunProgram("script", {"-qec", inner, "/dev/null"});
  ASSERT_EQ(tty.status, 0) << inner << "\n" << tty.err;
  EXPECT_EQ(text(out), plain.out);
  std::string shown = tty.out + tty.err;
  EXPECT_NE(shown.find("\rpacking part 16001 (1 of 1)\x1b[K"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\rwriting " + rom + "\x1b[K"), std::string::npos) << shown;
  // The line is cleared before the program ends.
  EXPECT_EQ(shown.rfind("\r\x1b[K"), shown.size() - 4) << shown;
}

// The demo and the full game converted exactly as a user would, with the
// runtime built into the program.
struct RealSet {
  const char* set;
  const char* preset;
  int banks;
};

class RealConvertCommandTest : public ConvertCommandTest,
                               public ::testing::WithParamInterface<RealSet> {};

TEST_P(RealConvertCommandTest, ConvertsWithBuiltInRuntimeAndStarts) {
  const RealSet& p = GetParam();
  std::string dataDir = nesconvert::testutil::dataSet(p.set);
  if (dataDir.empty())
    GTEST_SKIP() << "no " << p.set << " data under " << nesconvert::testutil::dataRoot();
  auto embedded = nesruntime::Embedded();
  if (!embedded.ok()) GTEST_SKIP() << "runtime banks not built in: " << embedded.error().message();
  std::string rom = tmp_.file(std::string(p.set) + ".nes");
  std::string report = tmp_.file(std::string(p.set) + ".json");
  Outcome o = run({"--config", p.preset, "--strings", JoinPath(dataDir, "strings.json"), "-o", rom,
                   "--report", report, dataDir});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.substr(o.out.size() - rom.size() - 7), "wrote " + rom + "\n");
  EXPECT_EQ(o.out.find('\r'), std::string::npos);
  nesconvert::testutil::RomView view(nesconvert::testutil::readAll(rom));
  ASSERT_EQ(view.total, p.banks);
  EXPECT_TRUE(std::equal(embedded->Util.begin(), embedded->Util.end(), view.bank(0).begin()));
  for (int i = 0; i < 4; i++) {
    EXPECT_TRUE(std::equal(embedded->Upload[i].begin(), embedded->Upload[i].end(),
                           view.bank(1 + i).begin()));
  }
  EXPECT_TRUE(
      std::equal(embedded->Fixed.begin(), embedded->Fixed.end(), view.bank(p.banks - 1).begin()));
  EXPECT_EQ(text(report).rfind("{\n \"parts\": {\n  \"16001\": {\n", 0), 0u);

  // The ROM starts in the headless emulator: after start-up the runtime
  // holds the preset's initial variables (low bytes at 0x200 + n, high
  // bytes at 0x300 + n) and the first part's record from the directory.
  std::string nesemu =
      (std::filesystem::path(POLYCART_BINARY).parent_path() / "../../tools/emu/nesemu").string();
  const char* coreEnv = std::getenv("POLYCART_NESTOPIA");
  std::string core = coreEnv ? coreEnv
                             : std::string(POLYCART_SOURCE_DIR) +
                                   "/tools/emu/core/usr/lib/x86_64-linux-gnu/libretro/"
                                   "nestopia_libretro.so";
  if (!PathExists(nesemu) || !PathExists(core)) {
    GTEST_SKIP() << "no emulator (" << nesemu << ", " << core << ")";
  }
  std::string ram = tmp_.file("ram.bin");
  // The core keeps memory from loading the game to the end: not a leak of
  // ours, so a sanitizer build of nesemu must not fail on it.
  Outcome emu = RunProgram(nesemu, {"--ram", ram, rom, "30"},
                           {"", testsupport::WithEnv({"ASAN_OPTIONS=detect_leaks=0"})});
  ASSERT_EQ(emu.status, 0) << emu.err;
  Bytes mem = nesconvert::testutil::readAll(ram);
  ASSERT_EQ(mem.size(), 2048u);
  auto preset = nesconvert::PresetConfig(p.preset);
  ASSERT_TRUE(preset.ok() && preset->has_value());
  std::map<int, int> vars;  // a variable named twice keeps its last value
  for (const awbase::IVar& v : (*preset)->InitialVars) vars[v.K & 0xFF] = v.V & 0xFFFF;
  for (const auto& [n, v] : vars) {
    EXPECT_EQ(mem[0x200 + static_cast<size_t>(n)] | (mem[0x300 + static_cast<size_t>(n)] << 8), v)
        << "variable " << n;
  }
  auto dirBank = view.dir();
  Bytes record(dirBank.begin() + 16 + 8 * 1, dirBank.begin() + 16 + 8 * 2);
  EXPECT_NE(std::search(mem.begin(), mem.end(), record.begin(), record.end()), mem.end())
      << "the record of part 16001 is not in RAM";
}

INSTANTIATE_TEST_SUITE_P(Presets, RealConvertCommandTest,
                         ::testing::Values(RealSet{"awdemo", "demo", 32},
                                           RealSet{"awfull", "full", 128}),
                         [](const auto& info) { return std::string(info.param.preset); });

}  // namespace
}  // namespace polycart::cmd
