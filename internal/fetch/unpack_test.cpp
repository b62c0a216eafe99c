#include "fetch/unpack.h"

#include <gtest/gtest.h>

#include "fetch/fixtures.h"

namespace polycart::fetch {
namespace {

using testing::ExepackEncode;
using testing::LZEncode;
using testing::LZEXEFile;
using testing::LZWriter;

// Bytes with runs, repeats at short and long distances, and noise.
Bytes sample(size_t n, uint32_t seed) {
  Bytes b;
  uint32_t x = seed;
  while (b.size() < n) {
    x = x * 1103515245 + 12345;
    switch ((x >> 16) % 4) {
      case 0:
        b.insert(b.end(), 3 + (x >> 8) % 300, static_cast<uint8_t>(x >> 24));
        break;
      case 1:
        if (b.size() > 10) {
          size_t d = 1 + (x >> 4) % std::min<size_t>(b.size(), 9000);
          size_t len = 2 + (x >> 20) % 200;
          for (size_t i = 0; i < len; i++) b.push_back(b[b.size() - d]);
        }
        break;
      default:
        b.push_back(static_cast<uint8_t>(x >> 24));
        break;
    }
  }
  b.resize(n);
  return b;
}

// A file around a stream of exactly the given bytes (a multiple of 16).
Result<LZEXEImage> unpackStream(const Bytes& stream) { return UnLZEXE91(LZEXEFile(stream, 7)); }

TEST(UnLZEXE91, RoundTripsEncodedPrograms) {
  struct Case {
    const char* name;
    Bytes data;
    size_t markers;
  };
  std::vector<Case> cases = {
      {"empty", {}, 0},
      {"one byte", {0x42}, 0},
      {"text", testing::toBytes("P E A N U T  3000 P E A N U T  3000 and so on and so on"), 0},
      {"mixed", sample(20000, 1), 0},
      {"mixed with segment markers", sample(5000, 2), 7},
      {"long runs", Bytes(3000, 0xAB), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = UnLZEXE91(LZEXEFile(LZEncode(c.data, c.markers), 0x1234));
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->Image, c.data);
    EXPECT_EQ(r->CodeSegment, 0x1234);
  }
}

TEST(UnLZEXE91, MatchForms) {
  LZWriter w;
  w.literal('a');
  w.shortMatch(5, 1);  // distance 1: the last byte five times
  w.literal('b');
  w.marker(1);  // segment marker: copies nothing
  w.longMatch(7, 7, /*extended=*/true);
  w.shortMatch(2, 14);  // distance equal to the output length: from position 0
  w.longMatch(9, 16);
  w.marker(0);
  auto r = unpackStream(w.finish());
  ASSERT_TRUE(r.ok()) << r.error().message();
  std::string want = "aaaaaab";
  want += want;  // 14 bytes
  want += "aa";  // from position 0
  want += want.substr(0, 9);
  EXPECT_EQ(std::string(r->Image.begin(), r->Image.end()), want);
}

TEST(UnLZEXE91, BackReferenceBeyondOutput) {
  for (size_t distance : {size_t{2}, size_t{1}}) {
    LZWriter w;
    w.literal('x');
    w.shortMatch(2, distance);
    w.marker(0);
    auto r = unpackStream(w.finish());
    if (distance == 1) {
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_EQ(r->Image, Bytes(3, 'x'));
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().message(), "LZEXE 0.91 back-reference out of range");
    }
  }
}

// Streams of exactly 16 bytes whose next read lies just past the end.
TEST(UnLZEXE91, TruncatedStreams) {
  auto stream = [](unsigned word, std::vector<uint8_t> bytes) {
    Bytes s(16, 0x20);
    s[0] = static_cast<uint8_t>(word);
    s[1] = static_cast<uint8_t>(word >> 8);
    std::copy(bytes.begin(), bytes.end(), s.begin() + 2);
    return s;
  };
  struct Case {
    unsigned word;
    std::vector<uint8_t> bytes;
    const char* want;
  };
  std::vector<Case> cases = {
      // 14 literals fill the stream, a 15th finds no byte.
      {0x7FFF, {}, "LZEXE 0.91 literal truncated"},
      // 14 literals, then two 0 bits use up the word with nothing to refill.
      {0x3FFF, {}, "LZEXE 0.91 bit stream truncated"},
      // 13 literals, then a long match with one byte left.
      {0x5FFF, {}, "LZEXE 0.91 long match truncated"},
      // 12 literals, then a long match of distance 1 that needs its third byte.
      {0x2FFF, std::vector<uint8_t>(12, 'z'), "LZEXE 0.91 extended length truncated"},
      // 12 literals and a short match code ending the word; the refill takes
      // the last two bytes and no distance byte is left.
      {0x0FFF, {}, "LZEXE 0.91 short match truncated"},
  };
  cases[3].bytes.push_back(0xFF);
  cases[3].bytes.push_back(0xF8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    auto r = unpackStream(stream(c.word, c.bytes));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.want);
  }
}

