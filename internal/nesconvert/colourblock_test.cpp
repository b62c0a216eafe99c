/*
 * Checks colour blocks in two ways: on made-up palettes with known plans and text colours, and on
 * game data when it is installed. Both go through checkBlock, which recomputes what each section
 * of the block should hold from the static mapping, the returned plans and the palettes. The game
 * data tests load the parts, derive each part's colour mapping and, for the profiled runs, build
 * every block twice to see that the same input gives the same bytes.
 */
#include "nesconvert/colourblock.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "awvm/profiler.h"
#include "colourplan/colour.h"
#include "nesconvert/bitmap.h"
#include "nesconvert/convert.h"
#include "result/file.h"

namespace polycart::nesconvert {
namespace {

// The converter's main colour of a part (none where a bitmap fails to load).
std::optional<int> mainColour(awbase::Data& data, const awbase::ScanOut& scan) {
  // A failed load and a part without a main colour both end up as no value.
  auto c = PartMainColour(data, scan);
  return c.ok() ? *c : std::nullopt;
}

using awbase::RGB;
using colourplan::Plan;

// Colour 0 stays at its default. Red depends on the palette: palette 4, colour 5 gives (15 + 4) %
// 16 * 17 = 51. It repeats after 16 palettes, so 4 and 20 are equal from the start, while green
// and blue depend on the colour alone.
awbase::Palettes testPalettes() {
  awbase::Palettes p{};
  for (int q = 0; q < 32; q++)
    for (int c = 1; c < 16; c++)
      p[q][c] = RGB{double((c * 3 + q) % 16 * 17), double(c * 17), double((15 - c) * 17)};
  // This replaces colour 0 as well, so all 16 entries are the same very dark red.
  for (auto& c : p[12]) c = {17, 0, 0};  // nothing visible
  return p;
}

// The plan record of the block layout, byte by byte.
std::array<uint8_t, 48> recordOf(const Plan& p) {
  // Written with products instead of the shifts of the code under test, so that both must agree on
  // the bit layout.
  std::array<uint8_t, 48> r{};
  for (int c = 0; c < 16; c++) {
    r[c] = uint8_t(p.Home[c] * 64 + p.Idx[c]);
    r[16 + c] = uint8_t(p.Idx[c]);
    r[32 + c] = uint8_t(p.Nxt[0][c] + 4 * p.Nxt[1][c] + 16 * p.Nxt[2][c] + 64 * p.Nxt[3][c]);
  }
  return r;
}

bool usable(int n) {
  const auto& u = awbase::NesUsable();
  return std::find(u.begin(), u.end(), n) != u.end();
}

// Checks the layout of a block against what made it.
void checkBlock(const ColourBlockOut& out, const PartColourMap& colours,
                const awbase::Palettes& pals) {
  // A failed ASSERT leaves only this function, which must return void. The size checks come first
  // so that the indexing below does not run past a short block.
  const Bytes& b = out.Block;
  ASSERT_GE(b.size(), 724u);
  ASSERT_EQ((b.size() - 676) % 48, 0u);
  size_t R = (b.size() - 676) / 48;
  // At most the default record plus one for each of the 32 palettes.
  ASSERT_LE(R, 33u);
  for (int p = 0; p < 32; p++) {
    EXPECT_EQ(b[p], out.Records[p]);
    EXPECT_LT(size_t(b[p]), R);
  }
  for (int c = 0; c < 16; c++) {
    EXPECT_EQ(b[676 + c], colours.Lut[c]);
    EXPECT_EQ(b[676 + 16 + c], colours.Alt[c]);
    // A static mapping has no switches, so all four 2-bit fields repeat the colour's own
    // sub-palette.
    EXPECT_EQ(b[676 + 32 + c], (colours.Lut[c] >> 6) * 0x55);
  }
  // Equal plans have to share one record, so no two stored records may match.
  for (size_t i = 0; i < R; i++)
    for (size_t j = i + 1; j < R; j++)
      EXPECT_FALSE(std::equal(b.begin() + 676 + 48 * i, b.begin() + 676 + 48 * (i + 1),
                              b.begin() + 676 + 48 * j))
          << "records " << i << " and " << j << " are the same";
  for (int p = 0; p < 32; p++) {
    auto it = out.Plans.find(p);
    // Planned palettes take their NES colours from the plan, the others from the static mapping.
    auto nes = it == out.Plans.end() ? colours.Nes[p] : colourplan::NesColours(pals[p], it->second);
    for (int s = 0; s < 4; s++)
      for (int v = 0; v < 4; v++) {
        int n = b[32 + 16 * p + 4 * s + v];
        EXPECT_EQ(n, nes[s][v]);
        EXPECT_TRUE(usable(n)) << n;
      }
    if (it == out.Plans.end()) {
      EXPECT_EQ(out.Records[p], 0);
    } else {
      // The palette's record number must lead to the bytes of its own plan, even where several
      // palettes share the record.
      auto want = recordOf(it->second);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), b.begin() + 676 + 48 * out.Records[p]));
    }
  }
  for (int t = 0; t < 4; t++) {
    EXPECT_LT(b[544 + t], 16);
    for (int p = 0; p < 32; p++)
      EXPECT_EQ(b[548 + 4 * p + t], colourplan::NesChoices(pals[p][b[544 + t]], 0.7)[0].I);
  }
}

