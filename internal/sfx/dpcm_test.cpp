/*
 * Follows a sound through the hero lookup, trimming, resampling, 1-bit encoding and bank packing,
 * first stage by stage on synthetic input and then end to end on game data. Encoded streams are
 * judged by playing them back through a small model of the DMC output level, while packing is
 * checked with constant-filled samples whose bytes show where they landed. The two end-to-end
 * tests skip when their data set cannot be opened, so a passing run without it covers synthetic
 * input alone.
 */
#include "sfx/dpcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "sfx/sfx.h"
#include "sfx/testdata.h"

namespace polycart::sfx {
namespace {

using testdata::Sine;
using testdata::Sound;

TEST(HeroTest, Table) {
  const auto& rows = HeroDPCMTable();
  ASSERT_EQ(rows.size(), 28u);
  const int order[] = {9,   10,  14,  15,  45,  48,  62,  75,  82,  86,  87,  90,  93,  100,
                       103, 107, 108, 111, 112, 113, 114, 115, 116, 117, 122, 136, 140, 142};
  int alone = 0;
  for (size_t i = 0; i < rows.size(); i++) {
    EXPECT_EQ(rows[i].Res, order[i]);
    EXPECT_TRUE(rows[i].Flags == 0x40 || rows[i].Flags == 0x80) << rows[i].Res;
    // A true comparison adds one, so the total of 8 leaves the other 20 rows with 0x40.
    alone += rows[i].Flags == 0x80;
  }
  EXPECT_EQ(alone, 8);
  EXPECT_EQ(rows[4].Name, "Lester death scream");
  EXPECT_EQ(rows[4].Expected, 7684);
  EXPECT_EQ(rows[15].Name, "Shattering glass cascade");
  EXPECT_EQ(rows[15].MaxRate, 11);
  EXPECT_EQ(rows[16].Name, "Water splash (alias 0x4B)");
  EXPECT_EQ(rows[18].Name, "Alien voice: A-LES-TA!");
}

// An Expected of zero or below switches off the length window, but the 16-byte minimum and the
// silence check still apply.
TEST(HeroTest, RowFits) {
  HeroDPCMSpec any{1, "any", 0, 12, 0x40};
  EXPECT_TRUE(HeroRowFits(any, Bytes(16, 0x10)));
  EXPECT_FALSE(HeroRowFits(any, Bytes(15, 0x10)));
  any.Expected = -3;
  EXPECT_TRUE(HeroRowFits(any, Bytes(100000, 0x10)));
  EXPECT_FALSE(HeroRowFits(any, Bytes(100, 0x03)));
  // Resource 9 (11190 bytes) accepts 6714..15666.
  EXPECT_FALSE(LookupHeroDPCM(9, Bytes(6713, 0x10)));
  // The tolerance is trunc(0.4 * 11190) = 4476, which exceeds the floor of 300, and both ends of
  // the window are accepted.
  EXPECT_TRUE(LookupHeroDPCM(9, Bytes(6714, 0x10)));
  EXPECT_TRUE(LookupHeroDPCM(9, Bytes(15666, 0x10)));
  EXPECT_FALSE(LookupHeroDPCM(9, Bytes(15667, 0x10)));
  EXPECT_FALSE(LookupHeroDPCM(8, Bytes(9844, 0x10)));
  EXPECT_EQ(LookupHeroDPCM(113, Bytes(2532, 0x10))->Name, "Alien voice: NO!");
}

TEST(DPCMTest, ExtractErrors) {
  EXPECT_EQ(extractActivePCM(Bytes(15, 0x40)).error().message(), "dpcm: sound resource too short");
  // A constant 3 is refused and a constant 4 passes, which pins the threshold. Removing the mean
  // turns that constant 4 into zeros, so silence has to be judged before the mean is taken off.
  EXPECT_EQ(extractActivePCM(Bytes(400, 0x03)).error().message(), "dpcm: sound resource is silent");
  EXPECT_TRUE(extractActivePCM(Bytes(400, 0x04)).ok());
}

TEST(DPCMTest, ExtractTrims) {
  // 20 near-silent samples, 50 loud ones, 40 near-silent ones: 8 samples of
  // lead-in and 16 of tail are kept around the loud part.
  Bytes b = Sound(110, [](size_t k) { return k >= 20 && k < 70 ? (k % 2 ? 64.0 : -60.0) : 1.0; });
  auto x = extractActivePCM(b);
  ASSERT_TRUE(x.ok());
  EXPECT_EQ(x->size(), 8u + 50 + 16);
  // The loud part alternates 64 and -60 and so averages 2; without the mean removal this offset
  // would remain.
  double mean = std::accumulate(x->begin(), x->end(), 0.0) / static_cast<double>(x->size());
  EXPECT_NEAR(mean, 0, 1e-12);
  // Loud from the first sample: nothing before it to keep.
  auto y = extractActivePCM(Sound(30, [](size_t) { return 100.0; }));
  ASSERT_TRUE(y.ok());
  EXPECT_EQ(y->size(), 30u);
}

TEST(DPCMTest, ResampleLengthsAndConstants) {
  EXPECT_TRUE(resampleSinc({}, 10559, 20000).empty());
  // Output lengths round up here: 3 samples at half the rate would be 1.5 and give 2, and a single
  // sample at a tenth of the rate still gives 1. The constant input must survive even at the ends,
  // where the window reaches past the signal, which depends on dividing by the weight sum.
  struct Case {
    size_t n;
    double from, to;
    size_t m;
  } cases[] = {{3, 2, 1, 2}, {5, 2, 1, 3}, {1, 10, 1, 1}, {100, 10559, 33143.9, 314}};
  for (const Case& c : cases) {
    std::vector<double> x(c.n, 0.5);
    std::vector<double> y = resampleSinc(x, c.from, c.to);
    ASSERT_EQ(y.size(), c.m) << c.n;
    for (double v : y) EXPECT_NEAR(v, 0.5, 1e-12);
  }
}

TEST(DPCMTest, ResampleKeepsASine) {
  std::vector<double> x;
  for (int k = 0; k < 2000; k++) x.push_back(0.8 * std::sin(2 * M_PI * 300 * k / 10559.0));
  double rate = DMCRate(13);
  std::vector<double> y = resampleSinc(x, 10559, rate);
  // The first and last 100 outputs are left out because the window lacks real neighbours there. A
  // step of 37 against a period of about 71 outputs visits varied phases of the sine.
  for (size_t i = 100; i + 100 < y.size(); i += 37) {
    EXPECT_NEAR(y[i], 0.8 * std::sin(2 * M_PI * 300 * static_cast<double>(i) / rate), 0.02) << i;
  }
}

// Output levels of a DMC bit stream started at 64.
std::vector<int> decode(const Bytes& data) {
  std::vector<int> levels;
  int level = 64;
  for (size_t k = 0; k < data.size() * 8; k++) {
    if ((data[k / 8] >> (k % 8)) & 1) {
      if (level <= 125) level += 2;
    } else if (level >= 2) {
      level -= 2;
    }
    levels.push_back(level);
  }
  return levels;
}

TEST(DPCMTest, EncodeFollowsTheSignal) {
  std::vector<double> x;
  for (int k = 0; k < 3000; k++) x.push_back(0.5 * std::sin(2 * M_PI * 200 * k / 10559.0));
  auto s = encodeActiveDPCM(x, 13, 10559);
  ASSERT_TRUE(s.ok()) << s.error().message();
  EXPECT_EQ(s->RateIdx, 13);
  EXPECT_EQ(s->Data.size() % 16, 1u);
  std::vector<int> lv = decode(s->Data);
  // Correlate the decoded levels with the sine at the DMC rate.
  double rate = DMCRate(13), xy = 0, xx = 0, yy = 0;
  // 3000 samples at 10559 Hz become about 6053 output bits at index 13. The stream is padded to 16
  // * L + 1 bytes, so the comparison stops before the padding.
  size_t n = static_cast<size_t>(3000 * rate / 10559);
  for (size_t k = 200; k < n - 200; k++) {
    double ref = std::sin(2 * M_PI * 200 * static_cast<double>(k) / rate);
    xy += ref * (lv[k] - 64);
    xx += ref * ref;
    yy += (lv[k] - 64.0) * (lv[k] - 64);
  }
  // The normalised correlation ignores gain, so this checks the shape and timing of the output and
  // not its loudness.
  EXPECT_GT(xy / std::sqrt(xx * yy), 0.9);
  // After the signal the stream returns to the middle.
  EXPECT_GE(lv.back(), 62);
  EXPECT_LE(lv.back(), 66);
}

TEST(DPCMTest, EncodeErrorsAndLimit) {
  // No samples and 500 zero samples are separate failures: the first leaves nothing to encode, the
  // second a buffer without signal.
  EXPECT_EQ(encodeActiveDPCM({}, 13, 10559).error().message(), "dpcm: empty resampled buffer");
  EXPECT_EQ(encodeActiveDPCM(std::vector<double>(500, 0), 13, 10559).error().message(),
            "dpcm: silent after resampling");
  // 90000 samples at the slowest rate are 35640 bits: faded and cut.
  std::vector<double> x;
  for (int k = 0; k < 90000; k++) x.push_back(0.5 * std::sin(k * 0.1));
  auto s = encodeActiveDPCM(x, 0, 10559);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->Data.size(), 4081u);
}

TEST(DPCMTest, RateChoice) {
  // The highest index up to MaxRate whose bit count fits 4081 bytes;
  // MaxRate outside 1..15 starts at 12.
  auto sound = Sound(10559, Sine(300, 100));
  // At 10559 samples a second the sound lasts one second. Index 15 would need about 33144 bits,
  // more than the 32648 that 4081 bytes hold, so 15 falls back to 14, which needs about 24858. A
  // MaxRate of 1 is valid and is used as given.
  struct Case {
    int maxRate, rate;
  } cases[] = {{15, 14}, {13, 13}, {14, 14}, {0, 12}, {16, 12}, {1, 1}};
  for (const Case& c : cases) {
    auto s = EncodeHeroDPCM(77, "test", 0, c.maxRate, 0x40, sound);
    ASSERT_TRUE(s.ok()) << s.error().message();
    EXPECT_EQ(s->RateIdx, c.rate) << c.maxRate;
    EXPECT_LE(s->Data.size(), 4081u);
    EXPECT_EQ(s->Res, 77);
    EXPECT_EQ(s->Name, "test");
    EXPECT_EQ(s->Flags, 0x40);
  }
  // Too long even at index 0: index 0, cut to 4081 bytes.
  auto longSound = EncodeHeroDPCM(1, "long", 0, 13, 0, Sound(90000, Sine(300, 100)));
  ASSERT_TRUE(longSound.ok());
  EXPECT_EQ(longSound->RateIdx, 0);
  EXPECT_EQ(longSound->Data.size(), 4081u);
  // Ten zero bytes are both too short and silent; the length is reported first.
  EXPECT_EQ(EncodeHeroDPCM(1, "x", 0, 13, 0, Bytes(10)).error().message(),
            "dpcm: sound resource too short");
}

// Samples with the same length and fill hold identical data and therefore share storage in the
// packer, whatever their resource numbers.
DPCMSample sample(int res, size_t len, uint8_t fill, int rate = 13) {
  DPCMSample s;
  s.Res = res;
  s.Name = "s" + std::to_string(res);
  s.RateIdx = rate;
  s.Flags = 0x40;
  s.Data.assign(len, fill);
  return s;
}

TEST(PackTest, NothingToPack) {
  EXPECT_EQ(PackDPCM({}, 6, 10).dropped, 0);
  // With no bank allowed, dropped counts both samples instead of the call failing.
  DPCMPack p = PackDPCM({sample(1, 17, 1), sample(2, 33, 2)}, 6, 0);
  EXPECT_EQ(p.dropped, 2);
  EXPECT_TRUE(p.entries.empty());
  EXPECT_TRUE(p.banks.empty());
}

TEST(PackTest, LongestFirstAndShared) {
  // Resource 9 comes first in the input yet must land last, which shows the sort. The empty sample
  // and the one of 4082 bytes, one over the maximum, are the two dropped.
  DPCMPack p = PackDPCM({sample(9, 4081, 1), sample(3, 4081, 2), sample(5, 4081, 3),
                         sample(7, 4081, 2), sample(4, 0, 0), sample(2, 4082, 9)},
                        6, 10);
  EXPECT_EQ(p.dropped, 2);
  ASSERT_EQ(p.banks.size(), 2u);
  EXPECT_EQ(p.banks[0].Num, 6);
  EXPECT_EQ(p.banks[1].Num, 7);
  // Each 4081-byte blob is rounded up to 4096, a multiple of 64, so two fill a bank exactly and
  // the third opens bank 7.
  EXPECT_EQ(p.banks[0].Used, 8192);
  EXPECT_EQ(p.banks[1].Used, 4096);
  ASSERT_EQ(p.entries.size(), 4u);
  // Equal lengths go by the first sample's resource: 3 (with 7), 5, 9.
  struct Want {
    int res, bank, addr64;
  } want[] = {{3, 6, 0}, {5, 6, 64}, {7, 6, 0}, {9, 7, 0}};
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(p.entries[i].Res, want[i].res);
    EXPECT_EQ(p.entries[i].Bank, want[i].bank) << want[i].res;
    EXPECT_EQ(p.entries[i].Addr64, want[i].addr64) << want[i].res;
    EXPECT_EQ(p.entries[i].Len16, 255);
    EXPECT_EQ(p.entries[i].Bytes, 4081);
  }
  EXPECT_EQ(p.banks[1].Buf[4080], 1);
  for (size_t k = 4081; k < 8192; k++) ASSERT_EQ(p.banks[1].Buf[k], 0x55) << k;
  // Bytes 4081 to 4095 are the alignment gap after the first blob; resource 5 begins at 4096.
  EXPECT_EQ(p.banks[0].Buf[4081], 0x55);
  EXPECT_EQ(p.banks[0].Buf[4096], 3);
}

