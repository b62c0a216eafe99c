// Runs the built program to check its output and exit statuses.
#include "commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "guard.h"
#include "result/file.h"
#include "testsupport/testsupport.h"

namespace polycart::cmd {
namespace {

using testsupport::Outcome;

// Runs the real binary in a process of its own, because a failing sub-command ends its process and
// would take the tests with it. Each test has its own temporary directory.
class ProgramTest : public ::testing::Test {
 protected:
  Outcome runProgram(const std::vector<std::string>& args) {
    return testsupport::RunProgram(POLYCART_BINARY, args);
  }

  // A data directory with two entries, files in mixed case.
  std::string makeData() {
    std::string d = dir_ + "/data";
    EXPECT_TRUE(MakeDirs(d).ok());
    Bytes list = {0, 2, 0, 0, 0, 0, 0, 0x0D, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0x12, 0x34, 0,
                  6, 0, 0, 0, 0, 0, 1, 0,    0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0,    0xFF};
    // The name is in mixed case on purpose: the info test passes only if the program finds the
    // file whatever its case.
    EXPECT_TRUE(WriteFileAtomic(d + "/Memlist.Bin", list).ok());
    return d;
  }

  testsupport::TempDir tmp_;
  // Initialised from tmp_, so it must stay declared after it.
  std::string dir_ = tmp_.path();
};

// A missing or unknown command ends with status 2 and leaves the message on standard error. Names
// are case-sensitive, so "Convert" is unknown. Quotes and line feeds in a name are escaped, which
// keeps the message on one line.
TEST_F(ProgramTest, UsageAndUnknownCommands) {
  Outcome none = runProgram({});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "usage: polycart <convert|info|buildruntime|fetch-demo|fetch-full> ...\n");
  EXPECT_EQ(none.out, "");
  Outcome caps = runProgram({"Convert"});
  EXPECT_EQ(caps.status, 2);
  EXPECT_EQ(caps.err, "polycart: unknown command \"Convert\"\n");
  Outcome odd = runProgram({"say \"hi\"\n"});
  EXPECT_EQ(odd.status, 2);
  EXPECT_EQ(odd.err, "polycart: unknown command \"say \\\"hi\\\"\\n\"\n");
}

// A command's own help text.
std::string usageOf(const std::string& name) {
  for (const Command& c : commands())
    if (name == c.name) return c.usage;
  // Records the failure and goes on. The fatal assertions can't be used in a function that returns
  // a value.
  ADD_FAILURE() << "no command " << name;
  return "";
}

TEST_F(ProgramTest, HelpAndVersion) {
  // This index and the ones in the cases below rely on the table order, which
  // TableMatchesTheUsageLine checks.
  const std::string convertHelp = commands()[0].usage;
  const std::string previewHelp = usageOf("preview");
  // Status 0 goes with help, 1 with bad arguments to a known command and 2 with an unknown
  // command. In "preview --rom -h" the -h is taken as the value of --rom, so no help is printed
  // and the command runs on to find -o missing.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"--help"}, 0, usageText(), ""},
      {{"-h"}, 0, usageText(), ""},
      {{"help"}, 0, usageText(), ""},
      {{"help", "convert"}, 0, convertHelp, ""},
      {{"convert", "--help"}, 0, convertHelp, ""},
      {{"convert", "-o", "x.nes", "-h", "data"}, 0, convertHelp, ""},
      {{"buildruntime", "--root", "/nonexistent", "--help"}, 0, commands()[2].usage, ""},
      {{"fetch-demo", "-h"}, 0, commands()[3].usage, ""},
      {{"help", "preview"}, 0, previewHelp, ""},
      {{"preview", "--help"}, 0, previewHelp, ""},
      {{"preview", "-o", "out", "data", "-h"}, 0, previewHelp, ""},
      // --rom takes a value like the other options.
      {{"preview", "--rom", "-h"}, 1, "", "polycart: the -o/--out argument is required\n"},
      {{"preview", "-o", "out", "--rom"}, 1, "", "polycart: flag needs an argument: --rom\n"},
      {{"preview", "-o", "out"}, 1, "", "polycart: a data directory is required\n"},
      {{"preview", "-o", "out", "--rom", "x.nes", "-q", "data"},
       1,
       "",
       "polycart: unrecognised argument \"-q\"\n"},
      // An option's value is never a request for help.
      {{"info", "-o", "--help"}, 1, "", "polycart: a data directory is required\n"},
      {{"help", "Convert"}, 2, "", "polycart: unknown command \"Convert\"\n"},
      {{"--helpme"}, 2, "", "polycart: unknown command \"--helpme\"\n"},
  };
  for (const Case& c : cases) {
    Outcome o = runProgram(c.args);
    // The label holds only the first two arguments, so cases that begin alike share it.
    std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(o.status, c.status) << what;
    EXPECT_EQ(o.out, c.out) << what;
    EXPECT_EQ(o.err, c.err) << what;
  }
  Outcome v = runProgram({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, versionText());
  // Comparing with versionText alone would also pass if that text were wrong, so the start is
  // checked on its own.
  EXPECT_EQ(v.out.rfind("polycart ", 0), 0u) << v.out;
}

// Keeps the hand-written help in step with the command table: a new command must appear in the
// usage, and its options with a value in its own help.
TEST(Commands, HelpNamesEveryCommandAndOption) {
  std::string usage = usageText();
  for (const Command& c : commands()) {
    // The blanks around the name tie the match to the command's own line. In the usage line the
    // names stand between bars and would not match.
    EXPECT_NE(usage.find(std::string("  ") + c.name + " "), std::string::npos) << c.name;
    EXPECT_NE(usage.find(c.help), std::string::npos) << c.name;
    std::string own = c.usage;
    // A search from the end that may start only at position 0 is a test for a prefix.
    EXPECT_EQ(own.rfind(std::string("usage: polycart ") + c.name, 0), 0u) << own;
    for (const char* opt : c.valued) {
      if (std::string(c.name) == "info") continue;  // accepted and ignored
      EXPECT_NE(own.find(opt), std::string::npos) << c.name << " " << opt;
    }
  }
}

TEST_F(ProgramTest, InfoListsTheDirectory) {
  std::string data = makeData();
  // One line for each of the two entries made by makeData. Number and bank are in hex, the two
  // sizes in decimal, padded so that the columns line up.
  const char* want =
      "0x00 type 2 bank 0D packed      3 size   4660\n"
      "0x01 type 6 bank 01 packed  65536 size  65536\n";
  Outcome o = runProgram({"info", data});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, want);
  // Options are accepted and ignored; only the first directory counts.
  Outcome opt = runProgram({"info", "-o", "whatever", data, "/nonexistent"});
  EXPECT_EQ(opt.status, 0) << opt.err;
  EXPECT_EQ(opt.out, want);
}

