/*
 * Checks the option rules at two levels: takeValue on single arguments, including how far it moves
 * the index, then argParser over whole command lines. Error messages are compared in full, so
 * rewording one breaks these tests.
 */
#include "options.h"

#include <gtest/gtest.h>

namespace polycart::cmd {
namespace {

using Args = std::vector<std::string>;

TEST(TakeValue, Forms) {
  struct Case {
    Args args;
    const char* name;
    bool matches;
    std::string value;
    size_t next;  // index after the call
  } cases[] = {
      {{"--out", "x.nes"}, "--out", true, "x.nes", 1},
      {{"--out=x.nes"}, "--out", true, "x.nes", 0},
      {{"--out="}, "--out", true, "", 0},
      {{"--out=a=b"}, "--out", true, "a=b", 0},
      {{"-o", "--config"}, "-o", true, "--config", 1},
      {{"-o=y"}, "-o", true, "y", 0},
      {{"-ox.nes"}, "-o", false, "", 0},
      {{"--output"}, "--out", false, "", 0},
      {{"data"}, "--out", false, "", 0},
  };
  for (const Case& c : cases) {
    // The index ends on the last argument used, not past it: a separate value leaves 1, while
    // "--out=x.nes" leaves 0. The caller's own loop increment then steps on.
    size_t i = 0;
    auto v = takeValue(c.args, &i, c.name);
    // An argument that is not the option is still a success, just without a value.
    ASSERT_TRUE(v.ok()) << c.args[0];
    EXPECT_EQ(v->has_value(), c.matches) << c.args[0];
    if (c.matches) {
      EXPECT_EQ(**v, c.value) << c.args[0];
    }
    EXPECT_EQ(i, c.next) << c.args[0];
  }
  size_t i = 1;
  auto missing = takeValue(Args{"data", "--out"}, &i, "--out");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "flag needs an argument: --out");
}

TEST(ArgParser, FillsFieldsInAnyOrder) {
  argParser p;
  ASSERT_TRUE(p.parse({"data", "--config", "demo", "-o", "x.nes", "--runtime=rt", "extra",
                       "--report", "r.json", "", "--out=y.nes"})
                  .ok());
  EXPECT_EQ(p.positional, (Args{"data", "extra", ""}));
  EXPECT_EQ(p.out, "y.nes");  // the last one wins
  EXPECT_EQ(p.config, "demo");
  EXPECT_EQ(p.runtime, "rt");
  EXPECT_EQ(p.report, "r.json");
  EXPECT_FALSE(p.stringsGiven);

  // An empty value still sets the flag, which is how loadInputs tells it from an absent option.
  argParser s;
  ASSERT_TRUE(s.parse({"--strings="}).ok());
  EXPECT_TRUE(s.stringsGiven);
  EXPECT_EQ(s.strings, "");

  // The value is taken even though it looks like an option, so config stays empty.
  argParser o;
  ASSERT_TRUE(o.parse({"-o", "--config"}).ok());
  EXPECT_EQ(o.out, "--config");
  EXPECT_EQ(o.config, "");
  argParser e;
  ASSERT_TRUE(e.parse({"--out="}).ok());
  EXPECT_EQ(e.out, "");
}

TEST(ArgParser, Errors) {
  struct Case {
    Args args;
    const char* want;
  } cases[] = {
      {{"-x"}, "unrecognised argument \"-x\""},
      {{"-ox.nes"}, "unrecognised argument \"-ox.nes\""},
      {{"--out"}, "flag needs an argument: --out"},
      {{"data", "--strings"}, "flag needs an argument: --strings"},
      {{"-"}, "unrecognised argument \"-\""},
      {{"--bad\tname"}, "unrecognised argument \"--bad\\tname\""},
  };
  for (const Case& c : cases) {
    argParser p;
    Status s = p.parse(c.args);
    ASSERT_FALSE(s.ok()) << c.args[0];
    // The tab in the last case is expected back as a backslash and a t.
    EXPECT_EQ(s.error().message(), c.want);
  }
}

}  // namespace
}  // namespace polycart::cmd
