/*
 * Tests error chaining, quoting and the file helpers against a real file system. The file tests
 * work in temporary directories and compare whole directory listings, so a leftover temporary
 * shows up as an extra name. Tests that involve signals fork a child to take the signal, and the
 * parent judges it by its wait status.
 */
#include "result/result.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "result/file.h"
#include "result/text.h"
#include "testsupport/testsupport.h"

namespace polycart {
namespace {

TEST(ErrorTest, WrapJoinsMessagesAndKeepsCause) {
  // %02X sets a minimum width, so 0x12C keeps its three digits.
  Error inner = Errorf("resource 0x%02X has no bank", 0x12C);
  Error outer = Error::wrap("part 16001", inner);
  EXPECT_EQ(outer.message(), "part 16001: resource 0x12C has no bank");
  ASSERT_NE(outer.cause(), nullptr);
  EXPECT_EQ(outer.cause()->message(), "resource 0x12C has no bank");
  // Compares addresses: root() must return the stored cause itself, not a copy.
  EXPECT_EQ(&outer.root(), outer.cause());
}

TEST(ResultTest, HoldsValueOrError) {
  Result<int> good = 7;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  // The Error converts through Result's implicit constructor, as it does in a return statement.
  Result<int> bad = Error("boom");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "boom");
  Status s = Ok();
  EXPECT_TRUE(s.ok());
  s = Error("no");
  EXPECT_EQ(s.error().message(), "no");
}

TEST(QuoteTest, EscapesLikeGoQuoting) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"Convert", "\"Convert\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\n", "\"tab\\there\\n\""},
      {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
      {"\xff", "\"\\xff\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xc2\x85", "\"\\u0085\""},
      {"\xc0\xaf", "\"\\xc0\\xaf\""},  // overlong form is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.in;
}

TEST(FileTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
  testsupport::TempDir tmp;
  std::filesystem::path dir = tmp.path();
  ASSERT_TRUE(MakeDirs((dir / "a/b").string()).ok());
  std::string path = (dir / "a/b/out.bin").string();
  ASSERT_TRUE(WriteFileAtomic(path, std::string("first version")).ok());
  // Shorter than the 13 bytes written before, so any remains of the old content would show in the
  // comparison.
  ASSERT_TRUE(WriteFileAtomic(path, Bytes{1, 2, 3}).ok());
  auto got = ReadFile(path);
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(*got, (Bytes{1, 2, 3}));
  auto names = ListDir((dir / "a/b").string());
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, std::vector<std::string>{"out.bin"});
  // The temporary starts with mkstemp's 0600, so 0644 here shows that Commit set the mode.
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));

  auto missing = ReadFile((dir / "nope").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(IsNotExist(missing.error()));
  // The wrapped error must still be recognised, since the check goes to the root of the chain.
  EXPECT_TRUE(IsNotExist(Error::wrap("ctx", missing.error())));
  // The parent directory is missing, so no temporary can be created and the write fails in Create.
  Status bad = WriteFileAtomic((dir / "no/such/dir/x").string(), std::string("x"));
  EXPECT_FALSE(bad.ok());
}

TEST(FileTest, JoinAndDirName) {
  EXPECT_EQ(JoinPath("", "strings.json"), "strings.json");
  EXPECT_EQ(JoinPath("config", "strings.json"), "config/strings.json");
  EXPECT_EQ(JoinPath("config/", "strings.json"), "config/strings.json");
  EXPECT_EQ(DirName("x.nes"), ".");
  EXPECT_EQ(DirName("/tmp/x.nes"), "/tmp");
}

// Gives each test a directory of its own, as GoogleTest builds a new fixture object for every
// test. names() can therefore be compared with the exact set of files that the test expects.
class FileSafetyTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<std::string> names() const {
    auto n = ListDir(dir_);
    // A name that no test expects, so a directory that cannot be listed fails the comparison
    // instead of passing as empty.
    return n.ok() ? *n : std::vector<std::string>{"<unlistable>"};
  }

  testsupport::TempDir tmp_;
  // Must be declared after tmp_: members are initialised in declaration order, and this one reads
  // tmp_.
  std::string dir_ = tmp_.path();
};

