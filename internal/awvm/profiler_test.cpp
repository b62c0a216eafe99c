/*
 * Tests the whole profiling run through RunProfile, and PlayDemo3 and RunWalkers on real game
 * data. The first half assembles parts with a known frame length and known palettes, so that the
 * stop rules can be checked to the exact frame against the profile and the log lines. The second
 * half opens data sets from disk and skips itself when they are absent. Exact numbers are not
 * fixed there; the tests check properties that a finished profile must have, and compare a digest
 * of two runs to show that the result is repeatable.
 */
#include "awvm/profiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "awvm/testdata.h"
#include "awvm/vmtest.h"

namespace polycart::awvm {
namespace {

using vmtest::Asm;
using vmtest::World;

// The profile starts as an error, so a run that was never made cannot pass for a good one.
struct ProfileRun {
  Result<Profile> prof = Error("not run");
  std::vector<std::string> lines;
};

ProfileRun runProfile(Source& src, const PartMap& parts, int first, const std::vector<IVar>& init,
                      const StringMap* strings, bool demo, bool walkers, double seconds) {
  ProfileRun r;
  // The log function writes into r by reference, which works because the lines are collected while
  // RunProfile is still running.
  r.prof = RunProfile(src, parts, first, init, strings, demo, walkers, seconds, nullptr,
                      [&](const std::string& l) { r.lines.push_back(l); });
  return r;
}

// Shows palette pal every frame, each frame lasting vFF / 50 seconds.
Bytes steady(int pal, int vFF) {
  // Jumping to byte 4 skips only the set of 0xFF, so the frame length is set once and the palette
  // is selected again on each frame.
  return Asm().set(0xFF, vFF).pal(pal).fill(0, 1).display(0).yield().jmp(4).b;
}

// Shows palettes 0-31 in turn, each for `frames` frames of 1.6 s.
Bytes cycling(int frames) {
  Asm a;
  a.set(0xFF, 80);
  // Taken after the set, so the closing jump repeats the palettes but not the frame length.
  int top = a.here();
  for (int p = 0; p < 32; p++) {
    // Variable 5 counts down the frames of this palette. With frames = 10 a palette stays for 10 *
    // 1.6 = 16 s, and a full round takes 512 s.
    a.pal(p).set(5, frames);
    int loop = a.here();
    a.fill(0, 1).display(0).yield().dbra(5, loop);
  }
  a.jmp(top);
  return a.b;
}

// Adds up the frames of every palette recorded for the part; a part without records gives 0.
int partFrames(const Profile& prof, int part) {
  int n = 0;
  for (const PartPal& k : prof.Pals) {
    if (k.Part == part) n += prof.Pals.At(k)->Frames;
  }
  return n;
}

TEST(RunProfile, ZeroSecondsStillLoadsTheFirstPart) {
  World w;
  w.addPart(16001, Asm().fill(0, 1).display(0).yield().jmp(0).b);
  ProfileRun r = runProfile(w.src, w.parts, 16001, {}, nullptr, false, false, 0);
  ASSERT_TRUE(r.prof.ok()) << r.prof.error().message();
  // The part is loaded before the time limit is looked at, so it counts as seen even though no
  // frame was played and no palette was recorded.
  EXPECT_EQ(r.prof->PartsSeen, std::vector<int>{16001});
  EXPECT_EQ(r.prof->Pals.Len(), 0u);
  EXPECT_EQ(r.lines,
            std::vector<std::string>{"  colour profile: 0 VM frames, 0 s played, parts 16001"});
}

TEST(RunProfile, ExtraPartsStopRules) {
  World w;
  w.addPart(16001, steady(0, 80));  // 1.6 s frames: two frames reach 2 s
  w.addPart(16007, cycling(10));    // a new palette every 16 s: stops at 180 s
  w.addPart(16008, steady(3, 50));  // one palette, 1 s frames
  w.addPart(16009, cycling(1));     // 32 new palettes, then 35 s without one
  ProfileRun r = runProfile(w.src, w.parts, 16001, {}, nullptr, false, false, 2);
  ASSERT_TRUE(r.prof.ok()) << r.prof.error().message();
  const Profile& p = *r.prof;
  // One frame reaches 1.6 s, short of the 2 s asked for, so a second is played. The clock then
  // stands at 3.2 s, which the log line shows as 3.
  EXPECT_EQ(partFrames(p, 16001), 2);
  // New palettes keep coming here, so only the 180 s limit ends the run: 112 frames reach 179.2 s,
  // one more passes it.
  EXPECT_EQ(partFrames(p, 16007), 113);  // 113 * 1.6 = 180.8
  // The only palette is new at 1 s, and 35 s without another one end the run at 36 s.
  EXPECT_EQ(partFrames(p, 16008), 36);   // last new palette at 1 s
  // The run may end from 51.2 + 35 = 86.2 s on; 53 frames reach only 84.8 s.
  EXPECT_EQ(partFrames(p, 16009), 54);   // last new palette at 51.2 s, 54 * 1.6 = 86.4
  EXPECT_EQ(p.PartsSeen, (std::vector<int>{16001, 16007, 16008, 16009}));
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "  colour profile: 2 VM frames, 3 s played, parts 16001",
                         "  colour profile, extra parts: 16007, 16008, 16009",
                     }));
}

