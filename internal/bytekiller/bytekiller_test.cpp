#include "bytekiller/bytekiller.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace polycart::bytekiller {
namespace {

// Builds a stream from codes in the order the decoder reads them; each code
// is (value, bit count), most significant bit first. The bits fill the first
// bit word below a sentinel bit when they fit, else whole words after it.
struct StreamBuilder {
  std::vector<int> bits;
  void add(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) bits.push_back((value >> i) & 1);
  }
  void literal(const std::string& s) {  // one "00 nnn" run per 1-8 bytes
    for (size_t i = 0; i < s.size(); i += 8) {
      std::string part = s.substr(i, 8);
      add(0, 2);
      add(uint32_t(part.size() - 1), 3);
      for (char c : part) add(uint8_t(c), 8);
    }
  }
  Bytes build(uint32_t size, bool fixCheck = true) const {
    std::vector<uint32_t> words;  // in fetch order
    size_t first = bits.size() < 31 ? bits.size() : 31;
    uint32_t w = 1u << first;
    for (size_t i = 0; i < first; i++) w |= uint32_t(bits[i]) << i;
    words.push_back(w);
    for (size_t i = first; i < bits.size(); i += 32) {
      uint32_t v = 0;
      for (size_t k = 0; k < 32 && i + k < bits.size(); k++) v |= uint32_t(bits[i + k]) << k;
      words.push_back(v);
    }
    uint32_t check = 0;
    for (uint32_t v : words) check ^= v;
    if (!fixCheck) check ^= 1;
    Bytes out;
    auto put = [&](uint32_t v) {
      for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
    };
    for (size_t i = words.size(); i-- > 0;) put(words[i]);
    put(check);
    put(size);
    return out;
  }
};

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(Decompress, EmptyOutputNeedsMatchingCheckWord) {
  Bytes ok = {0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0, 0};
  auto r = Decompress(ok);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_TRUE(r->empty());
  Bytes bad = {0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 0};
  auto e = Decompress(bad);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().message(), "ByteKiller decompression CRC mismatch!");
}

TEST(Decompress, ShortStreamsAreTruncated) {
  for (size_t n : {0, 3, 4, 8, 11}) {
    Bytes in(n, 0);
    auto r = Decompress(in);
    ASSERT_FALSE(r.ok()) << n;
    EXPECT_EQ(r.error().message(), "ByteKiller stream is truncated") << n;
  }
}

TEST(Decompress, EveryCodeKind) {
  struct Case {
    const char* name;
    void (*codes)(StreamBuilder&);
    std::string want;
  };
  const Case cases[] = {
      // The first byte read becomes the last byte of the output.
      {"short literal", [](StreamBuilder& b) { b.literal("abc"); }, "cba"},
      {"long literal",
       [](StreamBuilder& b) {
         b.add(7, 3);  // 1 11
         b.add(1, 8);  // 1 + 9 = 10 bytes
         for (char c : std::string("0123456789")) b.add(uint8_t(c), 8);
       },
       "9876543210"},
      {"copy 2, offset 1 repeats the byte",
       [](StreamBuilder& b) {
         b.literal("x");
         b.add(1, 2);  // 0 1
         b.add(1, 8);
       },
       "xxx"},
      {"copy 3, offset 2",
       [](StreamBuilder& b) {
         b.literal("ab");
         b.add(4, 3);  // 1 00
         b.add(2, 9);
       },
       "ababa"},
      {"copy 4, offset 3",
       [](StreamBuilder& b) {
         b.literal("abc");
         b.add(5, 3);  // 1 01
         b.add(3, 10);
       },
       "acbacba"},
      {"copy n+1, count before offset",
       [](StreamBuilder& b) {
         b.literal("z");
         b.add(6, 3);   // 1 10
         b.add(5, 8);   // 6 bytes
         b.add(1, 12);  // offset 1
       },
       "zzzzzzz"},
  };
  for (const Case& c : cases) {
    StreamBuilder b;
    c.codes(b);
    auto r = Decompress(b.build(uint32_t(c.want.size())));
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message();
    EXPECT_EQ(text(*r), c.want) << c.name;
  }
}

TEST(Decompress, FinalRunIsCutWithoutReadingFurtherBits) {
  // The literal announces 8 bytes but only 2 are wanted: its 21 bits fill the
  // first bit word exactly, so reading a third byte would run out of words.
  StreamBuilder b;
  b.add(0, 2);
  b.add(7, 3);
  b.add('p', 8);
  b.add('q', 8);
  auto r = Decompress(b.build(2));
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(text(*r), "qp");

  // Likewise a reference: 3 bytes wanted after the literal, copy 4 is cut.
  StreamBuilder c;
  c.literal("k");
  c.add(5, 3);
  c.add(1, 10);
  auto s = Decompress(c.build(3));
  ASSERT_TRUE(s.ok()) << s.error().message();
  EXPECT_EQ(text(*s), "kkk");
}

TEST(Decompress, RunningOutOfBitsIsTruncated) {
  StreamBuilder b;
  b.literal("abc");
  auto r = Decompress(b.build(40));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "ByteKiller stream is truncated");
}

TEST(Decompress, HugeAnnouncedSizeIsTruncatedNotAllocated) {
  Bytes in = {0, 0, 0, 1, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  auto r = Decompress(in);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "ByteKiller stream is truncated");
}

TEST(Decompress, CorruptedWordFailsTheCheck) {
  // Long enough to need words after the first; flip one data bit in the
  // word fetched last (the lowest address) so the length still comes out.
  StreamBuilder b;
  b.literal("the quick brown fox");
  Bytes good = b.build(19);
  ASSERT_TRUE(Decompress(good).ok());
  ASSERT_GT(good.size(), 16u);
  Bytes bad = good;
  bad[0] ^= 0x01;
  auto r = Decompress(bad);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "ByteKiller decompression CRC mismatch!");
  auto wrong = Decompress(b.build(19, /*fixCheck=*/false));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().message(), "ByteKiller decompression CRC mismatch!");
}

TEST(Decompress, ReferencePastTheEndIsRejected) {
  // The very first code copies from above the last output byte.
  StreamBuilder b;
  b.add(1, 2);
  b.add(1, 8);
  auto r = Decompress(b.build(4));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(),
            "ByteKiller stream is corrupt: a reference points past the end of the output");
}

TEST(Decompress, StepByStepMatchesOneCall) {
  StreamBuilder b;
  b.literal("hello");
  Bytes in = b.build(5);
  auto d = Decompressor::New(in);
  ASSERT_TRUE(d.ok());
  auto o = d->Run();
  EXPECT_FALSE(o.err.has_value());
  EXPECT_TRUE(o.checkOk);
  EXPECT_EQ(text(o.out), "olleh");
  auto n = Decompressor::New(Bytes(9, 0));
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error().message(), "ByteKiller stream is truncated");
}

}  // namespace
}  // namespace polycart::bytekiller
