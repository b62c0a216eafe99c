/*
 * Checks the sound conversion from the bottom up: the note timers and window spectra, the tone
 * records that ConvertSound derives from sampled sounds, and the table of prepared scripts with
 * its lookup. Most inputs are synthetic waves or constant bytes whose results can be worked out by
 * hand. The last two tests load real game data and are skipped when it is absent. There each
 * script is played through the frame model and compared with an analysis of its sound, and sounds
 * without a script must convert to a record within fixed ranges.
 */
#include "sfx/sfx.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "sfx/analysis.h"
#include "sfx/script.h"
#include "sfx/testdata.h"

namespace polycart::sfx {
namespace {

using testdata::Sine;
using testdata::Sound;

// An octave halves timer + 1: 2034 / 2 - 1 = 1016. Notes far outside the range end at the limits
// 2047 and 8, and within 0 to 71 every note must have a timer of its own.
TEST(ToneTest, TimerTable) {
  EXPECT_EQ(sfxTimer(0), 2033);
  EXPECT_EQ(sfxTimer(12), 1016);
  EXPECT_EQ(sfxTimer(71), 33);
  EXPECT_EQ(sfxTimer(-100), 2047);
  EXPECT_EQ(sfxTimer(200), 8);
  for (int k = 1; k < 72; k++) EXPECT_LT(sfxTimer(k), sfxTimer(k - 1)) << k;
}

TEST(ToneTest, WindowStatsSilenceAndShortWindows) {
  // All zeros, fewer than 16 samples, and a constant offset: each must give the statistics of
  // silence, so a steady offset never passes for a tone.
  std::vector<int> zero(300, 0), shortWin(15, 50), dc(300, 40);
  for (const std::vector<int>* x : {&zero, &shortWin, &dc}) {
    WindowStats s = windowStats(*x, kSampleRate);
    EXPECT_EQ(s.peakHz, 0);
    EXPECT_EQ(s.centroid, 0);
    EXPECT_EQ(s.flatness, 1);
    EXPECT_EQ(s.top4, 0);
  }
}

TEST(ToneTest, WindowStatsOfASine) {
  // Bin 20 of a 256-sample window lies at 10559 * 20 / 256 Hz.
  double hz = kSampleRate * 20 / 256;
  std::vector<int> x;
  // The sine completes exactly 20 periods in the window, so its peak falls on one bin and can be
  // compared exactly. Rounding to whole samples leaves a little noise, hence the bounds on
  // flatness and top4 instead of exact values.
  for (int k = 0; k < 256; k++)
    x.push_back(static_cast<int>(std::lround(100 * std::sin(2 * M_PI * hz * k / kSampleRate))));
  WindowStats s = windowStats(x, kSampleRate);
  EXPECT_DOUBLE_EQ(s.peakHz, hz);
  EXPECT_NEAR(s.centroid, hz, 150);
  EXPECT_LT(s.flatness, 0.02);
  EXPECT_GT(s.top4, 0.95);
  // Bins 1 to 256 / 2 - 1 make 127.
  EXPECT_EQ(windowSpectrum(x, kSampleRate).size(), 127u);
}

// The measuring tools' transform: a cosine of 5 periods in 64 samples puts
// half its amplitude times 64 into bins 5 and 59 and nothing elsewhere; an
// impulse at 0 is flat.
TEST(ToneTest, FFTOfACosineAndAnImpulse) {
  std::vector<std::complex<double>> a(64), d(64);
  for (size_t k = 0; k < a.size(); k++)
    a[k] = 3 * std::cos(2 * M_PI * 5 * static_cast<double>(k) / 64);
  d[0] = 1;
  FFT(a);
  FFT(d);
  for (size_t b = 0; b < a.size(); b++) {
    // 3 * 64 / 2 = 96, and bin 59 is the mirror image 64 - 5.
    EXPECT_NEAR(std::abs(a[b]), b == 5 || b == 59 ? 96 : 0, 1e-9) << "bin " << b;
    EXPECT_NEAR(std::abs(d[b] - 1.0), 0, 1e-12) << "impulse bin " << b;
  }
}

TEST(ToneTest, WindowsOf512AreDecimated) {
  // A signal alternating every sample: decimated by two it is constant,
  // hence silent; 511 samples are analysed whole and show a peak near the
  // top of the band.
  std::vector<int> alt;
  // Taking every second sample keeps only the even positions, all of them 100.
  for (int k = 0; k < 512; k++) alt.push_back(k % 2 ? -100 : 100);
  EXPECT_EQ(windowStats(alt, kSampleRate).peakHz, 0);
  EXPECT_EQ(windowSpectrum(alt, kSampleRate).size(), 0u);
  // One sample fewer puts the window under the limit of 512. Its 254 bins are 511 / 2 - 1 in whole
  // numbers, and the highest lies at 10559 * 254 / 511, about 5248 Hz.
  alt.pop_back();
  WindowStats s = windowStats(alt, kSampleRate);
  EXPECT_GT(s.peakHz, 5200);
  EXPECT_EQ(windowSpectrum(alt, kSampleRate).size(), 254u);
}

TEST(ToneTest, RejectsShortAndQuietSounds) {
  EXPECT_FALSE(ConvertSound(Bytes(15, 0x40)));
  // From 16 bytes on the resource is long enough to be considered, but after the 8-byte header
  // fewer than 16 samples remain until the size reaches 24.
  for (size_t n = 16; n < 24; n++) EXPECT_FALSE(ConvertSound(Bytes(n, 0x40))) << n;
  EXPECT_FALSE(ConvertSound(Sound(4000, Sine(440, 3.4))));
  // The first loud sample is 10 from the end: no 16-sample span.
  Bytes late = Sound(100, [](size_t k) { return k == 90 ? 80.0 : 0.0; });
  EXPECT_FALSE(ConvertSound(late));
  // Amplitude 4 is the quietest that converts; together with the 3.4 above it pins the threshold
  // from both sides.
  EXPECT_TRUE(ConvertSound(Sound(4000, Sine(440, 4))));
}

TEST(ToneTest, SteadySineBecomesAPulseNote) {
  // 440 Hz lies in bin 21 (433 Hz) of the decimated window: note 36 above
  // 55 Hz. 5000 samples are 473.5 ms, 28 frames, cut to 20 as the level
  // holds. Loudness 100/sqrt(2) gives volume nearest(15 * (70.7/110)^0.55).
  auto rec = ConvertSound(Sound(5000, Sine(440, 100)));
  ASSERT_TRUE(rec);
  // This is the inverse of the sum in PlayTone: at the default pitch 20 the byte 48 plays note 20
  // + 48 - 32 = 36.
  EXPECT_EQ((*rec)[0], 36 - 20 + 32);
  EXPECT_EQ((*rec)[1], 20);
  EXPECT_EQ((*rec)[2], 0);
  EXPECT_EQ((*rec)[3], 12 | (2 << 4) | (2 << 6));
}

TEST(ToneTest, DecayingSoundKeepsItsLength) {
  auto rec = ConvertSound(Sound(5000, [](size_t k) {
    return 100 * std::exp(-static_cast<double>(k) / 4000) *
           std::sin(2 * M_PI * 440 * k / kSampleRate);
  }));
  ASSERT_TRUE(rec);
  // 5000 samples last 473.5 ms, about 28.4 frames at 60 a second. The falling level selects shape
  // 1, so the length is not cut to 20 as for the steady sine.
  EXPECT_EQ((*rec)[1], 28);
  EXPECT_EQ(((*rec)[3] >> 4) & 3, 1);
}

TEST(ToneTest, LoopingSoundsUseTheTriangle) {
  // The sizes run from about 4.5 frames to about 170, so both ends of the 8 to 16 range have to be
  // enforced by the conversion.
  for (double hz : {80.0, 440.0, 2000.0}) {
    for (size_t n : {800, 5000, 30000}) {
      auto rec = ConvertSound(Sound(n, Sine(hz, 90), true));
      ASSERT_TRUE(rec);
      EXPECT_EQ((*rec)[3] >> 6, 3) << hz;
      EXPECT_EQ(((*rec)[3] >> 4) & 3, 3) << hz;
      EXPECT_GE((*rec)[1], 8);
      EXPECT_LE((*rec)[1], 16);
    }
  }
}

TEST(ToneTest, NoiseBurstIsANoisyPulse) {
  // A fixed seed makes the burst the same in every run. The generator ignores the sample index and
  // advances once per call.
  uint32_t seed = 1;
  auto noise = [&](size_t) {
    seed = seed * 1103515245 + 12345;
    // The cast to int comes before the subtraction; in unsigned arithmetic a remainder below 100
    // would wrap to a huge value instead of going negative.
    return static_cast<double>(static_cast<int>((seed >> 16) % 201) - 100);
  };
  auto rec = ConvertSound(Sound(600, noise));
  ASSERT_TRUE(rec);
  // 600 samples are 3 frames: the short-burst rule, duty 0, fast decay.
  EXPECT_EQ((*rec)[1], 3);
  // Voice and shape are both 0 here; shape 0 is the one for which PlayTone doubles the decrement.
  EXPECT_EQ((*rec)[3] >> 4, 0);
}

TEST(PatchTest, HexBytes) {
  Result<Bytes> b = hexBytes("81 a0 00 01 5F 03 ff 00");
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(*b, (Bytes{0x81, 0xA0, 0x00, 0x01, 0x5F, 0x03, 0xFF, 0x00}));
  // Spaces are dropped before the digits are paired, so they need not fall between bytes.
  EXPECT_EQ(*hexBytes("8 1a0"), (Bytes{0x81, 0xA0}));
  EXPECT_TRUE(hexBytes("")->empty());
  EXPECT_EQ(hexBytes("81 a").error().message(), "odd length hex string");
  EXPECT_EQ(hexBytes("81 ag").error().message(), "invalid byte: U+0067 'g'");
  // Only the space character is skipped; a tab is an error, and as an unprintable character it is
  // reported without the quoted form.
  EXPECT_EQ(hexBytes("81\t00").error().message(), "invalid byte: U+0009");
}

TEST(PatchTest, LengthTolerance) {
  Bytes loud(300, 0x50);
  // Resource 81 expects 232 bytes. 0.4 * 232 is under 300, so the tolerance is 300 and 532 is the
  // last match, while the minimum of 16 bytes sets the lower end. Resource 105 expects 41506,
  // giving 41506 - 16602 = 24904 to 41506 + 16602 = 58108. Resource 4 has no row.
  struct Case {
    int res;
    size_t len;
    bool found;
  } cases[] = {{81, 15, false},    {81, 16, true},      {81, 532, true},
               {81, 533, false},   {105, 24903, false}, {105, 24904, true},
               {105, 58108, true}, {105, 58109, false}, {4, 17870, false}};
  for (const Case& c : cases) {
    // The fill value 0x50 is loud, so the length alone decides the match.
    Bytes b(c.len, 0x50);
    EXPECT_EQ(BuildScript(c.res, b).found, c.found) << c.res << " " << c.len;
  }
  EXPECT_EQ(LengthTolerance(232), 300);
  EXPECT_EQ(LengthTolerance(41506), 16602);
}

TEST(PatchTest, QuietSoundGetsNoScript) {
  // 233 bytes are well within the tolerance of resource 81, so only loudness matters. The peak is
  // an absolute value: -3 is still silent for both paths, -4 is enough.
  Bytes quiet(232, 0x03);
  quiet.push_back(0xFD);  // -3
  EXPECT_FALSE(BuildScript(81, quiet).found);
  EXPECT_FALSE(ConvertSound(quiet));
  quiet.back() = 0xFC;  // -4
  EXPECT_TRUE(BuildScript(81, quiet).found);
}

TEST(PatchTest, ReturnsTheTablesOwnBytes) {
  ScriptMatch m = BuildScript(8, Bytes(9844, 0x50));
  ASSERT_TRUE(m.found);
  EXPECT_EQ(m.mode, 0xC0);
  // Compares addresses, not contents: the match must view the table's storage, since a span over a
  // temporary copy would dangle.
  EXPECT_EQ(m.script.data(), Patches().at(8).script.data());
  EXPECT_EQ(m.script.size(), 8u);
}

// The keys of the table: resource, expected length.
const std::vector<std::pair<int, int>> kKeys = {
    {3, 27128},   {5, 3834},    {8, 9844},    {9, 11190},   {10, 11188}, {11, 1062},   {12, 6226},
    {13, 1428},   {14, 5104},   {15, 1950},   {16, 22178},  {44, 882},   {45, 7684},   {48, 13374},
    {49, 5278},   {50, 6246},   {51, 614},    {53, 424},    {54, 8172},  {57, 3626},   {58, 870},
    {60, 5010},   {61, 1760},   {62, 8622},   {63, 1274},   {64, 4766},  {65, 2484},   {74, 960},
    {75, 5094},   {77, 1530},   {78, 606},    {79, 1602},   {80, 6608},  {81, 232},    {82, 4130},
    {84, 22698},  {85, 2448},   {86, 11330},  {87, 5420},   {88, 1460},  {89, 9140},   {90, 8100},
    {91, 3360},   {92, 1320},   {93, 5640},   {94, 490},    {95, 2026},  {96, 232},    {97, 14712},
    {98, 4472},   {99, 5296},   {100, 2724},  {101, 730},   {102, 9844}, {103, 4848},  {104, 23896},
    {105, 41506}, {106, 11880}, {107, 20934}, {108, 5094},  {109, 5278}, {110, 22698}, {111, 17500},
    {112, 3472},  {113, 2532},  {114, 6538},  {115, 9682},  {116, 9264}, {117, 4886},  {119, 1514},
    {120, 1084},  {121, 2282},  {122, 5240},  {123, 17198}, {124, 1742}, {132, 26414}, {136, 9340},
    {139, 20314}, {140, 17432}, {141, 10556}, {142, 16328}};
// The resources expected to have mode 0xC0; any other key is expected to have 0x80. CheckPatch
// ties this to the scripts, which must have no wait here and at least one wait otherwise.
const std::set<int> kAtOnce = {3,   8,   11,  13,  15,  16,  44,  51,  53,  58,  60,  74, 77,
                               78,  79,  81,  84,  85,  88,  91,  92,  94,  95,  96,  97, 98,
                               101, 102, 104, 106, 110, 119, 120, 121, 123, 124, 132, 139};

TEST(PatchTest, KeysModesAndFormat) {
  const auto& table = Patches();
  // Equal sizes together with every listed key being present rule out extra rows, as the listed
  // keys are distinct.
  ASSERT_EQ(table.size(), kKeys.size());
  for (auto [res, expected] : kKeys) {
    ASSERT_TRUE(table.count(res)) << res;
    const patch& p = table.at(res);
    EXPECT_EQ(p.expected, expected) << res;
    EXPECT_EQ(p.mode, kAtOnce.count(res) ? 0xC0 : 0x80) << res;
    // BuildScript callers get the bytes as they stand, so the format of every row is checked here.
    Status st = CheckPatch(p);
    EXPECT_TRUE(st.ok()) << res << ": " << (st.ok() ? "" : st.error().message());
  }
  EXPECT_EQ(kAtOnce.size(), 38u);
}

TEST(PatchTest, FixedScriptsAndPairs) {
  struct Case {
    int res;
    const char* hex;
  } cases[] = {
      {8, "81 a0 00 01 5f 03 ff 00"},
      {3, "80 20 3c 00 82 18 3c 00 b3 05 ff 00"},
      {5, "82 3b 0e 00 b1 0a fc 05 85 00 f2 00"},
      {49, "80 31 07 ea 08 80 34 07 ec 08 80 39 0a ee 00"},
      {10, "80 24 20 0e 81 40 08 01 36 0e fc 05 83 ff b0 01 fd 0e 86 07 fc 83 ff d0 01 fc 00"},
      {89,
       "82 1e 38 00 73 08 fc 80 2a 38 00 81 b0 00 81 38 05 fe 0c 87 0b fc 86 07 fe 0c 87 08 fd "
       "86 05 ff 0c 87 0b fb 86 07 fc 0a 85 00 f6 83 ff ff 01 f8 00"},
      {105, "80 26 82 ff 82 1c 87 ff b3 03 02 28 85 00 00 84 00 2d 85 01 fd 84 02 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Patches().at(c.res).script, *hexBytes(c.hex)) << c.res;
  for (auto [a, b] : {std::pair{8, 102}, {49, 109}, {75, 108}, {81, 96}, {84, 110}}) {
    EXPECT_EQ(Patches().at(a).script, Patches().at(b).script) << a << " " << b;
  }
  // Apart from the five pairs, every script is its own.
  std::set<Bytes> distinct;
  size_t total = 0;
  for (const auto& [res, p] : Patches()) {
    // The set compares script bytes only; rows that differ just in mode or expected length count
    // as one. 81 rows less the five copies leave 76.
    distinct.insert(p.script);
    total += p.script.size();
  }
  EXPECT_EQ(distinct.size(), 76u);
  // The scripts share the directory bank with the strings: keep them small.
  EXPECT_LE(total, 1765u);
}

// The designed rows follow their sounds: an audible length close to the
// sound's active length, and voices that suit its noisiness. The rows of
// the fixed design (and their copies) are held to the voice rule only.
TEST(PatchTest, ScriptsFollowTheirSounds) {
  auto data = testdata::Open("awfull");
  if (!data) GTEST_SKIP() << "no game data in " << testdata::DataRoot();
  // The rows spelled out in FixedScriptsAndPairs, plus 102 and 109, which copy 8 and 49.
  const std::set<int> fixed = {3, 5, 8, 10, 49, 89, 102, 105, 109};
  for (const auto& [res, p] : Patches()) {
    auto bytes = data->Load(res);
    ASSERT_TRUE(bytes.ok()) << res << ": " << bytes.error().message();
    ScriptMatch m = BuildScript(res, **bytes);
    ASSERT_TRUE(m.found) << res;
    SoundProfile prof = AnalyseSound(**bytes);
    // Played with the default request, full volume at pitch 20, so neither the volume curve nor a
    // pitch shift distorts the comparison.
    int frames = AudibleFrames(PlayScript(m.script, {}));
    Voices v = ScriptVoices(m.script);
    if (!fixed.count(res)) {
      // A sound active for 50 frames allows 40 to 62; the extra 2 keeps the upper bound workable
      // for very short sounds.
      EXPECT_GE(frames, prof.active * 4 / 5) << res;
      EXPECT_LE(frames, prof.active * 6 / 5 + 2) << res;
    }
    // Sounds between the two limits, neither clearly noisy nor clearly voiced, may use any voices.
    if (prof.noisiness >= 0.6 && prof.voiced < 0.1) {
      EXPECT_TRUE(v.noise) << res;
    }
    if (prof.voiced >= 0.75) {
      EXPECT_TRUE(v.pulse || v.triangle) << res;
    }
  }
}

// Every sound of both data sets gets a script or a well-formed tone record.
TEST(ToneTest, RealSounds) {
  // Counts the loaded sounds of both sets, so a number present in both counts twice. The check at
  // the end keeps the test from passing when hardly anything could be loaded.
  int seen = 0;
  for (const char* set : {"awdemo", "awfull"}) {
    auto data = testdata::Open(set);
    if (!data) GTEST_SKIP() << "no game data in " << testdata::DataRoot();
    for (const awbase::Entry& e : data->Entries) {
      if (e.Type != 0 || e.Size == 0) continue;
      auto bytes = data->Load(e.Num);
      if (!bytes.ok()) continue;  // the demo lacks some banks
      const Bytes& b = **bytes;
      seen++;
      if (BuildScript(e.Num, b).found) continue;
      auto rec = ConvertSound(b);
      // 24 bytes are the 8-byte header and 16 samples. Below that, or with a peak under 4, there
      // must be no record.
      if (b.size() < 24 || SoundPeak(b) < 4) {
        EXPECT_FALSE(rec) << set << " " << e.Num;
        continue;
      }
      // A sound past both limits may still be refused, for example when its first loud sample
      // comes too near the end.
      if (!rec) continue;
      // The header word at bytes 2 and 3, high byte first, is nonzero for a looping sound, and
      // loops have their own length range.
      bool loop = ((b[2] << 8) | b[3]) != 0;
      EXPECT_LE((*rec)[0], 103);
      EXPECT_GE((*rec)[1], loop ? 8 : 2) << e.Num;
      EXPECT_LE((*rec)[1], loop ? 16 : 28) << e.Num;
      int step = static_cast<int8_t>((*rec)[2]);
      EXPECT_GE(step, -64);
      EXPECT_LE(step, 64);
      // With volume 0 the level in PlayTone would be 0 and the record would play nothing.
      EXPECT_GE((*rec)[3] & 15, 1);
      // Converting the same bytes twice must give the same record.
      auto again = ConvertSound(b);
      EXPECT_EQ(*again, *rec);
    }
  }
  EXPECT_GT(seen, 81);
}

}  // namespace
}  // namespace polycart::sfx