TEST(PackTest, BankLimitKeepsLaterShorterBlobs) {
  DPCMPack p = PackDPCM(
      {sample(1, 4081, 1), sample(2, 3000, 2), sample(3, 2049, 3), sample(4, 1000, 4)}, 20, 1);
  // 4081 at 0 (4096 used), 3000 at 4096 (7104 used); 2049 does not fit;
  // 1000 does at 7104.
  EXPECT_EQ(p.dropped, 1);
  ASSERT_EQ(p.entries.size(), 3u);
  EXPECT_EQ(p.entries[1].Res, 2);
  EXPECT_EQ(p.entries[1].Addr64, 64);
  EXPECT_EQ(p.entries[2].Res, 4);
  // 3000 rounds up to 3008, and 4096 + 3008 = 7104 = 64 * 111. The 1088 bytes left are too few for
  // 2049 but hold 1000, rounded up to 1024.
  EXPECT_EQ(p.entries[2].Addr64, 111);
  // (1000 - 1) / 16 truncates to 62.
  EXPECT_EQ(p.entries[2].Len16, 62);
  EXPECT_EQ(p.entries[2].Rate, 13);
  ASSERT_EQ(p.banks.size(), 1u);
  EXPECT_EQ(p.banks[0].Num, 20);
  EXPECT_EQ(p.banks[0].Used, 7104 + 1024);
}