TEST(RunProfile, WalkedPartsAreNoExtraParts) {
  World w;
  w.addPart(16001, steady(0, 80));
  // Frames of 1/50 s keep the recorded time short, while the frame count still follows the
  // scripted lengths.
  w.addPart(16004, steady(1, 1));
  ProfileRun r = runProfile(w.src, w.parts, 16001, {}, nullptr, false, true, 2);
  ASSERT_TRUE(r.prof.ok()) << r.prof.error().message();
  // Just the timed run and the walkers report. A third line would mean that 16004 had also been
  // played as an extra part.
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[1].rfind("  colour profile, room walkers (16003-16007): ", 0), 0u);
  EXPECT_EQ(r.prof->PartsSeen, (std::vector<int>{16001, 16004}));
  // 11 checkpoint runs, 3 frames before the rooms, 16 rooms.
  EXPECT_EQ(partFrames(*r.prof, 16004), 80 + 95 + 180 + 160 + 100 + 150 + 150 + 240 + 110 + 140 +
                                            90 + 3 + 55 + 70 + 60 + 55 + 60 + 60 + 55 + 60 + 90 +
                                            60 + 60 + 60 + 65 + 95 + 60 + 70);
}

TEST(RunProfile, SwitchToAMissingPartEndsTheTimedRun) {
  World w;
  // 16005 is not in the part table, so the load after the first displayed frame cannot succeed.
  w.addPart(16001, Asm().display(0).load(16005).b);
  ProfileRun r = runProfile(w.src, w.parts, 16001, {}, nullptr, false, false, 400);
  // The failed switch ends play early but is no error of the whole run; the frame shown before it
  // stays counted.
  ASSERT_TRUE(r.prof.ok());
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines[0], "  colour profile: 1 VM frames, 0 s played, parts 16001");
}

TEST(RunProfile, FirstPartErrors) {
  World w;
  w.addPart(16001, Asm().yield().b);
  // Unlike a failed switch during play, a missing first part leaves nothing to profile and is
  // returned as an error.
  ProfileRun r = runProfile(w.src, w.parts, 16002, {}, nullptr, false, false, 1);
  ASSERT_FALSE(r.prof.ok());
  EXPECT_EQ(r.prof.error().message(), "part 16002 is not in the part table");
}

// ---------------------------------------------------------------------------
// Real data

// A digest of every map of the profile, in insertion order.
struct Digest {
  uint64_t h = 1469598103934665603ULL;
  void add(const void* p, size_t n) {
    auto b = static_cast<const uint8_t*>(p);
    // Each byte is mixed into the running value before the multiplication, so the same bytes in
    // another order give another digest.
    for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ULL;
  }
  // Widening to 64 bits makes integers of different types add the same number of bytes.
  void i(int64_t v) { add(&v, sizeof v); }
  // Hashes the bits of the double, so even a rounding difference in the last place changes the
  // digest. Two runs must add their weights in the same order to match.
  void d(double v) { add(&v, sizeof v); }
};

uint64_t digest(const Profile& p) {
  Digest g;
  // Keys are hashed in the order the map hands them out, so a changed insertion order shows up
  // even when the values are equal.
  for (const PartPal& k : p.Pals) {
    const Stats& s = *p.Pals.At(k);
    g.i(k.Part), g.i(k.Pal), g.d(s.Seconds), g.i(s.Frames);
    for (double v : s.Pix) g.d(v);
    for (uint16_t m : s.Tiles) g.i(m), g.d(s.Tiles.At(m));
  }
  for (const LinkKey& k : p.Links) g.i(k.Part), g.i(k.A), g.i(k.B), g.d(p.Links.At(k));
  for (const StaleKey& k : p.Stale) {
    g.i(k.Part), g.i(k.Under), g.i(k.Shown);
    for (double v : p.Stale.At(k)) g.d(v);
  }
  for (const BMKey& k : p.Bitmaps) g.i(k.Part), g.i(k.Res), g.i(p.Bitmaps.At(k));
  for (int part : p.PartsSeen) g.i(part);
  for (int part : p.Seconds) g.i(part), g.d(p.Seconds.At(part));
  return g.h;
}

