/*
 * Tests profileStatic, which adds estimated entries to a colour profile for palettes and bitmaps
 * that it does not hold yet. The tests build a small part in a World from bytecode, optionally
 * seed w.prof with entries that count as already seen, call runStatic and then read the same
 * profile back. A missing palette gets its numbers either by scaling those of a seen palette that
 * precedes it in the code, or by rendering the code after its selection. Seeding must come before
 * the run, since it decides which of the two paths is taken.
 */
#include <gtest/gtest.h>

#include "awvm/profiler.h"
#include "awvm/vmtest.h"

namespace polycart::awvm {
namespace {

using vmtest::Asm;
using vmtest::World;

// A palette resource with the given (palette, colour, 12-bit word) entries.
Bytes palettes(std::initializer_list<std::array<int, 3>> colours) {
  // 1024 bytes hold 32 palettes of 16 two-byte colours, high byte first. Palette 2, colour 4
  // therefore lands at 2 * 32 + 4 * 2 = 72, and colours not listed stay black.
  Bytes b(1024, 0);
  for (auto [p, c, v] : colours) {
    b[size_t(p * 32 + c * 2)] = uint8_t(v >> 8);
    b[size_t(p * 32 + c * 2 + 1)] = uint8_t(v);
  }
  return b;
}

struct StaticRun {
  Status st;
  std::vector<std::string> lines;
};

// Keeps the status together with the reported lines, so that a test can also check that a run with
// nothing to add reports nothing.
StaticRun runStatic(World& w) {
  StaticRun r;
  r.st = profileStatic(w.src, w.parts, {}, w.prof, &w.strings,
                       [&](const std::string& l) { r.lines.push_back(l); });
  return r;
}

TEST(ProfileStatic, SkipsPartsWithNothingMissing) {
  World w;
  w.addPart(16001, Asm().pal(1).fill(0, 1).display(0).yield().b);
  // Asking for the entry creates it, which is enough for palette 1 to count as seen. The code
  // selects no other palette, so nothing is missing.
  w.prof.PalStats(16001, 1).Tiles.Set(2, 1.0);
  StaticRun r = runStatic(w);
  ASSERT_TRUE(r.st.ok());
  // VM::LoadPart is what adds to PartsSeen, so an empty list shows that no part was loaded into a
  // VM.
  EXPECT_TRUE(w.prof.PartsSeen.empty());  // no VM was built
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(w.prof.Pals.Len(), 1u);
}

TEST(ProfileStatic, FadeOfASeenPalette) {
  World w;
  Asm a;
  // The part shows palette 1, then switches to palette 2 without redrawing, so palette 2 can take
  // over the picture seen under palette 1.
  a.pal(1).fill(0, 2).display(0).yield().pal(2).yield().jmp(0);
  // Palette 2: colour 2 and 4 white, colour 5 of luminance 19.96, colour 6 of 25.
  w.addPart(16001, a.b, {}, {},
            palettes({{{2, 2, 0xFFF}}, {{2, 4, 0xFFF}}, {{2, 5, 0x020}}, {{2, 6, 0x120}}}));
  // Tile keys are colour sets with one bit per colour: 4 is colour 2 alone, 6 is colours 1 and 2.
  Stats& seen = w.prof.PalStats(16001, 1);
  seen.Seconds = 2;
  seen.Pix[2] = 100;
  seen.Tiles.Set(4, 2.0);
  seen.Tiles.Set(6, 0.5);
  StaticRun r = runStatic(w);
  ASSERT_TRUE(r.st.ok()) << r.st.error().message();
  const Stats& n = *w.prof.Pals.Get(PartPal{16001, 2});
  // The new palette gets 0.1 s against the 2 s seen, so copied numbers scale by 0.05: tile 4 goes
  // from 2.0 to 0.1 and tile 6 from 0.5 to 0.025.
  EXPECT_DOUBLE_EQ(n.Seconds, 0.1);
  EXPECT_EQ(n.Frames, 1);
  EXPECT_DOUBLE_EQ(n.Pix[2], 5);  // 100 * 0.1 / 2
  // D = max(0.05 * 0.1, 0.01) for the visible colours never seen.
  EXPECT_DOUBLE_EQ(n.Pix[4], 0.04);
  // Colour 6, at luminance 25, gets the small default share while colour 5, at 19.96, gets none,
  // so the visibility limit lies between them. The keys 16 and 64 below are the one-colour tiles
  // of colours 4 and 6.
  EXPECT_DOUBLE_EQ(n.Pix[6], 0.04);
  EXPECT_EQ(n.Pix[5], 0);
  std::vector<uint16_t> keys(n.Tiles.begin(), n.Tiles.end());
  EXPECT_EQ(keys, (std::vector<uint16_t>{4, 6, 16, 64}));
  EXPECT_DOUBLE_EQ(n.Tiles.Get(4), 0.1);
  EXPECT_DOUBLE_EQ(n.Tiles.Get(6), 0.025);
  EXPECT_DOUBLE_EQ(n.Tiles.Get(16), 0.01);
  Pix16 stale = w.prof.Stale.Get(StaleKey{16001, 1, 2});
  EXPECT_DOUBLE_EQ(stale[2], 5);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], "  colour profile, static rooms/fades: +1 palettes, +0 bitmaps");
}