TEST(ColourBlock, WithoutProfile) {
  awbase::Palettes pals = testPalettes();
  PartColourMap m = PartColours({1, 2}, std::nullopt, pals);
  std::vector<std::string> log;
  auto out = ColourBlock(
      16001, nullptr, {}, {}, [&](const std::string& l) { log.push_back(l); }, {1, 2}, pals, m);
  // 676 bytes before the records plus the 48-byte default record.
  EXPECT_EQ(out.Block.size(), 724u);
  EXPECT_TRUE(out.Plans.empty());
  // The log line belongs to planning, so a missing profile leaves the log empty.
  EXPECT_TRUE(log.empty());
  // No text colours: four times colour 0.
  for (int t = 0; t < 4; t++) EXPECT_EQ(out.Block[544 + t], 0);
  checkBlock(out, m, pals);
}

TEST(ColourBlock, TextColours) {
  awbase::Palettes pals = testPalettes();
  PartColourMap m = PartColours({}, std::nullopt, pals);
  // Colour 11 leads with 9 uses, 5 and 7 tie at 4 and keep their given order, 9 follows with 2,
  // and 3 is dropped as the fifth.
  auto a = ColourBlock(16001, nullptr, {{3, 1}, {5, 4}, {7, 4}, {9, 2}, {11, 9}}, {3, 5, 7, 9, 11},
                       nullptr, {}, pals, m);
  EXPECT_EQ(Bytes(a.Block.begin() + 544, a.Block.begin() + 548), (Bytes{11, 5, 7, 9}));
  // Two colours only: 4 is used more, so it comes first and also fills the last two places.
  auto b = ColourBlock(16001, nullptr, {{6, 2}, {4, 3}}, {6, 4}, nullptr, {}, pals, m);
  EXPECT_EQ(Bytes(b.Block.begin() + 544, b.Block.begin() + 548), (Bytes{4, 6, 4, 4}));
  checkBlock(b, m, pals);
}

TEST(ColourBlock, WithProfile) {
  awbase::Palettes pals = testPalettes();
  for (int q : {20, 21}) pals[q] = pals[4];  // identical palettes give identical records
  awvm::Profile prof;
  // The three equal palettes also get equal statistics, so the planner has the same input for
  // each. Palettes 12 and 30 get none.
  for (int q : {4, 20, 21}) {
    awvm::Stats& s = prof.PalStats(16001, q);
    s.Tiles.Set(0b110, 3);
    s.Tiles.Set(0b1001, 1);
    s.Seconds = 1;
  }
  PartColourMap m = PartColours({4, 12, 20, 21, 30}, std::nullopt, pals);
  std::vector<std::string> log;
  auto out = ColourBlock(
      16001, &prof, {}, {}, [&](const std::string& l) { log.push_back(l); }, {4, 12, 20, 21, 30},
      pals, m);
  // 12 shows nothing: no plan. 30 gets synthetic tiles.
  EXPECT_EQ(out.Plans.size(), 4u);
  EXPECT_FALSE(out.Plans.count(12));
  EXPECT_EQ(out.Records[12], 0);
  EXPECT_EQ(out.Records[4], out.Records[20]);
  EXPECT_EQ(out.Records[4], out.Records[21]);
  EXPECT_NE(out.Records[4], out.Records[30]);
  // Three records: the default, the one shared by palettes 4, 20 and 21, and the one of palette
  // 30.
  EXPECT_EQ(out.Block.size(), 676u + 48 * 3);
  ASSERT_EQ(log.size(), 1u);
  // Four palettes have a plan, but only two different records were added.
  EXPECT_EQ(log[0], "    colour plans: 4 palettes seen, 2 plans");
  checkBlock(out, m, pals);
}

