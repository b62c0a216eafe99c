#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "awbase/awbase.h"
#include "result/file.h"

namespace polycart::awbase {
namespace {

using Code = std::vector<uint8_t>;

TEST(InstrLen, Lengths) {
  struct Case {
    Code code;
    int pos, len;
    bool ok;
  } cases[] = {
      {{0x00}, 0, 4, true},        // opSet; the length is not tested against the end
      {{0x05}, 0, 1, true},        // opRet
      {{0x0A, 0x40}, 0, 7, true},  // opCondJmp with a 16-bit second operand
      {{0x0A, 0x80}, 0, 6, true},  // ... with a variable
      {{0x0A, 0x00}, 0, 6, true},  // ... with a byte value
      {{0x0A, 0xC0}, 0, 6, true},  // bits 7 and 6 set: a variable
      {{0x0A}, 0, 0, false},       // condition byte missing
      {{0x12}, 0, 6, true},        // opDrawString
      {{0x1A}, 0, 6, true},        // opMusic
      {{0x1B}, 0, 0, false},      {{0x3F}, 0, 0, false},
      {{0x40}, 0, 7, true},   // sprite: 16-bit x and y, no zoom
      {{0x41}, 0, 8, true},   // ... plus zoom (bits 1 and 0 differ)
      {{0x43}, 0, 7, true},   // bits 1 and 0 equal: no zoom
      {{0x7C}, 0, 5, true},   // one-byte x and y
      {{0x80}, 0, 4, true},   // opCine
      {{0x06}, 1, 0, false},  // outside the code
      {{0x06}, -1, 0, false},
  };
  for (const Case& c : cases) {
    auto [len, ok] = InstrLen(c.code, c.pos);
    EXPECT_EQ(ok, c.ok) << int(c.code[0]);
    if (c.ok) {
      EXPECT_EQ(len, c.len) << int(c.code[0]);
    }
  }
}

TEST(ScanBytecode, SmallPrograms) {
  EXPECT_EQ(ScanBytecode(Code{}).Reached, 0);
  EXPECT_TRUE(ScanBytecode(Code{}).Bad.empty());

  ScanOut bad = ScanBytecode(Code{0x1B});
  EXPECT_EQ(bad.Bad, std::vector<int>{0});
  EXPECT_EQ(bad.Reached, 1);

  ScanOut self = ScanBytecode(Code{0x07, 0x00, 0x00});
  EXPECT_EQ(self.Reached, 1);
  EXPECT_TRUE(self.Bad.empty());

  // A sprite of 8 bytes with its last byte missing is bad at its own offset.
  ScanOut sprite = ScanBytecode(Code{0x06, 0x41, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(sprite.Bad, std::vector<int>{1});
  EXPECT_EQ(sprite.Reached, 2);
}

TEST(ScanBytecode, LoadsSoundsAndMusic) {
  Code code = {
      0x19, 0x3E, 0x80,              // load 16000: a resource
      0x19, 0x3E, 0x81,              // load 16001: a part
      0x19, 0x00, 0x00,              // load 0: a resource
      0x18, 0x00, 0x00, 1, 2, 3,     // sound 0: counted only
      0x18, 0x00, 0x2C, 1, 2, 3,     // sound 0x2C
      0x1A, 0x00, 0x00, 0, 0, 0,     // music 0: counted only
      0x1A, 0x00, 0x07, 0, 0, 0,     // music 7
      0x12, 0x01, 0xF4, 1, 2, 0x25,  // string 500 in colour 5
      0x0B, 0x1F, 0x00,              // palette 31
      0x11,                          // kill
  };
  ScanOut s = ScanBytecode(code);
  EXPECT_EQ(s.Resources, (std::set<int>{0, 16000}));
  EXPECT_EQ(s.Parts, (std::set<int>{16001}));
  EXPECT_EQ(s.Sounds, 2);
  EXPECT_EQ(s.SoundRes, (std::set<int>{0x2C}));
  EXPECT_EQ(s.Music, 2);
  EXPECT_EQ(s.Modules, (std::set<int>{7}));
  EXPECT_EQ(s.Strings, (std::set<int>{500}));
  EXPECT_EQ(s.TextOrder, std::vector<int>{5});
  EXPECT_EQ(s.Palettes, (std::set<int>{31}));
  EXPECT_EQ(s.Reached, 10);
  EXPECT_TRUE(s.Bad.empty());
}

TEST(ScanBytecode, TargetsOutsideDroppedInsideDecodedFromThere) {
  Code code = {
      0x04, 0x10, 0x00,        // 0: call 0x1000, outside: dropped; falls through
      0x09, 0x05, 0x00, 0x0A,  // 3: dbra -> 10; falls through
      0x07, 0x00, 0x0B,        // 7: jmp -> 11, inside the instruction at 10
      0x0E, 0x00, 0x13,        // 10: fill colour 0x13, i.e. 3
      0x0E, 0x00, 0x03,        // 13: fill colour 3
      0x11,                    // 16: kill
  };
  // From 11: opSet (00 13 0E 00), then opAddConst at 15 runs past the end.
  ScanOut s = ScanBytecode(code);
  EXPECT_EQ(s.Bad, std::vector<int>{15});
  EXPECT_EQ(s.Reached, 8);  // 0 3 7 11 15 10 13 16
  EXPECT_EQ(s.Fills, (std::map<int, int>{{3, 2}}));
  EXPECT_EQ(s.FillOrder, std::vector<int>{3});
}

TEST(ScanBytecode, BranchesAreWalkedLastPushedFirst) {
  // Two calls push 20 then 26; 26 (fill 9) is walked before 20 (fill 8).
  Code code(32, 0x05);
  Code head = {0x04, 0x00, 0x14, 0x04, 0x00, 0x1A, 0x0E, 0x00, 0x01, 0x05};
  std::copy(head.begin(), head.end(), code.begin());
  Code at20 = {0x0E, 0x00, 0x08, 0x05};
  Code at26 = {0x0E, 0x00, 0x09, 0x05};
  std::copy(at20.begin(), at20.end(), code.begin() + 20);
  std::copy(at26.begin(), at26.end(), code.begin() + 26);
  ScanOut s = ScanBytecode(code);
  EXPECT_EQ(s.FillOrder, (std::vector<int>{1, 9, 8}));
  EXPECT_EQ(s.Reached, 4 + 2 + 2);
}

std::string dataDir() {
  const char* env = std::getenv("POLYCART_DATA");
  return env != nullptr ? env : "../shared/data";
}

// The built-in part table's bytecode resources of the full game.
const int kPartCode[][2] = {{16000, 0x15}, {16001, 0x18}, {16002, 0x1B},
                            {16003, 0x1E}, {16004, 0x21}, {16005, 0x24},
                            {16006, 0x27}, {16007, 0x2A}, {16008, 0x7E}};

TEST(RealData, FullGameScan) {
  std::string dir = JoinPath(dataDir(), "awfull");
  if (!PathExists(JoinPath(dir, "MEMLIST.BIN"))) GTEST_SKIP() << "no game data in " << dir;
  auto d = OpenData(dir);
  ASSERT_TRUE(d.ok()) << d.error().message();
  const auto& es = (*d)->Entries;
  auto strings = ReadFile(JoinPath(dir, "strings.json"));
  ASSERT_TRUE(strings.ok());
  auto table = Object(*strings);
  ASSERT_TRUE(table.ok()) << table.error().message();
  std::set<int64_t> known;
  for (const auto& [k, v] : *table) {
    auto n = ParseNum(Value(k));
    ASSERT_TRUE(n.ok()) << n.error().message();
    known.insert(*n);
  }
  std::set<int> reachedParts;
  int drawn = 0, found = 0;
  for (const auto& [part, res] : kPartCode) {
    auto code = (*d)->Load(res);
    ASSERT_TRUE(code.ok()) << code.error().message();
    ScanOut s = ScanBytecode(**code);
    SCOPED_TRACE(part);
    // Every part is a real program that decodes cleanly everywhere it reaches.
    EXPECT_GT(s.Reached, 500);
    EXPECT_LE(s.Reached, static_cast<int>((*code)->size()));
    EXPECT_TRUE(s.Bad.empty());
    for (int r : s.Resources) {
      ASSERT_LT(r, static_cast<int>(es.size()));
      EXPECT_LE(es[r].Type, 2) << "loads resource " << r
                               << " that is not a sound, module or bitmap";
    }
    for (int r : s.SoundRes) {
      ASSERT_LT(r, static_cast<int>(es.size()));
      EXPECT_EQ(es[r].Type, 0) << r;
    }
    for (int r : s.Modules) {
      ASSERT_LT(r, static_cast<int>(es.size()));
      EXPECT_EQ(es[r].Type, 1) << r;
    }
    for (int p : s.Palettes) EXPECT_LT(p, 32);
    for (int p : s.Parts) EXPECT_TRUE(p > 16000 && p <= 16009) << p;
    reachedParts.insert(s.Parts.begin(), s.Parts.end());
    for (int str : s.Strings) {
      drawn++;
      found += known.count(str) ? 1 : 0;
    }
    EXPECT_FALSE(s.FillOrder.empty());
    EXPECT_EQ(s.FillOrder.size(), s.Fills.size());
    EXPECT_EQ(s.TextOrder.size(), s.TextColour.size());
  }
  // The string table holds nearly every text the bytecode draws (a few
  // numbers are drawn only on paths the game never takes).
  EXPECT_GT(drawn, 100);
  EXPECT_GE(found * 100, drawn * 95);
  // The parts chain: every game part after the intro is switched to by some part.
  for (int p = 16001; p <= 16007; p++) EXPECT_TRUE(reachedParts.count(p)) << p;
}

}  // namespace
}  // namespace polycart::awbase
