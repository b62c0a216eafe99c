// The shipped effect scripts against the game's own sounds, measured as the
// tuning measured them: rendered through the APU model and compared with
// the original samples.
#include <gtest/gtest.h>

#include <set>

#include "measure.h"
#include "sfx/apu.h"
#include "sfx/sfx.h"
#include "sfx/testdata.h"

namespace sfxtool {
namespace {

namespace sfx = polycart::sfx;

// The rows kept as first designed, with the copies that share their script.
const std::set<int> kFixed = {3, 5, 8, 10, 49, 89, 102, 105, 109};

TEST(TableTest, ScriptsAgreeWithTheirSounds) {
  auto data = sfx::testdata::Open("awfull");
  if (!data) GTEST_SKIP() << "no game data in " << sfx::testdata::DataRoot();
  Summary all, designed;
  int tonal = 0;
  for (const auto& [res, p] : sfx::Patches()) {
    auto bytes = data->Load(res);
    ASSERT_TRUE(bytes.ok()) << res << ": " << bytes.error().message();
    sfx::ScriptMatch m = sfx::BuildScript(res, **bytes);
    ASSERT_TRUE(m.found) << res;
    Measures orig = Measure(sfx::SoundPCM(**bytes));
    Agreement a = Compare(orig, Measure(RenderScript(p.script)));
    all.add(a);
    if (kFixed.count(res)) continue;
    designed.add(a);
    // Every designed script within 20% of its sound's length and 25% of its
    // spectral centroid.
    EXPECT_TRUE(a.lengthOk()) << res << ": " << a.frames << " frames for " << a.origFrames;
    EXPECT_TRUE(a.centroidOk()) << res << ": " << a.hz << " Hz for " << a.origHz;
    if (a.tonal > a.origTonal + 0.3) tonal++;
  }
  ASSERT_EQ(all.sounds.size(), 81u);
  ASSERT_EQ(designed.sounds.size(), 72u);
  // What the tuned table reaches over all 81 sounds, the fixed rows
  // included: 75 within 20% of the length (the fixed rows 3, 5, 8, 10, 102
  // and 105 are not), 76 within 25% of the centroid (3, 10, 49, 105 and
  // 109 are not), envelope correlation median 0.90 with 7 below 0.5 and 63
  // at 0.8 or above, loudness contours a median 1.9 dB apart.
  EXPECT_GE(all.lengthOk, 75);
  EXPECT_GE(all.centroidOk, 76);
  EXPECT_GE(all.envelopeMedian, 0.89);
  EXPECT_LE(all.envelopeLow, 7);
  EXPECT_GE(all.envelopeHigh, 63);
  EXPECT_LE(all.loudnessMedianDb, 2.0);
  // The designed ones alone: none below 0.5, 62 of 72 at 0.8 or above, and
  // no more than two (the low rumbles 15 and 104, given a triangle's body)
  // much more tonal than their originals: a whistle does not stand in for
  // a hiss.
  EXPECT_EQ(designed.envelopeLow, 0);
  EXPECT_GE(designed.envelopeHigh, 62);
  EXPECT_GE(designed.envelopeMedian, 0.91);
  EXPECT_LE(designed.loudnessMedianDb, 1.6);
  EXPECT_LE(tonal, 2);
}

}  // namespace
}  // namespace sfxtool
