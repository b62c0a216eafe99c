// The fetch commands as a user runs them: the built program, started in a
// temporary working folder with a temporary home folder.
#include <gtest/gtest.h>

#include "awbase/awbase.h"
#include "fetch/fixtures.h"
#include "fetch/testserver.h"
#include "result/file.h"
#include "result/text.h"
#include "testsupport/testsupport.h"

namespace polycart::fetch {
namespace {

using testing::ADFBuilder;
using testing::TempDir;

using testsupport::Outcome;

// Runs polycart with args in folder cwd, with HOME set to cwd and no proxy.
Outcome polycart(const std::string& cwd, const std::vector<std::string>& args) {
  return testsupport::RunProgram(
      POLYCART_BIN, args,
      {cwd, std::vector<std::string>{"HOME=" + cwd, "PATH=/usr/bin:/bin", "no_proxy=127.0.0.1"}});
}

TEST(FetchCommands, OptionErrors) {
  TempDir cwd;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The second case has both a bad option and too many positionals, and the option is the one
  // reported. Options of one command are unknown to the other: --from belongs to fetch-full, --url
  // to fetch-demo.
  std::vector<Case> cases = {
      {{"fetch-demo", "a", "b"}, "too many positional arguments"},
      {{"fetch-demo", "-x", "a", "b"}, "unrecognised argument \"-x\""},
      {{"fetch-demo", "a", "--url"}, "flag needs an argument: --url"},
      {{"fetch-demo", "--from=x"}, "unrecognised argument \"--from=x\""},
      {{"fetch-full", "a", "b"}, "too many positional arguments"},
      {{"fetch-full", "--url=x"}, "unrecognised argument \"--url=x\""},
      {{"fetch-full", "--strings"}, "flag needs an argument: --strings"},
  };
  for (const auto& c : cases) {
    // Reads the first two arguments, so a new case needs at least two.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Outcome r = polycart(cwd.path(), c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "polycart: " + c.err + "\n");
    // Empty standard output shows that the command stopped before logging its first step.
    EXPECT_EQ(r.out, "");
  }
}

TEST(FetchCommands, FetchFullFromImagesThenInfo) {
  TempDir cwd;
  testing::Game game;
  ADFBuilder disk(true);
  disk.File(ADFBuilder::kRoot, "another", game.program(game.memlist));
  disk.File(ADFBuilder::kRoot, "bank01", game.banks[1]);
  disk.File(ADFBuilder::kRoot, "bank03", game.banks[3]);
  // The images lie below the install folder, so --from is tested with the folder a user would
  // name, not the one holding the disks.
  ASSERT_TRUE(MakeDirs(cwd / "install/Bonus/rom Amiga").ok());
  ASSERT_TRUE(WriteFileAtomic(cwd / "install/Bonus/rom Amiga/disk1.adf", disk.image()).ok());

  // Without --strings the file goes to config/strings.json of the working
  // folder; the output folder defaults to data-full.
  Outcome r = polycart(cwd.path(), {"fetch-full", "--from", cwd / "install"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The output is compared as a whole, with paths printed as they were given: the install folder
  // in full, the default folders relative to the working folder.
  EXPECT_EQ(r.out,
            "extracting from " + (cwd / "install") + "\nreading disk1.adf\n" +
                Sprintf("extracted MEMLIST.BIN + 2 banks to data-full (%d resources verified)\n",
                        29 - game.omitted) +
                Sprintf("    %d resources omitted: BANK02 not on the disks\n", game.omitted) +
                "wrote config/strings.json (3 full-game strings extracted, 3 total)\n");
  EXPECT_TRUE(PathExists(cwd / "config/strings.json"));

  // info lists every entry of the written directory.
  Outcome info = polycart(cwd.path(), {"info", "data-full"});
  ASSERT_EQ(info.status, 0) << info.err;
  std::string want;
  // The expected listing comes from the fixture's own table, not from the written file, so damage
  // done while writing would show.
  for (const auto& e : awbase::ParseMemlist(game.memlist)) {
    want += Sprintf("0x%02X type %d bank %02X packed %6u size %6u\n", e.Num, e.Type, e.Bank,
                    e.Packed, e.Size);
  }
  EXPECT_EQ(info.out, want);
  // A fixed count guards against both sides going wrong alike, for instance two empty listings
  // that compare equal.
  EXPECT_EQ(std::count(info.out.begin(), info.out.end(), '\n'), 30);

  // An empty --strings value turns string extraction off.
  Outcome quiet = polycart(
      cwd.path(), {"fetch-full", "--strings=", "--from=" + (cwd / "install"), "elsewhere"});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out.find("wrote"), std::string::npos);
  EXPECT_TRUE(PathExists(cwd / "elsewhere/MEMLIST.BIN"));
}

TEST(FetchCommands, FetchFullWithoutSteam) {
  TempDir cwd;
  // The working folder doubles as HOME and is empty, so there is no Steam library to find.
  Outcome r = polycart(cwd.path(), {"fetch-full"});
  EXPECT_EQ(r.status, 1);
  // With no output folder given, the suggested command ends in the default, data-full.
  EXPECT_EQ(r.err,
            "polycart: Another World: 20th Anniversary Edition not found in any Steam library "
            "(appid 233550).\n"
            "Install it through Steam, or pass the install folder directly:\n"
            "  polycart fetch-full --from \"<install dir>\" data-full\n");
}

TEST(FetchCommands, FetchDemoFromLocalServer) {
  TempDir cwd;
  // The archive keeps its file in a folder, which must be dropped from the written name. One byte
  // is enough as content, because the demo's table is copied without being parsed.
  Bytes zip = testing::MakeZip({{"OOTWDEMO/MEMLIST.BIN", testing::toBytes("m")}});
  testing::TestServer server({{"/d.zip", testing::OK(std::string(zip.begin(), zip.end()))}});
  Outcome r = polycart(cwd.path(), {"fetch-demo", "--strings=", "--url", server.url("/d.zip")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Progress lines and the final count all go to standard output. With strings turned off the
  // missing program is no error, so one file is a success.
  EXPECT_EQ(r.out, "[+] Downloading the 1991 Another World DOS demo\n    " + server.url("/d.zip") +
                       "\n[+] Downloaded " + std::to_string(zip.size()) +
                       " bytes, extracting...\n    -> MEMLIST.BIN (1 bytes)\n"
                       "[SUCCESS] 1 files in data \u2014 now run: make\n");
  EXPECT_TRUE(PathExists(cwd / "data/MEMLIST.BIN"));
  // The default strings file needs the executable, which this archive lacks.
  Outcome s = polycart(cwd.path(), {"fetch-demo", "--url=" + server.url("/d.zip"), "out"});
  EXPECT_EQ(s.status, 1);
  EXPECT_EQ(s.err, "polycart: the archive had no OOTWDEMO.EXE for string extraction\n");
}

}  // namespace
}  // namespace polycart::fetch
