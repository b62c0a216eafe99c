/*
 * Checks the helpers against the real file system and shell: a temporary folder's life, then a
 * child's output, exit status, ending signal and environment.
 */
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace polycart::testsupport {
namespace {

TEST(TempDir, MadeFreshAndRemovedWithItsContents) {
  std::string kept;
  {
    TempDir a, b;
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(std::filesystem::is_directory(a.path()));
    EXPECT_TRUE(std::filesystem::is_empty(a.path()));
    std::filesystem::create_directories(a / "x/y");
    std::ofstream(a.file("x/y/z")) << "data";
    EXPECT_EQ(ReadText(a / "x/y/z"), "data");
    kept = a.path();
  }
  // Checked after the inner scope, once the destructor has run.
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(RunProgram, CapturesOutputStatusAndSignal) {
  TempDir cwd;
  Outcome o = RunProgram("/bin/sh", {"-c", "pwd; echo \"$X\" >&2; read a || exit 3"},
                         {cwd.path(), std::vector<std::string>{"X=set"}});
  EXPECT_EQ(o.status, 3);  // standard input is empty
  EXPECT_EQ(o.signal, 0);
  // The temporary folder may be reached through a symbolic link, so the expected path is resolved
  // first.
  EXPECT_EQ(o.out, std::filesystem::canonical(cwd.path()).string() + "\n");
  EXPECT_EQ(o.err, "set\n");
  // The shell signals itself, so there is a signal but no exit status.
  Outcome killed = RunProgram("/bin/sh", {"-c", "kill -TERM $$"});
  EXPECT_EQ(killed.status, -1);
  EXPECT_EQ(killed.signal, SIGTERM);
  Outcome missing = RunProgram("/nonexistent/program", {});
  EXPECT_EQ(missing.status, -1);
  // A bare name is looked up on PATH; WithEnv adds to our environment.
  ::setenv("POLYCART_TESTSUPPORT_KEPT", "kept", 1);
  // The variable set above must appear with its new value, which shows that WithEnv replaces a
  // setting as well as adding one.
  Outcome env = RunProgram("sh", {"-c", "echo $POLYCART_TESTSUPPORT_KEPT $Y"},
                           {"", WithEnv({"Y=added", "POLYCART_TESTSUPPORT_KEPT=replaced"})});
  EXPECT_EQ(env.out, "replaced added\n");
}

}  // namespace
}  // namespace polycart::testsupport