// In "info -o x" the x is the value of -o, which leaves no directory. Each case must leave
// standard output empty, so the message can't mix with a listing.
TEST_F(ProgramTest, InfoErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"info"}, "polycart: a data directory is required\n"},
      {{"info", "-o", "x"}, "polycart: a data directory is required\n"},
      {{"info", "--out"}, "polycart: flag needs an argument: --out\n"},
      {{"info", "-v", "d"}, "polycart: unrecognised argument \"-v\"\n"},
      {{"info", dir_ + "/none"}, "polycart: no MEMLIST.BIN in " + dir_ + "/none\n"},
  };
  for (const Case& c : cases) {
    Outcome o = runProgram(c.args);
    EXPECT_EQ(o.status, 1) << c.args.back();
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
  }
}

TEST_F(ProgramTest, EveryCommandIsDispatched) {
  // A sub-command that fails ends with status 1 and its message; none of
  // them is reported as unknown.
  for (const Command& c : commands()) {
    // An option that no command knows makes each of them fail on its arguments. Status 1 then
    // shows that the name was found, since an unknown name gives 2.
    Outcome o = runProgram({c.name, "--no-such-option-anywhere"});
    EXPECT_EQ(o.status, 1) << c.name;
    EXPECT_EQ(o.err.rfind("polycart: ", 0), 0u) << o.err;
    EXPECT_EQ(o.err.find("unknown command"), std::string::npos) << o.err;
  }
}

TEST(Commands, TableMatchesTheUsageLine) {
  // The usage line names the first five, in table order; preview follows.
  std::string names;
  // Joins the names in table order, so moving a row fails the test just as a missing or renamed
  // one does.
  for (const Command& c : commands()) {
    names += (names.empty() ? "" : "|") + std::string(c.name);
    EXPECT_NE(std::string(c.help), "");
  }
  EXPECT_EQ(names, "convert|info|buildruntime|fetch-demo|fetch-full|preview");
}

// An exception that reaches the top ends the program with a message and
// status 1 (before, std::bad_alloc aborted it with status 134).
TEST(GuardedDeathTest, ExceptionsEndTheProgramWithAMessage) {
  // EXPECT_EXIT runs the statement in a child process, so the exit doesn't end the tests, and
  // matches the pattern against its standard error. The anchors allow no other output there.
  EXPECT_EXIT(Guarded([]() -> int { throw std::bad_alloc(); }), ::testing::ExitedWithCode(1),
              "^polycart: out of memory\n$");
  EXPECT_EXIT(Guarded([]() -> int { throw std::runtime_error("boom"); }),
              ::testing::ExitedWithCode(1), "^polycart: internal error: boom\n$");
  // A thrown int is not a std::exception and has no text to show, so the message ends without a
  // detail.
  EXPECT_EXIT(Guarded([]() -> int { throw 7; }), ::testing::ExitedWithCode(1),
              "^polycart: internal error\n$");
  // Without an exception the result is passed through and the process goes on, so no child process
  // is needed.
  EXPECT_EQ(Guarded([] { return 3; }), 3);
}

// Calls cmdInfo in this process, so the listing has to be captured from standard output.
TEST(Commands, InfoOnRealData) {
  const char* env = std::getenv("POLYCART_DATA");
  std::string dir = JoinPath(env != nullptr ? env : "../shared/data", "awdemo");
  // Without the game data the test is skipped, not failed.
  if (!PathExists(dir)) GTEST_SKIP() << "no game data in " << dir;
  testing::internal::CaptureStdout();
  Status s = cmdInfo({dir});
  // The capture ends before the first ASSERT. If that one returned early with the capture still
  // on, later output would be swallowed.
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(s.ok()) << s.error().message();
  // One line per resource of the directory, numbered from 0x00.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 146);
  EXPECT_EQ(out.rfind("0x00 type ", 0), 0u);
  // The numbers are in hex and start at 0, so the last of 146 entries is 145, or 0x91. The line
  // feed in front ties the match to the start of a line.
  EXPECT_NE(out.find("\n0x91 type "), std::string::npos);
}

}  // namespace
}  // namespace polycart::cmd