// ---------------------------------------------------------------------------
// Real data

std::string dataSet(const std::string& name) {
  // POLYCART_DATA replaces the default root. An empty result means that the set has no MEMLIST.BIN
  // there, and the tests then skip.
  const char* env = std::getenv("POLYCART_DATA");
  std::string root = env ? env : JoinPath(POLYCART_SOURCE_DIR, "../shared/data");
  std::string dir = JoinPath(root, name);
  return PathExists(JoinPath(dir, "MEMLIST.BIN")) ? dir : "";
}

std::map<int, awbase::PartRes> partTable() {
  std::map<int, awbase::PartRes> m;
  // The columns are passed to PartRes in this order. Parts 16008 and 16009 use the same resources.
  const int rows[][5] = {
      {16000, 0x14, 0x15, 0x16, 0},    {16001, 0x17, 0x18, 0x19, 0},
      {16002, 0x1A, 0x1B, 0x1C, 0x11}, {16003, 0x1D, 0x1E, 0x1F, 0x11},
      {16004, 0x20, 0x21, 0x22, 0x11}, {16005, 0x23, 0x24, 0x25, 0},
      {16006, 0x26, 0x27, 0x28, 0x11}, {16007, 0x29, 0x2A, 0x2B, 0x11},
      {16008, 0x7D, 0x7E, 0x7F, 0},    {16009, 0x7D, 0x7E, 0x7F, 0},
  };
  for (const auto& r : rows) m[r[0]] = awbase::PartRes{r[0], r[1], r[2], r[3], r[4]};
  return m;
}

// The parts of the table whose resources all load.
std::map<int, awbase::PartRes> loadableParts(awbase::Data& data) {
  std::map<int, awbase::PartRes> out;
  for (const auto& [pid, r] : partTable()) {
    if (!data.Load(r.Pal).ok() || !data.Load(r.Code).ok() || !data.Load(r.Poly).ok()) continue;
    // Number 0 means that the part has no second polygon resource, so it is not loaded.
    if (r.Poly2 != 0 && !data.Load(r.Poly2).ok()) continue;
    out[pid] = r;
  }
  return out;
}

struct partData {
  int pid;
  awbase::ScanOut scan;
  awbase::Palettes pals;
  std::optional<int> main;
};

std::vector<partData> loadParts(awbase::Data& data) {
  std::vector<partData> out;
  for (const auto& [pid, r] : loadableParts(data)) {
    // The results are dereferenced unchecked, which relies on loadableParts having kept only parts
    // whose code and palette load.
    auto code = data.Load(r.Code);
    auto pal = data.Load(r.Pal);
    partData p{pid, awbase::ScanBytecode(**code), awbase::ReadPalettes(**pal), {}};
    // The main colour is worked out from the scan, so the scan has to be in place first.
    p.main = mainColour(data, p.scan);
    out.push_back(std::move(p));
  }
  return out;
}

