/*
 * Checks the report text byte for byte, since the layout itself is part of the contract.
 * Whole-string comparisons cover a single part and an empty report, while the case with two parts
 * searches for fragments around the commas and then parses the text with nlohmann::json. Most
 * cases start from part16001 and turn the bytes into a string through text. writeIntList is also
 * tested directly.
 */
#include "nesconvert/report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace polycart::nesconvert {
namespace {

std::string text(const Report& r) {
  Bytes b = JSON(r);
  return std::string(b.begin(), b.end());
}

// The values differ where they can, so that two swapped keys would mostly show up in the
// comparison; the colour table counts 0 to 15.
PartReport part16001() {
  PartReport p;
  p.Pid = 16001;
  p.ColourPlans = 3;
  p.Bytecode = 5000;
  p.Polygons = 9000;
  p.Polygons2 = 0;
  p.Bitmaps = 1;
  p.SoundsIgnored = 4;
  p.MusicIgnored = 1;
  for (int i = 0; i < 16; i++) p.Lut[i] = i;
  return p;
}

TEST(ReportTest, OnePartLayoutLineByLine) {
  Report r;
  // Both DPCM counts stay 0 here, so the expected text ends after data_banks.
  r.Parts.push_back(part16001());
  r.BanksUsed = 12;
  r.RomKB = 256;
  r.DataBanks = 5;
  std::string want =
      "{\n"
      " \"parts\": {\n"
      "  \"16001\": {\n"
      "   \"colour_plans\": 3,\n"
      "   \"bytecode\": 5000,\n"
      "   \"polygons\": 9000,\n"
      "   \"polygons2\": 0,\n"
      "   \"bitmaps\": 1,\n"
      "   \"sounds_ignored\": 4,\n"
      "   \"music_ignored\": 1,\n"
      "   \"unreadable_at\": [],\n"
      "   \"lut\": [\n";
  // Only the first 15 table values carry a comma; the sixteenth is written out below without one.
  for (int i = 0; i < 15; i++) want += "    " + std::to_string(i) + ",\n";
  want +=
      "    15\n"
      "   ]\n"
      "  }\n"
      " },\n"
      " \"banks\": {\n"
      "  \"used\": 12,\n"
      "  \"rom_kb\": 256,\n"
      "  \"data_banks\": 5\n"
      " }\n"
      "}";
  EXPECT_EQ(text(r), want);
}

TEST(ReportTest, UnreadableOffsetsTwoPartsAndDPCM) {
  Report r;
  PartReport a = part16001();
  a.UnreadableAt = {12, 40};
  PartReport b = part16001();
  b.Pid = 16002;
  r.Parts = {a, b};
  r.DPCMBanks = 1;
  std::string t = text(r);
  EXPECT_NE(t.find("   \"unreadable_at\": [\n    12,\n    40\n   ],\n   \"lut\": [\n"),
            std::string::npos);
  // The first part's closing line has a comma, the second's does not.
  EXPECT_NE(t.find("    15\n   ]\n  },\n  \"16002\": {\n"), std::string::npos);
  EXPECT_NE(t.find("    15\n   ]\n  }\n },\n \"banks\""), std::string::npos);
  // One DPCM count suffices to write both lines.
  EXPECT_NE(t.find("  \"data_banks\": 0,\n  \"dpcm_samples\": 0,\n  \"dpcm_banks\": 1\n }\n}"),
            std::string::npos);
  EXPECT_EQ(t.back(), '}');

  // The text is JSON and carries the values under their keys.
  auto j = nlohmann::json::parse(t);
  EXPECT_EQ(j["parts"]["16001"]["unreadable_at"], nlohmann::json({12, 40}));
  EXPECT_EQ(j["parts"]["16002"]["lut"][15], 15);
  EXPECT_EQ(j["banks"]["dpcm_banks"], 1);
}

// A report without parts gives {} on the same line as its key, and a negative count is printed
// with its sign.
TEST(ReportTest, NoPartsAndNegativeValues) {
  Report r;
  r.BanksUsed = -3;
  std::string t = text(r);
  EXPECT_EQ(t,
            "{\n \"parts\": {},\n \"banks\": {\n  \"used\": -3,\n  \"rom_kb\": 0,\n"
            "  \"data_banks\": 0\n }\n}");
}

TEST(ReportTest, WriteIntList) {
  struct Case {
    std::vector<int> list;
    int indent;
    std::string want;
  } cases[] = {
      {{}, 3, "[]"},
      {{7}, 0, "[\n 7\n]"},
      {{-1, 2}, 2, "[\n   -1,\n   2\n  ]"},
  };
  for (const Case& c : cases) {
    // Starting from a non-empty string shows that the function appends and leaves earlier text
    // alone.
    std::string out = "x";
    writeIntList(out, c.list, c.indent);
    EXPECT_EQ(out, "x" + c.want);
  }
}

}  // namespace
}  // namespace polycart::nesconvert