struct RealSet {
  // Declared before src, which is built on it, so that src is destroyed first.
  std::unique_ptr<awbase::Data> data;
  std::unique_ptr<DataSource> src;
  PartMap parts;
  StringMap strings;
};

bool openSet(const char* name, RealSet& s) {
  std::string dir = testdata::dataSet(name);
  if (dir.empty()) return false;
  auto d = awbase::OpenData(dir);
  if (!d.ok()) return false;
  // Must come before the next step, which builds the source on the object s now owns.
  s.data = std::move(*d);
  s.src = std::make_unique<DataSource>(*s.data);
  // The demo set has its own part table, chosen by name.
  s.parts = testdata::partTable(std::string(name) == "awdemo");
  s.strings = testdata::loadStrings(dir);
  return true;
}

// Properties every finished profile has.
void checkInvariants(const Profile& p, const RealSet& s) {
  for (const PartPal& k : p.Pals) {
    EXPECT_TRUE(s.parts.count(k.Part)) << k.Part;
    EXPECT_GE(k.Pal, 0);
    EXPECT_LT(k.Pal, 32);
    const Stats& st = *p.Pals.At(k);
    double pix = 0, tiles = 0;
    // Summing over the 16 colours gives the pixel-seconds of the palette, to be compared with the
    // page size times the seconds shown.
    for (double v : st.Pix) pix += v;
    for (uint16_t m : st.Tiles) tiles += st.Tiles.At(m);
    // Every recorded page adds 15360 pixels and 240 tiles per second shown;
    // only the minimum weights add more.
    EXPECT_GE(pix, 15360 * st.Seconds * (1 - 1e-9)) << k.Part << "/" << k.Pal;
    // The factor just below 1 absorbs the rounding of many small additions.
    EXPECT_GE(tiles, 240 * st.Seconds * (1 - 1e-9)) << k.Part << "/" << k.Pal;
  }
  // The smaller number comes first, so a pair of palettes has one key whichever was drawn first.
  for (const LinkKey& k : p.Links) EXPECT_LT(k.A, k.B);
  for (const StaleKey& k : p.Stale) EXPECT_NE(k.Under, k.Shown);
  for (const BMKey& k : p.Bitmaps) EXPECT_TRUE(s.src->IsBitmap(k.Res)) << k.Res;
  for (int part : p.Seconds) {
    double sum = 0;
    for (const PartPal& k : p.Pals) {
      if (k.Part == part) sum += p.Pals.At(k)->Seconds;
    }
    // The palettes may add up to more than the part, because a page from the static pass adds
    // seconds to its palette but not to the part's own time.
    EXPECT_GE(sum, p.Seconds.At(part) * (1 - 1e-9)) << part;
  }
}

TEST(RealData, DemoPresetProfile) {
  RealSet s;
  if (!openSet("awdemo", s)) GTEST_SKIP() << "no game data in " << testdata::dataRoot();
  ProfileRun r =
      runProfile(*s.src, s.parts, 16001, testdata::presetVars(), &s.strings, true, true, 400);
  ASSERT_TRUE(r.prof.ok()) << r.prof.error().message();
  // Two lines mean that the demo set produces no report of extra parts, walkers or static
  // additions, although walkers are switched on.
  ASSERT_EQ(r.lines.size(), 2u);
  const std::regex timed("  colour profile: [0-9]+ VM frames, 400 s played, parts 16001, 16002");
  EXPECT_TRUE(std::regex_match(r.lines[0], timed)) << r.lines[0];
  EXPECT_TRUE(
      std::regex_match(r.lines[1], std::regex("  colour profile, recorded play of 16002: [0-9]+ VM "
                                              "frames, [0-9]+ s, then part 16001")))
      << r.lines[1];
  checkInvariants(*r.prof, s);
  EXPECT_GT(r.prof->Bitmaps.Len(), 0u);
  // The recorded replay adds its time on top of the 400 s of the timed run.
  EXPECT_GE(r.prof->Seconds.Get(16001) + r.prof->Seconds.Get(16002), 400.0);

  ProfileRun again =
      runProfile(*s.src, s.parts, 16001, testdata::presetVars(), &s.strings, true, true, 400);
  ASSERT_TRUE(again.prof.ok());
  EXPECT_EQ(digest(*r.prof), digest(*again.prof));
  // All lines can be compared here, since no walker line with a wall-clock time is among them.
  EXPECT_EQ(r.lines, again.lines);
}