TEST(ProfileStatic, EqualPredecessorsChooseTheLowerPalette) {
  World w;
  Asm a;
  // Palette 5 is reached from 3 first and from 1 later. Both get the same seen time below, so
  // neither code order nor time can explain why 1 is chosen.
  a.pal(3).yield().pal(5).yield().pal(1).yield().pal(5).kill();
  w.addPart(16001, a.b);
  for (int p : {1, 3}) {
    Stats& s = w.prof.PalStats(16001, p);
    s.Seconds = 1;
    s.Pix[size_t(p)] = 10;
    s.Tiles.Set(uint16_t(1 << p), 1.0);
  }
  StaticRun r = runStatic(w);
  ASSERT_TRUE(r.st.ok());
  EXPECT_TRUE(w.prof.Stale.Has(StaleKey{16001, 1, 5}));
  EXPECT_FALSE(w.prof.Stale.Has(StaleKey{16001, 3, 5}));
  const Stats& n = *w.prof.Pals.Get(PartPal{16001, 5});
  // 10 pixels in 1 s scale to 10 * 0.1 / 1 = 1. Colour 3 staying at 0 shows that the two
  // predecessors are not mixed.
  EXPECT_DOUBLE_EQ(n.Pix[1], 1);
  EXPECT_EQ(n.Pix[3], 0);
}

TEST(ProfileStatic, RendersTheCodeOfAnUnseenPalette) {
  Bytes poly = vmtest::rect(5, 40, 40);
  World w;
  // No entry is seeded, so there is no picture to scale and the code itself has to be rendered.
  w.addPart(16001, Asm().pal(1).fill(0, 3).cine(0, 100, 100).yield().b, poly);
  StaticRun r = runStatic(w);
  ASSERT_TRUE(r.st.ok());
  EXPECT_EQ(w.prof.PartsSeen, std::vector<int>{16001});
  const Stats& s = *w.prof.Pals.Get(PartPal{16001, 1});
  EXPECT_EQ(s.Seconds, 0.25);
  // The 40 x 40 shape covers 21 x 19 = 399 pixels of the reduced page and the fill keeps the other
  // 14961 of 160 x 96. Each count is weighted by the 0.25 s given to a rendered page.
  EXPECT_DOUBLE_EQ(s.Pix[5], 21 * 19 * 0.25);
  EXPECT_DOUBLE_EQ(s.Pix[3], (15360 - 21 * 19) * 0.25);

  // A page of one colour only is not recorded.
  World w2;
  w2.addPart(16001, Asm().pal(1).fill(0, 3).yield().b);
  ASSERT_TRUE(runStatic(w2).st.ok());
  EXPECT_FALSE(w2.prof.Pals.Has(PartPal{16001, 1}));
}

