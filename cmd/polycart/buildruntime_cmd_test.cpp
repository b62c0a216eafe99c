/*
 * Checks how the buildruntime command reads its arguments and passes them to the builder, by
 * calling cmdBuildRuntime directly and comparing the message of its Status. The first test stays
 * inside the argument walk, where a bad argument returns before the builder is called. The second
 * gives well-formed rows outside the builder's range, so its refusal shows that the number
 * arrived. The last lets a build begin in a temporary directory and looks at the files it leaves.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "commands.h"
#include "result/file.h"
#include "testsupport/testsupport.h"

namespace polycart::cmd {
namespace {

// Success becomes a text that no expected message equals, so an unexpected success shows up as a
// plain mismatch.
std::string message(const Status& s) { return s.ok() ? "<ok>" : s.error().message(); }

TEST(BuildRuntimeCmd, ArgumentErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // An empty value after "=" counts as given and fails as a number, unlike an option at the end
  // with no value at all. The value " 8" must be refused although strtoll alone would skip the
  // blank.
  const Case cases[] = {
      {{"--window-row=abc"}, "--window-row needs a number: abc"},
      {{"--window-row", "8x"}, "--window-row needs a number: 8x"},
      {{"--window-row="}, "--window-row needs a number: "},
      {{"--window-row", "+"}, "--window-row needs a number: +"},
      {{"--window-row", " 8"}, "--window-row needs a number:  8"},
      {{"somedir"}, "unrecognised argument \"somedir\""},
      {{""}, "unrecognised argument \"\""},
      {{"--as65=1"}, "unrecognised argument \"--as65=1\""},
      {{"--rootx", "d"}, "unrecognised argument \"--rootx\""},
      {{"--root"}, "flag needs an argument: --root"},
      {{"--window-row"}, "flag needs an argument: --window-row"},
      {{"--as65"},
       "--as65: this build has no as65 fallback assembler; install the cc65 tools (ca65 and ld65) "
       "or use the "
       "tools/build_runtime script instead"},
      // The walk stops at the first bad argument.
      {{"--window-row=x", "--as65"}, "--window-row needs a number: x"},
  };
  for (const Case& c : cases) EXPECT_EQ(message(cmdBuildRuntime(c.args)), c.want) << c.args[0];
}

// The 20-digit row is too large even for strtoll. The parser turns it into INT_MAX, so it fails as
// out of range and not as a malformed number.
TEST(BuildRuntimeCmd, RowReachesTheBuilder) {
  // Refused by the builder before it creates anything, so the default root
  // (the working directory) stays untouched.
  for (std::vector<std::string> args : {std::vector<std::string>{"--window-row", "15"},
                                        {"--window-row=-3"},
                                        {"--window-row", "99999999999999999999"},
                                        {"--window-row=+1"}}) {
    EXPECT_EQ(message(cmdBuildRuntime(args)), "--window-row must be 2-14") << args.back();
  }
}

TEST(BuildRuntimeCmd, RootReachesTheBuilder) {
  testsupport::TempDir tmp;
  const std::string& dir = tmp.path();
  // The generated files are written before the tools are needed; the
  // missing main.s (or tools) then fails the build.
  Status s = cmdBuildRuntime({"--root=" + dir, "--window-row", "+3"});
  // The build may fail for more than one reason, depending on the tools installed, so the message
  // is not checked.
  EXPECT_FALSE(s.ok());
  auto window = ReadFile(JoinPath(dir, "src/gen/window.inc"));
  ASSERT_TRUE(window.ok()) << window.error().message();
  // The sign is gone after parsing. The line feed in the pattern keeps a row such as 30 from
  // matching.
  EXPECT_NE(std::string(window->begin(), window->end()).find("WIN_ROW    = 3\n"),
            std::string::npos);
  EXPECT_TRUE(PathExists(JoinPath(dir, "runtime/upload3.bin")));
}

}  // namespace
}  // namespace polycart::cmd
