#include <gtest/gtest.h>

#include <filesystem>

#include "result/file.h"
#include "result/result.h"
#include "result/text.h"

namespace polycart {
namespace {

TEST(ErrorTest, WrapJoinsMessagesAndKeepsCause) {
  Error inner = Errorf("resource 0x%02X has no bank", 0x12C);
  Error outer = Error::wrap("part 16001", inner);
  EXPECT_EQ(outer.message(), "part 16001: resource 0x12C has no bank");
  ASSERT_NE(outer.cause(), nullptr);
  EXPECT_EQ(outer.cause()->message(), "resource 0x12C has no bank");
  EXPECT_EQ(&outer.root(), outer.cause());
}

TEST(ResultTest, HoldsValueOrError) {
  Result<int> good = 7;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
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
  auto dir = std::filesystem::temp_directory_path() / "polycart_result_test";
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(MakeDirs((dir / "a/b").string()).ok());
  std::string path = (dir / "a/b/out.bin").string();
  ASSERT_TRUE(WriteFileAtomic(path, std::string("first version")).ok());
  ASSERT_TRUE(WriteFileAtomic(path, Bytes{1, 2, 3}).ok());
  auto got = ReadFile(path);
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(*got, (Bytes{1, 2, 3}));
  auto names = ListDir((dir / "a/b").string());
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, std::vector<std::string>{"out.bin"});
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0644));

  auto missing = ReadFile((dir / "nope").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(IsNotExist(missing.error()));
  EXPECT_TRUE(IsNotExist(Error::wrap("ctx", missing.error())));
  Status bad = WriteFileAtomic((dir / "no/such/dir/x").string(), std::string("x"));
  EXPECT_FALSE(bad.ok());
  std::filesystem::remove_all(dir);
}

TEST(FileTest, JoinAndDirName) {
  EXPECT_EQ(JoinPath("", "strings.json"), "strings.json");
  EXPECT_EQ(JoinPath("config", "strings.json"), "config/strings.json");
  EXPECT_EQ(JoinPath("config/", "strings.json"), "config/strings.json");
  EXPECT_EQ(DirName("x.nes"), ".");
  EXPECT_EQ(DirName("/tmp/x.nes"), "/tmp");
}

}  // namespace
}  // namespace polycart