// Every hero sound of the full data set encodes within one DMC sample and
// the whole set packs; identical sounds share their bytes.
TEST(HeroTest, RealSounds) {
  auto data = testdata::Open("awfull");
  if (!data) GTEST_SKIP() << "no game data in " << testdata::DataRoot();
  std::vector<DPCMSample> samples;
  for (const HeroDPCMSpec& row : HeroDPCMTable()) {
    auto bytes = data->Load(row.Res);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message();
    auto found = LookupHeroDPCM(row.Res, **bytes);
    ASSERT_TRUE(found) << row.Res;
    auto s = EncodeHeroDPCM(found->Res, found->Name, found->Expected, found->MaxRate, found->Flags,
                            **bytes);
    ASSERT_TRUE(s.ok()) << row.Res << ": " << s.error().message();
    EXPECT_LE(s->Data.size(), 4081u);
    EXPECT_EQ(s->Data.size() % 16, 1u);
    EXPECT_LE(s->RateIdx, row.MaxRate);
    samples.push_back(*s);
  }
  DPCMPack p = PackDPCM(samples, 6, 121);
  EXPECT_EQ(p.dropped, 0);
  ASSERT_EQ(p.entries.size(), 28u);
  std::map<int, const DPCMEntry*> byRes;
  for (const DPCMEntry& e : p.entries) byRes[e.Res] = &e;
  // Resources 75 and 108 hold the same sound, so their entries must point at one stored copy.
  EXPECT_EQ(byRes[75]->Bank, byRes[108]->Bank);
  EXPECT_EQ(byRes[75]->Addr64, byRes[108]->Addr64);
  for (const DPCMEntry& e : p.entries) {
    // Banks are numbered consecutively from 6 in creation order, so the number less 6 is the
    // index.
    const DPCMBank& bank = p.banks[static_cast<size_t>(e.Bank - 6)];
    const DPCMSample& s = *std::find_if(samples.begin(), samples.end(),
                                        [&](const DPCMSample& x) { return x.Res == e.Res; });
    ASSERT_EQ(static_cast<size_t>(e.Bytes), s.Data.size());
    EXPECT_TRUE(std::equal(s.Data.begin(), s.Data.end(), bank.Buf.begin() + 64 * e.Addr64))
        << e.Res;
  }
}

// The demo holds some of the hero sounds; those that load encode as well.
TEST(HeroTest, DemoSounds) {
  auto data = testdata::Open("awdemo");
  if (!data) GTEST_SKIP() << "no game data in " << testdata::DataRoot();
  int encoded = 0;
  for (const HeroDPCMSpec& row : HeroDPCMTable()) {
    auto bytes = data->Load(row.Res);
    if (!bytes.ok()) continue;  // not in the demo's banks
    auto found = LookupHeroDPCM(row.Res, **bytes);
    // A demo resource may load and still be refused for its length or near silence; once a row
    // accepts it, encoding has to succeed.
    if (!found) continue;
    auto s = EncodeHeroDPCM(found->Res, found->Name, found->Expected, found->MaxRate, found->Flags,
                            **bytes);
    ASSERT_TRUE(s.ok()) << row.Res << ": " << s.error().message();
    EXPECT_LE(s->Data.size(), 4081u);
    encoded++;
  }
  // Guards against a pass in which every row was skipped.
  EXPECT_GT(encoded, 0);
}

}  // namespace
}  // namespace polycart::sfx