// Code selecting palette 1 and drawing (fill and shape) only at the end of a
// call chain of the given depth.
Bytes callChain(int depth) {
  Asm a;
  a.pal(1);
  int first = a.here();
  // The call targets are not known yet, so 0 is written and patched below. Each further link is a
  // call followed by a return, and the last one calls the drawing code.
  a.call(0).yield();
  std::vector<int> calls{first};
  for (int i = 1; i < depth; i++) {
    calls.push_back(a.here());
    a.call(0).ret();
  }
  int draw = a.here();
  a.fill(0, 3).cine(0, 100, 100).ret();
  for (size_t i = 0; i < calls.size(); i++) {
    int target = i + 1 < calls.size() ? calls[i + 1] : draw;
    // The target is stored high byte first after the opcode. At depth 2 the calls sit at 3 and 7
    // and the drawing at 11, so the first call gets 7 and the second 11.
    a.b[size_t(calls[i]) + 1] = uint8_t(target >> 8);
    a.b[size_t(calls[i]) + 2] = uint8_t(target);
  }
  return a.b;
}

TEST(ProfileStatic, RenderLimits) {
  Bytes poly = vmtest::rect(5, 40, 40);
  Asm loop;
  loop.pal(1);
  int top = loop.here();
  // The jump never reaches a yield, so the render has to stop by itself and still keep what was
  // drawn.
  loop.fill(0, 3).cine(0, 100, 100).jmp(top);
  Asm far;
  far.pal(1);
  // With the palette selection, 251 instructions come before the fill, so the drawing lies out of
  // reach.
  for (int i = 0; i < 250; i++) far.addc(1, 1);
  far.fill(0, 3).cine(0, 100, 100).yield();
  struct Case {
    const char* name;
    Bytes code;
    bool recorded;
  };
  std::vector<Case> cases = {
      {"eight calls deep", callChain(8), true},
      {"nine calls deep", callChain(9), false},
      {"endless loop", loop.b, true},
      {"beyond 250 instructions", far.b, false},
  };
  for (auto& c : cases) {
    World w;
    w.addPart(16001, c.code, poly);
    ASSERT_TRUE(runStatic(w).st.ok()) << c.name;
    EXPECT_EQ(w.prof.Pals.Has(PartPal{16001, 1}), c.recorded) << c.name;
  }
}

TEST(ProfileStatic, UnseenBitmaps) {
  World w;
  Bytes bm(32000, 0);
  // The bitmap has four planes of 8000 bytes, 40 bytes a row. Filling the first 4000 bytes of the
  // second plane sets bit 1 of the colour in rows 0-99, which leaves two colours on the page.
  std::fill(bm.begin() + 8000, bm.begin() + 8000 + 4000, 0xFF);  // colour 2 in the top half
  int r = w.src.Add(bm, 2);
  w.addPart(16001, Asm().pal(2).load(r).yield().b);
  StaticRun run = runStatic(w);
  ASSERT_TRUE(run.st.ok()) << run.st.error().message();
  EXPECT_EQ(w.prof.Bitmaps.Get(BMKey{16001, r}), 2);
  const Stats& s = *w.prof.Pals.Get(PartPal{16001, 2});
  EXPECT_EQ(s.Frames, 2);  // the bitmap walk and the static render
  EXPECT_EQ(s.Seconds, 0.5);
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0], "  colour profile, static rooms/fades: +1 palettes, +1 bitmaps");
}

TEST(ProfileStatic, LoadErrorsAreReturned) {
  World w;
  w.addPart(16001, Asm().yield().b);
  // Replaces the resource number after addPart with one that the source does not have. LoadPart
  // never loads Pal, so the error has to come from the profiler's own reading of the palette.
  w.parts[16001].Pal = 77;
  StaticRun r = runStatic(w);
  ASSERT_FALSE(r.st.ok());
  EXPECT_EQ(r.st.error().message(), "resource 0x4D is not in MEMLIST.BIN");
}

}  // namespace
}  // namespace polycart::awvm