// Inputs that are not regular files, or larger than the limit, are refused
// before anything is read: a FIFO without a writer would block for ever, a
// device or a huge sparse file would be read until memory runs out.
TEST_F(FileSafetyTest, ReadFileRefusesWhatIsNotASmallRegularFile) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", path("zero"));
  ASSERT_TRUE(WriteFileAtomic(path("sparse"), std::string("x")).ok());
  // Sets a length of 6 GiB without writing data. The ull suffix is needed because 6 << 30 does not
  // fit an int.
  std::filesystem::resize_file(path("sparse"), 6ull << 30);
  ASSERT_TRUE(WriteFileAtomic(path("small"), std::string("12345678")).ok());
  std::filesystem::create_symlink(path("small"), path("link"));
  ASSERT_TRUE(MakeDirs(path("sub")).ok());
  struct Case {
    std::string name;
    // The file "small" holds 8 bytes and is tried with limits 7 and 8, on both sides of the
    // boundary.
    size_t limit;
    std::string want;  // the error message; empty: read fine
  } cases[] = {
      {"fifo", kMaxReadBytes, "read " + path("fifo") + ": not a regular file"},
      {"zero", kMaxReadBytes, "read " + path("zero") + ": not a regular file"},
      {"sparse", kMaxReadBytes, "read " + path("sparse") + ": larger than 67108864 bytes"},
      {"small", 7, "read " + path("small") + ": larger than 7 bytes"},
      {"small", 8, ""},
      {"link", 8, ""},
      {"sub", kMaxReadBytes, "read " + path("sub") + ": Is a directory"},
  };
  for (const auto& c : cases) {
    auto got = ReadFile(path(c.name), c.limit);
    if (c.want.empty()) {
      ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().message();
      EXPECT_EQ(got->size(), 8u) << c.name;
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error().message(), c.want);
      // These refusals carry EINVAL, EFBIG or EISDIR, none of which may be taken for a missing
      // file.
      EXPECT_FALSE(IsNotExist(got.error())) << c.name;
    }
  }
}

// A target that exists and is not a regular file is refused and left as it
// is; before, a device node or FIFO was replaced by a regular file.
TEST_F(FileSafetyTest, WriteRefusesTargetsThatAreNotRegularFiles) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/null", path("null"));
  ASSERT_TRUE(MakeDirs(path("sub")).ok());
  for (const char* name : {"fifo", "null", "sub"}) {
    Status st = WriteFileAtomic(path(name), std::string("data"));
    ASSERT_FALSE(st.ok()) << name;
    // One message serves all three, because Create checks the target's type before it makes a
    // temporary.
    EXPECT_EQ(st.error().message(), "refusing to replace " + path(name) + ": not a regular file");
  }
  EXPECT_TRUE(std::filesystem::is_fifo(path("fifo")));
  EXPECT_TRUE(std::filesystem::is_symlink(path("null")));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_directory(path("sub")));
  // The listing also proves that no refused write left a temporary behind.
  EXPECT_EQ(names(), (std::vector<std::string>{"fifo", "null", "sub"}));

  // A link to a regular file is still an ordinary target.
  ASSERT_TRUE(WriteFileAtomic(path("plain"), std::string("old")).ok());
  // The check in Create follows the link and finds a regular file, so the write is accepted.
  std::filesystem::create_symlink(path("plain"), path("tolink"));
  EXPECT_TRUE(WriteFileAtomic(path("tolink"), std::string("new")).ok());
}

// The PID of a process that has ended.
pid_t deadPid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// A process killed mid-write leaves its temporary; the next write of the
// same target removes it, and only it.
TEST_F(FileSafetyTest, WriteRemovesStaleTemporariesOfItsTargetOnly) {
  std::string dead = std::to_string(deadPid());
  // The parent process stands for a running writer that is not this process, so the check by kill
  // is reached and not just the comparison with our own PID.
  std::string live = std::to_string(::getppid());
  const std::vector<std::string> stale = {".r.nes.tmp-" + dead + "-a1B2c3"};
  const std::vector<std::string> kept = {
      ".r.nes.tmp-" + live + "-a1B2c3",   // a writer that is still running
      ".r.nes.tmp-" + dead + "-a1B2",     // not a name mkstemp makes
      ".r.nes.tmp-x" + dead + "-a1B2c3",  // no process number
      ".q.nes.tmp-" + dead + "-a1B2c3",   // another target's
      "r.nes.tmp-" + dead + "-a1B2c3",
  };
  // These files are themselves written atomically, but that does not disturb the set: a target
  // named ".r.nes.tmp-..." looks for leftovers starting with "..r.nes.tmp-", which match none of
  // them.
  for (const auto& n : stale) ASSERT_TRUE(WriteFileAtomic(path(n), std::string("x")).ok());
  for (const auto& n : kept) ASSERT_TRUE(WriteFileAtomic(path(n), std::string("x")).ok());
  // "dirABC" has six letters and the PID is dead, so the name passes every check and only the file
  // type saves it.
  ASSERT_TRUE(MakeDirs(path(".r.nes.tmp-" + dead + "-dirABC")).ok());  // not a regular file

  ASSERT_TRUE(WriteFileAtomic(path("r.nes"), std::string("rom")).ok());
  std::vector<std::string> want = kept;
  want.push_back(".r.nes.tmp-" + dead + "-dirABC");
  want.push_back("r.nes");
  // ListDir returns sorted names, so the expected list must be sorted as well.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names(), want);
}

