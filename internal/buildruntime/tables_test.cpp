/*
 * Generates the include files into a temporary folder, reads them back as text and checks the
 * numbers the assembler would see. The fixture parses the labelled tables into maps, while the
 * attribute table and the font, which carry no labels, are read by the tests that need them.
 * Expected values are either worked out by hand or recomputed from the defining formula, so a
 * change to a table's scale, length or order shows up here. The window row is a parameter, and
 * several tests generate more than once to see what it changes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "buildruntime/buildruntime.h"
#include "buildruntime/testutil_test.h"

namespace polycart::buildruntime {
namespace {

using testing::parseTables;
using testing::readText;
using testing::splitLines;
using testing::TempDir;

TEST(Emit, GroupsOfSixteen) {
  std::vector<int> v(20);
  // The largest value is 19 * 13 = 247, so the values still fit a byte, and 20 of them force a
  // second, shorter line.
  for (int i = 0; i < 20; i++) v[static_cast<size_t>(i)] = i * 13;
  std::string want =
      "c_bit_x:\n"
      "    .byte $00, $0D, $1A, $27, $34, $41, $4E, $5B, $68, $75, $82, $8F, $9C, $A9, $B6, $C3\n"
      "    .byte $D0, $DD, $EA, $F7\n";
  EXPECT_EQ(emit("c_bit_x", v), want);
  EXPECT_EQ(emit("empty", {}), "empty:\n");
}

// Holds one output folder and the parsed tables for a test. The maps are empty until gen runs, and
// a second gen overwrites both the files and the maps.
class Tables : public ::testing::Test {
 protected:
  void gen(int row) {
    // A failed ASSERT leaves only gen, not the calling test, which then goes on with the maps as
    // they were.
    ASSERT_TRUE(genTables(dir.path(), row).ok());
    tables = parseTables(readText(dir / "tables.inc"));
    rtables = parseTables(readText(dir / "rtables.inc"));
    sfxtables = parseTables(readText(dir / "sfxtables.inc"));
  }
  TempDir dir;
  std::map<std::string, std::vector<int>> tables, rtables, sfxtables;
};

TEST_F(Tables, LabelsInOrderWithTheirLengths) {
  gen(8);
  std::vector<std::pair<std::string, size_t>> wantT = {
      {"row_lo", 96}, {"row_hi", 96}, {"ytab", 256}};
  std::vector<std::pair<std::string, size_t>> wantR = {
      {"rcp_lo", 256}, {"rcp_hi", 256}, {"lmask_x", 160}, {"rmask_x", 160}, {"tile_x", 160}};
  std::vector<std::pair<std::string, size_t>> wantS = {
      {"sfx_tlo", 72}, {"sfx_thi", 72}, {"sfx_rcp", 33}};
  // Collects labels in file order, which the parsed maps lose because std::map sorts its keys.
  auto labels = [](const std::string& text) {
    std::vector<std::string> out;
    for (const auto& l : splitLines(text))
      if (!l.empty() && l.back() == ':') out.push_back(l.substr(0, l.size() - 1));
    return out;
  };
  std::vector<std::string> lt = labels(readText(dir / "tables.inc")),
                           lr = labels(readText(dir / "rtables.inc")),
                           ls = labels(readText(dir / "sfxtables.inc"));
  // The counts must match before the loops below index the label lists by the expected lists'
  // positions.
  ASSERT_EQ(lt.size(), wantT.size());
  ASSERT_EQ(lr.size(), wantR.size());
  ASSERT_EQ(ls.size(), wantS.size());
  for (size_t i = 0; i < wantT.size(); i++) {
    EXPECT_EQ(lt[i], wantT[i].first);
    // A label missing from the map would be inserted here with no values, so it fails on its
    // length.
    EXPECT_EQ(tables[wantT[i].first].size(), wantT[i].second) << wantT[i].first;
  }
  for (size_t i = 0; i < wantS.size(); i++) {
    EXPECT_EQ(ls[i], wantS[i].first);
    EXPECT_EQ(sfxtables[wantS[i].first].size(), wantS[i].second) << wantS[i].first;
  }
  for (size_t i = 0; i < wantR.size(); i++) {
    EXPECT_EQ(lr[i], wantR[i].first);
    EXPECT_EQ(rtables[wantR[i].first].size(), wantR[i].second) << wantR[i].first;
  }
}

TEST_F(Tables, FramePageLinesAndYScale) {
  gen(8);
  for (int i = 0; i < 96; i++) {
    int addr = tables["row_lo"][static_cast<size_t>(i)] | tables["row_hi"][static_cast<size_t>(i)]
                                                              << 8;
    EXPECT_EQ(addr, 0x6000 + 40 * i);
  }
  // 199 is the last line of a 200-line screen and must land on the page's last line, 95; 255 shows
  // that the table goes on without clamping.
  EXPECT_EQ(tables["ytab"][199], 95);
  EXPECT_EQ(tables["ytab"][255], 122);
  EXPECT_EQ(tables["ytab"][0], 0);
}

TEST_F(Tables, ReciprocalsAndMasks) {
  gen(8);
  // Joins the two byte tables back into the 16-bit reciprocal.
  auto r = [&](int j) {
    return rtables["rcp_lo"][static_cast<size_t>(j)] | rtables["rcp_hi"][static_cast<size_t>(j)]
                                                           << 8;
  };
  // 65536 / 1 does not fit 16 bits, so 1 shares the 0 entry with the undefined case j = 0.
  EXPECT_EQ(r(0), 0);
  EXPECT_EQ(r(1), 0);
  EXPECT_EQ(rtables["rcp_hi"][2], 0x80);
  EXPECT_EQ(rtables["rcp_lo"][2], 0x00);
  EXPECT_EQ(r(3), 21845);
  EXPECT_EQ(r(255), 257);
  // Rounding to nearest keeps the error within half a unit; truncation would fail, for example at
  // j = 7, where 65536 / 7 is 9362.29 but at j = 11 it is 5957.82.
  for (int j = 2; j < 256; j++) EXPECT_LE(std::fabs(r(j) - 65536.0 / j), 0.5) << j;

  EXPECT_EQ(rtables["lmask_x"][7], 0x01);
  // Pixel 8 starts the next byte, so the mask is whole again.
  EXPECT_EQ(rtables["lmask_x"][8], 0xFF);
  EXPECT_EQ(rtables["rmask_x"][7], 0xFF);
  EXPECT_EQ(rtables["rmask_x"][0], 0x80);
  for (int i = 0; i < 160; i++) {
    // The left mask keeps pixel i and those right of it in its byte; the
    // right mask keeps pixel i and those left of it: together one bit.
    EXPECT_EQ(
        rtables["lmask_x"][static_cast<size_t>(i)] & rtables["rmask_x"][static_cast<size_t>(i)],
        0x80 >> (i % 8));
    EXPECT_EQ(rtables["tile_x"][static_cast<size_t>(i)], i / 8);
  }
}

TEST_F(Tables, SoundTimersAndDecrements) {
  gen(8);
  auto t = [&](int k) {
    return sfxtables["sfx_tlo"][static_cast<size_t>(k)] |
           sfxtables["sfx_thi"][static_cast<size_t>(k)] << 8;
  };
  EXPECT_EQ(t(0), 2033);
  EXPECT_EQ(t(12), 1016);
  EXPECT_EQ(t(71), 33);
  // Strictly falling timers also show that no two notes were clamped to the same limit.
  for (int k = 1; k < 72; k++) EXPECT_LT(t(k), t(k - 1)) << k;
  const auto& rcp = sfxtables["sfx_rcp"];
  EXPECT_EQ(std::vector<int>(rcp.begin(), rcp.begin() + 9),
            (std::vector<int>{0, 255, 128, 85, 64, 51, 43, 37, 32}));
  // 256 / 30 is 8.53 and rounds to 9; 256 / 31 and 256 / 32 both give 8.
  EXPECT_EQ(std::vector<int>(rcp.end() - 3, rcp.end()), (std::vector<int>{9, 8, 8}));
}

// Decodes the attribute table: palette of 16 x 16 quadrant (qx, qy).
int quadrantPalette(const std::vector<int>& attr, int qx, int qy) {
  // A byte covers 2 x 2 quadrants, eight bytes to a row. Quadrant (3, 5) is in byte 2 * 8 + 1 =
  // 17, field 3, so its palette is in bits 6 and 7.
  int byte = attr[static_cast<size_t>((qy / 2) * 8 + qx / 2)];
  int s = (qy % 2) * 2 + qx % 2;
  return (byte >> (2 * s)) & 3;
}

TEST_F(Tables, AttributeTableMarksTheWindow) {
  gen(8);
  std::string text = readText(dir / "attr.inc");
  EXPECT_EQ(splitLines(text).size(), 4u);
  // The file has no label, so the parser files its values under the empty key.
  auto attr = parseTables(text)[""];
  ASSERT_EQ(attr.size(), 64u);
  // Columns 3 to 12 begin and end in the middle of a byte: $44 sets only the right quadrants and
  // $11 only the left ones. For row 8 the quadrant rows are 4 to 9, which fill attribute rows 2 to
  // 4 exactly.
  std::vector<int> windowRow = {0x00, 0x44, 0x55, 0x55, 0x55, 0x55, 0x11, 0x00};
  for (int m = 0; m < 8; m++) {
    std::vector<int> got(attr.begin() + 8 * m, attr.begin() + 8 * m + 8);
    EXPECT_EQ(got, m >= 2 && m <= 4 ? windowRow : std::vector<int>(8, 0)) << "attribute row " << m;
  }
}

TEST_F(Tables, AttributeTableForEveryRow) {
  for (int row = 2; row <= 14; row++) {
    gen(row);
    auto attr = parseTables(readText(dir / "attr.inc"))[""];
    ASSERT_EQ(attr.size(), 64u);
    for (int qy = 0; qy < 16; qy++) {
      for (int qx = 0; qx < 16; qx++) {
        bool inside = qx >= 3 && qx <= 12 && qy >= row / 2 && qy <= row / 2 + 5;
        EXPECT_EQ(quadrantPalette(attr, qx, qy), inside ? 1 : 0)
            << "row " << row << " quadrant " << qx << "," << qy;
      }
    }
  }
  // An odd row: quadrant rows 3 to 8 for row 7.
  gen(7);
  // 7 / 2 rounds down to 3, so the window's six quadrant rows start half a quadrant above tile row
  // 7.
  auto attr = parseTables(readText(dir / "attr.inc"))[""];
  EXPECT_EQ(quadrantPalette(attr, 5, 2), 0);
  EXPECT_EQ(quadrantPalette(attr, 5, 3), 1);
  EXPECT_EQ(quadrantPalette(attr, 5, 8), 1);
  EXPECT_EQ(quadrantPalette(attr, 5, 9), 0);
}

TEST_F(Tables, OnlyAttributesDependOnTheRow) {
  gen(2);
  std::string t2 = readText(dir / "tables.inc"), r2 = readText(dir / "rtables.inc");
  std::string f2 = readText(dir / "font.inc"), a2 = readText(dir / "attr.inc");
  gen(14);
  EXPECT_EQ(readText(dir / "tables.inc"), t2);
  EXPECT_EQ(readText(dir / "rtables.inc"), r2);
  EXPECT_EQ(readText(dir / "font.inc"), f2);
  // Guards the comparisons above: the row did reach the generator.
  EXPECT_NE(readText(dir / "attr.inc"), a2);
}

TEST_F(Tables, FontLines) {
  gen(8);
  auto lines = splitLines(readText(dir / "font.inc"));
  // One line for each code from 32 to 95, so a character's line is its code minus 32.
  ASSERT_EQ(lines.size(), 64u);
  EXPECT_EQ(lines[0], "    .byte $00, $00, $00, $00  ; ' '");
  EXPECT_EQ(lines['\'' - 32], "    .byte $40, $40, $00, $00  ; \"'\"");
  EXPECT_EQ(lines['\\' - 32], "    .byte $80, $40, $40, $20  ; '\\\\'");
  // A: .#. #.# ### #.#
  EXPECT_EQ(lines['A' - 32], "    .byte $40, $A0, $E0, $A0  ; 'A'");
  EXPECT_EQ(lines['_' - 32], "    .byte $00, $00, $00, $E0  ; '_'");
}

TEST(GenTables, WriteErrorIsReturned) {
  TempDir dir;
  // The subfolder was never created, so the first write fails, and the error must name that first
  // file.
  Status s = genTables(dir / "missing", 8);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().message().find("tables.inc"), std::string::npos) << s.error().message();
}

}  // namespace
}  // namespace polycart::buildruntime