TEST(ColourBlockRealData, EveryPartWithoutProfile) {
  for (const char* set : {"awdemo", "awfull"}) {
    std::string dir = dataSet(set);
    if (dir.empty()) GTEST_SKIP() << "game data not found (set POLYCART_DATA)";
    auto data = awbase::OpenData(dir);
    ASSERT_TRUE(data.ok()) << data.error().message();
    auto parts = loadParts(**data);
    // The demo holds the resources of two parts, the full game those of all ten in the table.
    EXPECT_EQ(parts.size(), std::string(set) == "awdemo" ? 2u : 10u);
    for (const partData& p : parts) {
      SCOPED_TRACE(std::string(set) + " part " + std::to_string(p.pid));
      PartColourMap m = PartColours(p.scan.Palettes, p.main, p.pals);
      // Running the mapping twice must give the same result.
      EXPECT_EQ(m, PartColours(p.scan.Palettes, p.main, p.pals));
      for (int c = 0; c < 16; c++) {
        // Bits 2-5 stay clear: only the pixel value and the sub-palette may be set.
        EXPECT_EQ(m.Lut[c] & 0x3C, 0);
        EXPECT_LE(m.Alt[c], 3);
      }
      auto out = ColourBlock(p.pid, nullptr, p.scan.TextColour, p.scan.TextOrder, nullptr,
                             p.scan.Palettes, p.pals, m);
      EXPECT_EQ(out.Block.size(), 724u);
      checkBlock(out, m, p.pals);
    }
  }
}

// Plans every part of a data set from a real profile and checks the blocks.
void checkProfiledSet(const std::string& dir, const std::vector<awbase::IVar>& init, bool walkers,
                      double seconds) {
  auto data = awbase::OpenData(dir);
  ASSERT_TRUE(data.ok());
  auto table = loadableParts(**data);
  table.erase(16000);  // the presets start at 16001
  auto prof = awvm::RunProfile(**data, table, 16001, init, nullptr, true, walkers, seconds, nullptr,
                               nullptr);
  ASSERT_TRUE(prof.ok()) << prof.error().message();
  for (const partData& p : loadParts(**data)) {
    // loadParts reads the whole table again, so a part removed from the profile has to be skipped
    // here too.
    if (!table.count(p.pid)) continue;
    SCOPED_TRACE("part " + std::to_string(p.pid));
    PartColourMap m = PartColours(p.scan.Palettes, p.main, p.pals);
    // The copy must be taken before the first ColourBlock call, because that call can add
    // statistics to the profile.
    awvm::Profile copy = *prof;  // the statistics records are shared: copy them too
    for (const awvm::PartPal& k : prof->Pals)
      copy.Pals.Set(k, std::make_shared<awvm::Stats>(*prof->Pals.At(k)));
    std::vector<std::string> log;
    auto out = ColourBlock(
        p.pid, &*prof, p.scan.TextColour, p.scan.TextOrder,
        [&](const std::string& l) { log.push_back(l); }, p.scan.Palettes, p.pals, m);
    EXPECT_FALSE(out.Plans.empty());
    checkBlock(out, m, p.pals);
    ASSERT_EQ(log.size(), 1u);
    // Recovers the record count from the block's size; the logged number is one less because it
    // leaves out the default record.
    size_t R = (out.Block.size() - 676) / 48;
    EXPECT_EQ(log[0], Sprintf("    colour plans: %d palettes seen, %d plans", int(out.Plans.size()),
                              int(R) - 1));
    // The plans a second time from the profile as it was: the same block.
    auto again = ColourBlock(p.pid, &copy, p.scan.TextColour, p.scan.TextOrder, nullptr,
                             p.scan.Palettes, p.pals, m);
    // Fails if planning depends on anything besides its inputs, or if the first call changed
    // statistics that the copy still shares.
    EXPECT_EQ(again.Block, out.Block);
  }
}

TEST(ColourBlockRealData, DemoWithProfile) {
  std::string dir = dataSet("awdemo");
  if (dir.empty()) GTEST_SKIP() << "game data not found (set POLYCART_DATA)";
  checkProfiledSet(dir, {{0x54, 129}, {0x3C, 12345}}, false, 60);
}

TEST(ColourBlockRealData, FullGameWithProfile) {
  std::string dir = dataSet("awfull");
  if (dir.empty()) GTEST_SKIP() << "game data not found (set POLYCART_DATA)";
  // The full game starts from more preset variables than the demo, turns walkers on and gets a
  // longer time limit.
  checkProfiledSet(dir, {{0x54, 129}, {0x3C, 12345}, {0xBC, 0x10}, {0xF2, 4000}, {0xDC, 33}}, true,
                   400);
}

}  // namespace
}  // namespace polycart::nesconvert