TEST(UnLZEXE91, RejectsFilesThatAreNotLZEXE) {
  Bytes good = LZEXEFile(LZEncode(sample(100, 3)), 1);
  Bytes notMZ = good;
  notMZ[0] = 'Z';
  Bytes noMarker = good;
  noMarker[noMarker.size() - 17] = '#';  // the marker's last '*'
  // The marker 246 bytes into the file: its loader header would start
  // before the file.
  Bytes early(400, 0);
  early[0] = 'M', early[1] = 'Z';
  for (int i = 0; i < 5; i++) early[246 + i] = static_cast<uint8_t>("*FAB*"[i]);
  Bytes oversized = good;
  oversized[good.size() - 16 - 5 - 247 + 8] = 0xFF;  // compressed paragraphs
  Bytes empty = good;
  empty[good.size() - 16 - 5 - 247 + 8] = 0;
  empty[good.size() - 16 - 5 - 247 + 9] = 0;

  struct Case {
    const char* name;
    Bytes file;
    const char* want;
  };
  std::vector<Case> cases = {
      {"short", Bytes{'M', 'Z', 0, 0}, "not a DOS MZ executable"},
      {"not MZ", notMZ, "not a DOS MZ executable"},
      {"no marker", noMarker, "LZEXE 0.91 marker (*FAB*) not found"},
      {"marker too early", early, "LZEXE 0.91 marker (*FAB*) not found"},
      {"stream beyond file", oversized, "truncated LZEXE 0.91 stream"},
      {"empty stream", empty, "truncated LZEXE 0.91 stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = UnLZEXE91(c.file);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.want);
  }
}

TEST(UnEXEPACK, RoundTripsEncodedImages) {
  Bytes program = sample(4096, 4);
  struct Case {
    size_t prefix, maxRun;
    bool rb14;
  };
  for (const Case& c :
       {Case{0, 40, false}, Case{16, 40, true}, Case{333, 7, false}, Case{0, 100000, true}}) {
    SCOPED_TRACE("prefix " + std::to_string(c.prefix));
    auto packed = ExepackEncode(program, c.prefix, 0, c.rb14, c.maxRun);
    auto r = UnEXEPACK(packed.Image, packed.CodeSegment);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(*r, program);
  }
}

TEST(UnEXEPACK, SingleLastCommandAndUnfilledBytes) {
  // One copy command with bit 0 set covers the top 16 bytes; the 32 bytes
  // under it are neither prefix nor commanded and stay zero.
  Bytes program(64);
  for (size_t i = 0; i < program.size(); i++) program[i] = static_cast<uint8_t>(i + 1);
  auto packed = ExepackEncode(program, 16, 32, false, 1000);
  auto r = UnEXEPACK(packed.Image, packed.CodeSegment);
  ASSERT_TRUE(r.ok()) << r.error().message();
  Bytes want = program;
  std::fill(want.begin() + 16, want.begin() + 48, 0);
  EXPECT_EQ(*r, want);
  EXPECT_EQ(r->size(), 64u);
}

// An image of the stream bytes, 0xFF padding to a paragraph and a header
// announcing `paragraphs` of output.
std::pair<Bytes, int> rawExepack(Bytes stream, unsigned paragraphs) {
  stream.resize((stream.size() + 15) / 16 * 16, 0xFF);
  int cs = static_cast<int>(stream.size() / 16);
  stream.resize(stream.size() + 18, 0);
  testing::putLE16(&stream, stream.size() - 6, paragraphs);
  stream[stream.size() - 2] = 'R', stream[stream.size() - 1] = 'B';
  return {stream, cs};
}

TEST(UnEXEPACK, Errors) {
  Bytes prefix20(20, 0x11);
  prefix20.insert(prefix20.end(), {0xAA, 0x01, 0x00, 0xB1});
  struct Case {
    const char* name;
    Bytes stream;
    unsigned paragraphs;
    const char* want;
  };
  std::vector<Case> cases = {
      {"nothing", {}, 1, "EXEPACK stream truncated"},
      {"fill byte missing", {0x10, 0x00, 0xB1}, 1, "EXEPACK fill truncated"},
      {"fill too long", {0xAA, 0x20, 0x00, 0xB1}, 1, "EXEPACK output underflow"},
      {"copy below image", {0x01, 0x05, 0x00, 0xB3}, 1, "EXEPACK copy out of bounds"},
      {"copy beyond output", Bytes(40, 0x01), 1, "EXEPACK copy out of bounds"},
      {"bad command", {0x00, 0x00, 0x42}, 1, "unknown EXEPACK command 0x42"},
      {"prefix too long", prefix20, 1, "EXEPACK prefix exceeds output"},
  };
  cases[4].stream.insert(cases[4].stream.end(), {0x20, 0x00, 0xB3});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [image, cs] = rawExepack(c.stream, c.paragraphs);
    auto r = UnEXEPACK(image, cs);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.want);
  }
}

TEST(UnEXEPACK, HeaderChecks) {
  auto [image, cs] = rawExepack({0xAA, 0x10, 0x00, 0xB1}, 1);
  ASSERT_TRUE(UnEXEPACK(image, cs).ok());
  EXPECT_EQ(UnEXEPACK(image, -1).error().message(), "EXEPACK header out of range");
  EXPECT_EQ(UnEXEPACK(image, cs + 1).error().message(), "EXEPACK header out of range");
  EXPECT_EQ(UnEXEPACK(Bytes(17, 0), 0).error().message(), "EXEPACK header out of range");
  image[image.size() - 1] = 'X';
  EXPECT_EQ(UnEXEPACK(image, cs).error().message(), "EXEPACK signature (RB) not found");
}

}  // namespace
}  // namespace polycart::fetch