TEST(RealData, FullPresetProfile) {
  RealSet s;
  if (!openSet("awfull", s)) GTEST_SKIP() << "no game data in " << testdata::dataRoot();
  ProfileRun r =
      runProfile(*s.src, s.parts, 16001, testdata::presetVars(), &s.strings, true, true, 400);
  ASSERT_TRUE(r.prof.ok()) << r.prof.error().message();
  // No demo3.joy in the full data: timed run, extra parts, walkers, static pass.
  ASSERT_EQ(r.lines.size(), 4u);
  const std::regex timed("  colour profile: [0-9]+ VM frames, 400 s played, parts 16001, 16002");
  EXPECT_TRUE(std::regex_match(r.lines[0], timed)) << r.lines[0];
  EXPECT_EQ(r.lines[1], "  colour profile, extra parts: 16007, 16008, 16009");
  EXPECT_TRUE(std::regex_match(
      r.lines[2], std::regex("  colour profile, room walkers \\(16003-16007\\): [0-9]+ VM frames, "
                             "[0-9]+\\.[0-9]{2} s, \\+[0-9]+ live palettes \\(covering "
                             "[0-9]+/[0-9]+ total palettes\\)")))
      << r.lines[2];
  EXPECT_TRUE(std::regex_match(
      r.lines[3],
      std::regex("  colour profile, static rooms/fades: \\+[0-9]+ palettes, \\+[0-9]+ bitmaps")))
      << r.lines[3];
  checkInvariants(*r.prof, s);
  // Every part of the table was played or walked.
  for (const auto& [part, res] : s.parts) {
    // A part that was loaded but never displayed anything would fail here.
    EXPECT_GT(partFrames(*r.prof, part), 0) << part;
  }
  ProfileRun again =
      runProfile(*s.src, s.parts, 16001, testdata::presetVars(), &s.strings, true, true, 400);
  ASSERT_TRUE(again.prof.ok());
  EXPECT_EQ(digest(*r.prof), digest(*again.prof));
  // The walkers' wall-clock time differs between runs; the rest is equal.
  EXPECT_EQ(r.lines[0], again.lines[0]);
  EXPECT_EQ(r.lines[3], again.lines[3]);
}

TEST(RealData, DemoReplayLeavesTheFirstLevel) {
  RealSet s;
  if (!openSet("awdemo", s)) GTEST_SKIP() << "no game data in " << testdata::dataRoot();
  Profile prof;
  std::set<int> pals;
  auto res = PlayDemo3(
      *s.src, s.parts, prof,
      [&](const VM& vm, std::span<const uint8_t>, int pal) {
        // The callback also sees the frame after the switch to the next part, whose palette must
        // not count for 16002.
        if (vm.Part == 16002) pals.insert(pal);
      },
      &s.strings, 600);
  ASSERT_TRUE(res.ok()) << res.error().message();
  ASSERT_TRUE(res->has_value());
  const DemoResult& d = **res;
  // The recorded play takes Lester through the level until the demo returns
  // to the title sequence.
  EXPECT_TRUE(d.Reached);
  EXPECT_EQ(d.Part, 16001);
  EXPECT_GT(d.Clock, 60);
  EXPECT_LT(d.Clock, 600);
  // Several palettes show that the replay moved through different scenes and did not stay in one
  // place.
  EXPECT_GT(pals.size(), 3u);
}

TEST(RealData, WalkersReachTheirRooms) {
  RealSet s;
  if (!openSet("awfull", s)) GTEST_SKIP() << "no game data in " << testdata::dataRoot();
  // Starting from an empty profile is what allows AddedPals to be compared directly with the live
  // count below.
  Profile prof;
  RunEnv env;
  env.data = s.src.get();
  env.parts = &s.parts;
  env.init = testdata::presetVars();
  env.strings = &s.strings;
  env.prof = &prof;
  auto res = RunWalkers(env, nullptr);
  ASSERT_TRUE(res.ok()) << res.error().message();
  ASSERT_TRUE(res->has_value());
  const WalkerResult& w = **res;
  int live = 0, total = 0;
  for (int j = 16003; j <= 16007; j++) {
    // Stops the test before the at() calls below, which would throw for a missing part.
    ASSERT_TRUE(w.PerPartTotal.count(j)) << j;
    EXPECT_LE(w.PerPartLive.at(j), w.PerPartTotal.at(j)) << j;
    // 16007 has no walk of its own, so a minimum is asked only of the four walked parts.
    if (j <= 16006) {
      EXPECT_GT(w.PerPartLive.at(j), 1) << j;
    }
    live += w.PerPartLive.at(j);
    total += w.PerPartTotal.at(j);
  }
  EXPECT_EQ(w.LivePals, live);
  EXPECT_EQ(w.TotalPals, total);
  EXPECT_EQ(w.AddedPals, live);  // nothing was recorded before
  EXPECT_GT(w.Frames, 4000);
}

}  // namespace
}  // namespace polycart::awvm
