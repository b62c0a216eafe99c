#include "sfx/script.h"

#include <gtest/gtest.h>

namespace polycart::sfx {
namespace {

Bytes hex(const char* s) { return *hexBytes(s); }

TEST(ScriptTest, ParseErrors) {
  struct Case {
    const char* hex;
    const char* message;
  } cases[] = {
      {"88 00", "unknown script item 0x88 at offset 0"},
      {"05 ff 00", "unknown script item 0xFF at offset 1"},
      {"81 a0 00 01 5f 03", "script item 0x81 at offset 0 is cut short"},
      {"05 84", "script item 0x84 at offset 1 is cut short"},
      {"05 06", "script has no end"},
      {"", "script has no end"},
      {"00 00 00", "2 bytes after the end of the script"},
  };
  for (const Case& c : cases) {
    auto r = ParseScript(hex(c.hex));
    ASSERT_FALSE(r.ok()) << c.hex;
    EXPECT_EQ(r.error().message(), c.message);
  }
  auto ok = ParseScript(hex("82 3b 0e 00 b1 0a fc 05 85 00 f2 00"));
  ASSERT_TRUE(ok.ok());
  ASSERT_EQ(ok->size(), 4u);
  EXPECT_EQ((*ok)[1].offset, 7);
  EXPECT_TRUE((*ok)[1].isWait());
  EXPECT_EQ((*ok)[2].args, (Bytes{0x00, 0xF2}));
}

TEST(ScriptTest, CheckPatch) {
  struct Case {
    uint8_t mode;
    const char* hex;
    const char* message;  // nullptr: valid
  } cases[] = {
      {0xC0, "81 a0 00 01 5f 03 ff 00", nullptr},
      {0x80, "81 a0 00 01 5f 03 ff 00", "mode 0x80 script has no wait"},
      {0xC0, "82 3b 0e 00 b1 0a fc 05 85 00 f2 00", "mode 0xC0 script has a wait"},
      {0x40, "81 a0 00 01 5f 03 ff 00", "bad mode 0x40"},
      {0xC0, "80 20 3c 00 00", "script of 5 bytes; scripts take 8 to 81"},
  };
  for (const Case& c : cases) {
    Status st = CheckPatch({0, c.mode, hex(c.hex)});
    if (!c.message) {
      EXPECT_TRUE(st.ok()) << c.hex;
    } else {
      ASSERT_FALSE(st.ok()) << c.hex;
      EXPECT_EQ(st.error().message(), c.message);
    }
  }
  Bytes big(82, 0x01);
  big.back() = 0x00;
  EXPECT_EQ(CheckPatch({0, 0x80, big}).error().message(),
            "script of 82 bytes; scripts take 8 to 81");
}

TEST(ScriptTest, Levels) {
  EXPECT_EQ(ScriptLevel(0), 0);
  EXPECT_EQ(ScriptLevel(3), 0);
  EXPECT_EQ(ScriptLevel(4), 3);
  EXPECT_EQ(ScriptLevel(63), 15);
  EXPECT_EQ(ScriptLevel(200), 15);
  // (operand & 15) * s / 16, rounded: 15 * 15 / 16 = 14.06, 8 * 15 / 16 = 7.5.
  EXPECT_EQ(VoiceLevel(15, 15), 14);
  EXPECT_EQ(VoiceLevel(8, 15), 8);
  EXPECT_EQ(VoiceLevel(0xF3, 15), 3);
  EXPECT_EQ(VoiceLevel(1, 3), 0);
  EXPECT_EQ(VoiceLevel(0, 15), 0);
  for (int op = 0; op < 16; op++)
    for (int s = 0; s < 16; s++)
      EXPECT_LE(std::abs(VoiceLevel(op, s) * 16 - op * s), 16) << op << " " << s;
}

TEST(ScriptTest, VoicesAndWaits) {
  // Triangle for 5 frames, restarted after a wait of 3: frames 0-7.
  auto frames = PlayScript(hex("80 20 05 00 03 80 2c 05 00 00"), {});
  ASSERT_EQ(frames.size(), 8u);
  EXPECT_EQ(AudibleFrames(frames), 8);
  EXPECT_EQ(frames[0].triTimer, sfxTimer(20));
  EXPECT_EQ(frames[3].triTimer, sfxTimer(32));
  Voices v = ScriptVoices(hex("80 20 05 00 81 a0 00 01 5f 03 ff 00"));
  EXPECT_TRUE(v.triangle);
  EXPECT_TRUE(v.noise);
  EXPECT_FALSE(v.pulse);
  // Silence at volume 0 and for a script that does not parse.
  EXPECT_TRUE(PlayScript(hex("80 20 05 00 00"), {0, 20}).empty());
  EXPECT_TRUE(PlayScript(hex("80 20 05"), {}).empty());
}

TEST(ScriptTest, PulseVolumeAndPitchSteps) {
  // Pulse: pitch byte 0x2c (note 32 at pitch 20), 4 frames, timer +3 per
  // frame, duty 2 with signed volume steps, volume 15 falling 16/16 a frame.
  auto frames = PlayScript(hex("82 2c 04 03 b1 0f f0 00"), {});
  ASSERT_EQ(frames.size(), 4u);
  int start = sfxTimer(32);
  for (int f = 0; f < 4; f++) {
    EXPECT_EQ(frames[f].pulseTimer, start + 3 * f) << f;
    EXPECT_EQ(frames[f].pulseVol, 14 - f) << f;
    EXPECT_EQ(frames[f].pulseDuty, 2);
  }
  // The game pitch moves the note; it is taken at most as 39.
  auto high = PlayScript(hex("82 2c 04 00 b1 0f 00 00"), {63, 39});
  auto higher = PlayScript(hex("82 2c 04 00 b1 0f 00 00"), {63, 50});
  EXPECT_EQ(high[0].pulseTimer, sfxTimer(32 + 19));
  EXPECT_EQ(higher[0].pulseTimer, high[0].pulseTimer);
}

TEST(ScriptTest, NoiseChanges) {
  // Noise period 4, stepping by half a period a frame; after a wait of 2
  // the period is set to 0xB0 and the volume to 7.
  auto frames = PlayScript(hex("81 40 08 80 06 0e 00 02 83 ff b0 00 00 86 07 00 00"), {});
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[0].noisePeriod, 4);
  EXPECT_EQ(frames[1].noisePeriod, 4);
  EXPECT_EQ(frames[0].noiseVol, 13);
  EXPECT_TRUE(frames[0].noiseShort);
  EXPECT_EQ(frames[2].noisePeriod, 0xB);
  EXPECT_EQ(frames[2].noiseVol, VoiceLevel(7, 15));
}

TEST(ScriptTest, ToneRecordPlayback) {
  // Pulse, duty 1, volume 12, decay shape 1, 10 frames, step +2.
  ToneRecord pulse = {48, 10, 2, 12 | (1 << 4) | (1 << 6)};
  auto frames = PlayTone(pulse, {});
  ASSERT_EQ(frames.size(), 10u);
  EXPECT_EQ(frames[0].pulseTimer, sfxTimer(36));
  EXPECT_EQ(frames[9].pulseTimer, sfxTimer(36) + 18);
  // level (63 * 12) >> 6 = 11; decrement (11 * 16 * 26) >> 8 = 17 a frame.
  EXPECT_EQ(frames[0].pulseVol, 11);
  EXPECT_EQ(frames[1].pulseVol, (176 - 17) >> 4);
  // Triangle voice at a fair level; a low game volume plays it as a pulse
  // one octave lower.
  ToneRecord tri = {40, 8, 0, 12 | (3 << 4) | (3 << 6)};
  auto t = PlayTone(tri, {});
  ASSERT_EQ(t.size(), 8u);
  EXPECT_TRUE(t[0].triOn);
  EXPECT_EQ(t[0].triTimer, sfxTimer(28));
  auto quiet = PlayTone(tri, {24, 20});
  ASSERT_FALSE(quiet.empty());
  EXPECT_FALSE(quiet[0].triOn);
  EXPECT_EQ(quiet[0].pulseTimer, sfxTimer(16));
  EXPECT_TRUE(PlayTone(tri, {4, 20}).empty());
}

}  // namespace
}  // namespace polycart::sfx