// SIGINT and SIGTERM during a write remove the temporary file, and the
// process still ends by that signal.
TEST_F(FileSafetyTest, SignalDuringWriteRemovesTheTemporary) {
  for (int sig : {SIGINT, SIGTERM}) {
    // The signal has to end a process, so each round spends a child on it.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::signal(sig, SIG_DFL);
      // Comes after the reset to SIG_DFL, because a signal inherited as ignored would be skipped
      // and get no handler.
      RemoveTemporariesOnSignal();
      auto f = PendingFile::Create(path("out.nes"));
      // The exit codes 3, 4 and 5 tell which step went wrong; the parent prints the raw status
      // when the child was not killed by a signal.
      if (!f.ok() || !f->Write(Bytes(100000, 7)).ok()) ::_exit(3);
      if (!std::filesystem::exists(f->TempPath())) ::_exit(4);
      ::raise(sig);
      ::_exit(5);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "signal " << sig << ", status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    // Death by signal runs no destructors, so the handler must have removed the file.
    EXPECT_EQ(names(), std::vector<std::string>{}) << "signal " << sig;
  }
}

// An ignored signal stays ignored (a program started in the background).
TEST_F(FileSafetyTest, IgnoredSignalStaysIgnored) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGINT, SIG_IGN);
    // Finds SIGINT ignored and must not install the handler; otherwise the raise below would kill
    // the child.
    RemoveTemporariesOnSignal();
    auto f = PendingFile::Create(path("out.nes"));
    if (!f.ok()) ::_exit(3);
    ::raise(SIGINT);
    // Reached only if the raise had no effect. The write must then still finish normally.
    if (!f->Write(Bytes{1, 2}).ok() || !f->Commit().ok()) ::_exit(4);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Zero means that the child passed all its steps.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(names(), std::vector<std::string>{"out.nes"});
}

TEST_F(FileSafetyTest, DroppedPendingFileLeavesNothing) {
  {
    auto f = PendingFile::Create(path("out.nes"));
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE(f->Write(Bytes{1}).ok());
    // The one name is the temporary; the target does not exist before Commit.
    EXPECT_EQ(names().size(), 1u);
  }
  // Leaving the block ran the destructor, which removed the temporary.
  EXPECT_EQ(names(), std::vector<std::string>{});
}

TEST_F(FileSafetyTest, SameFileFollowsSpellingsAndLinks) {
  ASSERT_TRUE(MakeDirs(path("d")).ok());
  ASSERT_TRUE(WriteFileAtomic(path("d/a"), std::string("a")).ok());
  ASSERT_TRUE(WriteFileAtomic(path("d/b"), std::string("a")).ok());
  std::filesystem::create_hard_link(path("d/a"), path("hard"));
  std::filesystem::create_symlink(path("d/a"), path("soft"));
  std::filesystem::create_symlink(path("d"), path("dl"));
  // Existing files are compared by device and inode, so d/a and d/b differ despite equal content,
  // while the hard link matches. The cases with d/new take the other path, where nothing exists to
  // compare or just one side does.
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {path("d/a"), path("d/a"), true},
      {path("d/a"), path("d/../d/./a"), true},
      {path("d/a"), path("hard"), true},
      {path("d/a"), path("soft"), true},
      {path("d/a"), path("d/b"), false},
      {path("d/new"), path("dl/new"), true},  // neither exists yet
      {path("d/new"), path("d/other"), false},
      {path("d/new"), path("d/a"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " " << c.b;
}

}  // namespace
}  // namespace polycart
