/*
 * Builds small music modules in memory, converts them and compares the note stream byte by byte:
 * row length, periods, order table, row events and the 8 KB limit. Modules are written big-endian
 * through a builder, while streams are read back little-endian. A separate walker parses whole
 * streams and is run over modules from game data when that data can be opened.
 */
#include "nesconvert/music.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "awbase/awbase.h"

namespace polycart::nesconvert {
namespace {

// A module under construction: header, instruments, orders, patterns.
struct Module {
  // Starts as all zeros, 192 header bytes and then 1024 bytes per pattern, so instruments, orders
  // and cells that a test doesn't set count as empty.
  Bytes b;
  explicit Module(int patterns) : b(192 + 1024 * static_cast<size_t>(patterns), 0) {}
  void set16(size_t at, int v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
  }
  void delay(int d) { set16(0, d); }
  // Instruments are numbered from 1, because 0 in a cell's top four bits means no instrument.
  // Number 3 has its sample word at 2 + 2 * 4 = 10 and its volume at 12.
  void instrument(int i, int sample, int volume) {
    set16(2 + (i - 1) * 4, sample);
    set16(4 + (i - 1) * 4, volume);
  }
  void orders(const std::vector<int>& o) {
    set16(62, static_cast<int>(o.size()));
    // The count word keeps the full size of the list, but only 128 order bytes fit before the
    // patterns start at 192.
    for (size_t i = 0; i < o.size() && i < 128; i++) b[64 + i] = static_cast<uint8_t>(o[i]);
  }
  void cell(int p, int row, int ch, int note1, int note2) {
    // In a one-pattern module, row 63 of channel 3 is at 192 + 1008 + 12 = 1212, the last four of
    // its 1216 bytes.
    size_t at = 192 + p * 1024 + row * 16 + ch * 4;
    set16(at, note1);
    set16(at + 2, note2);
  }
};

int le16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }

// The first row of the only pattern of a module with one order.
Bytes firstRow(const Bytes& out) {
  // With one order the stream has three leading bytes and one order index, so the pattern's
  // address is at offset 4. Subtracting the window base turns it into an offset in the stream.
  size_t start = le16(out, 4) - 0xA000;
  // Row 0 ends where the row-1 header begins; rows 1-63 of these fixtures
  // are empty (header byte 0), so the row is everything but 63 zero bytes.
  return Bytes(out.begin() + start, out.end() - 63);
}

TEST(MusicTest, RowLength) {
  // 256 * 60 / 7050 * 60 / 1000 * 256 is about 33.47, which rounds to 33, or 0x21 in the stream's
  // low byte below.
  EXPECT_EQ(MusicRowLength(256), 33);
  EXPECT_EQ(MusicRowLength(0), MusicRowLength(1));
  EXPECT_EQ(MusicRowLength(65535), 8567);
  Module m(1);
  m.delay(256);
  m.orders({0});
  Result<Bytes> out = ConvertMusic(m.b);
  ASSERT_TRUE(out.ok()) << out.error().message();
  EXPECT_EQ((*out)[1], 0x21);
  EXPECT_EQ((*out)[2], 0x00);
}

TEST(MusicTest, Periods) {
  struct Case {
    // Note 428 gives about 427.55, rounded to 428, less one. Note 5000 gives 4994, halved twice to
    // 1248; 65535 gives 65466, and five halvings that drop fractions end at 2045. Note 5 gives 4
    // and note 2 gives 1, both doubled up to 8, while note 1 gives 0 and takes the special case.
    int note, period;
  } cases[] = {{428, 427}, {5000, 1248}, {5, 8}, {1, 8}, {2, 8}, {65535, 2045}};
  for (const Case& c : cases) EXPECT_EQ(MusicPeriod(c.note), c.period) << c.note;
}

TEST(MusicTest, OrderListAndPatternTable) {
  Module m(6);
  // The distinct patterns are sorted to {2, 5}, so the orders become indexes 1, 0, 1 and pattern 5
  // is stored once. An empty row still costs its header byte, hence 64 bytes per stream.
  m.orders({5, 2, 5});
  Result<Bytes> out = ConvertMusic(m.b);
  ASSERT_TRUE(out.ok()) << out.error().message();
  // n, e (2 bytes), 3 order indexes, 2 addresses, two empty 64-row streams.
  ASSERT_EQ(out->size(), 3u + 3 + 4 + 64 + 64);
  EXPECT_EQ((*out)[0], 3);
  EXPECT_EQ((*out)[3], 1);
  EXPECT_EQ((*out)[4], 0);
  EXPECT_EQ((*out)[5], 1);
  EXPECT_EQ(le16(*out, 6), 0xA000 + 10);
  EXPECT_EQ(le16(*out, 8), 0xA000 + 10 + 64);
}

TEST(MusicTest, RowEvents) {
  struct Case {
    const char* name;
    int note1, note2;
    Bytes row;
  } cases[] = {
      {"mark", 0xFFFD, 7, {0x10, 0x07, 0x00}},
      {"note without instrument", 428, 0x0000, {0x00}},
      {"note off without instrument", 0xFFFE, 0x0000, {0x01, 0x40}},
      {"note", 428, 0x1000, {0x01, 40, 0xAB, 0x01}},
      {"volume change", 0, 0x1000, {0x01, 0x80 | 40}},
      {"empty instrument slot", 428, 0x2000, {0x00}},
      {"volume up clamps", 428, 0x3500 | 10, {0x01, 63, 0xAB, 0x01}},
      {"volume down clamps", 428, 0x3600 | 70, {0x01, 0, 0xAB, 0x01}},
      {"other effect ignored", 428, 0x1A00 | 10, {0x01, 40, 0xAB, 0x01}},
  };
  // Instrument 2 is left without a sample, so a cell naming it adds no event. Instrument 3 has
  // volume 60, close enough to the top for 60 + 10 to clamp to 63, and 60 - 70 clamps to 0. Period
  // 427 is 0x01AB, seen as 0xAB, 0x01.
  for (const Case& c : cases) {
    Module m(1);
    m.instrument(1, 0x33, 40);
    m.instrument(3, 0x34, 60);
    m.orders({0});
    m.cell(0, 0, 0, c.note1, c.note2);
    Result<Bytes> out = ConvertMusic(m.b);
    ASSERT_TRUE(out.ok()) << out.error().message();
    EXPECT_EQ(firstRow(*out), c.row) << c.name;
  }
}

TEST(MusicTest, ChannelOrderAndLastMarkWins) {
  Module m(1);
  m.instrument(1, 0x33, 20);
  m.orders({0});
  m.cell(0, 0, 3, 0xFFFE, 0);
  m.cell(0, 0, 0, 0xFFFD, 1);
  m.cell(0, 0, 1, 0, 0x1000);
  m.cell(0, 0, 2, 0xFFFD, 0x1234);
  Result<Bytes> out = ConvertMusic(m.b);
  ASSERT_TRUE(out.ok()) << out.error().message();
  // 0x1A is the mark flag 0x10 plus the bits of channels 1 and 3; cells holding a mark set no
  // channel bit. Channel 2's mark replaces channel 0's, and it precedes the events, which follow
  // in channel order whatever order the cells were set in.
  EXPECT_EQ(firstRow(*out), (Bytes{0x1A, 0x34, 0x12, 0x80 | 20, 0x40}));
}

TEST(MusicTest, ShortAndTruncatedModules) {
  Result<Bytes> none = ConvertMusic(Bytes(191, 0));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  // Orders naming patterns beyond the module's end give empty rows, and a
  // cell cut by the end of the module is empty too.
  Module m(1);
  m.instrument(1, 0x33, 20);
  m.orders({0, 9});
  m.cell(0, 63, 3, 428, 0x1000);
  // Cuts one byte off the last cell, which would otherwise give a note. All four bytes must be
  // present for a cell to be read.
  m.b.resize(m.b.size() - 1);
  Result<Bytes> out = ConvertMusic(m.b);
  ASSERT_TRUE(out.ok()) << out.error().message();
  ASSERT_EQ(out->size(), 3u + 2 + 4 + 128);
  EXPECT_EQ(std::count(out->begin() + 9, out->end(), 0), 128);
}

TEST(MusicTest, OrderCountCappedAt128) {
  Module m(1);
  // Writes the count alone; the 128 order bytes stay zero, so they share pattern 0 and a single
  // address.
  m.set16(62, 300);
  Result<Bytes> out = ConvertMusic(m.b);
  ASSERT_TRUE(out.ok()) << out.error().message();
  EXPECT_EQ((*out)[0], 128);
  EXPECT_EQ(out->size(), 3u + 128 + 2 + 64);
}

// A module whose stream is exactly `size` bytes: full patterns of notes,
// then one pattern padded with notes and volume events.
Module moduleOfSize(int size) {
  const int full = 9;
  Module m(full + 1);
  m.instrument(1, 0x33, 20);
  std::vector<int> orders;
  for (int p = 0; p <= full; p++) orders.push_back(p);
  m.orders(orders);
  for (int p = 0; p < full; p++)
    for (int r = 0; r < 64; r++)
      for (int c = 0; c < 4; c++) m.cell(p, r, c, 428, 0x1000);
  // Fixed cost: 3 leading bytes, 3 per order (one index and a two-byte address), 13 per full row
  // (a header and four notes of 3 bytes) and 64 headers for the last pattern, 7585 in all. For
  // 8192 the remaining 607 bytes become 202 notes and one volume event. The last pattern has only
  // 256 cells to take the remainder.
  int extra = size - (3 + (full + 1) * 3 + full * 64 * 13 + 64);
  for (int cell = 0; extra > 0; cell++) {
    bool note = extra >= 3;
    m.cell(full, cell / 4, cell % 4, note ? 428 : 0, 0x1000);
    extra -= note ? 3 : 1;
  }
  return m;
}

TEST(MusicTest, StreamLimit) {
  Result<Bytes> fits = ConvertMusic(moduleOfSize(8192).b);
  ASSERT_TRUE(fits.ok()) << fits.error().message();
  EXPECT_EQ(fits->size(), 8192u);
  Result<Bytes> over = ConvertMusic(moduleOfSize(8193).b);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message(), "a music module needs 8193 bytes; the player takes 8 KB");
}

// Walks a converted stream the way the player does and checks every field.
void checkStream(const Bytes& s, const std::string& what) {
  ASSERT_GE(s.size(), 3u) << what;
  int n = s[0];
  ASSERT_LE(n, 128) << what;
  int k = 0;
  // Indexes are dense, so the largest one plus one is the number of table entries.
  for (int i = 0; i < n; i++) k = std::max(k, s[3 + i] + 1);
  size_t pos = 3 + n + 2 * static_cast<size_t>(k);
  for (int p = 0; p < k; p++) {
    ASSERT_EQ(le16(s, 3 + n + 2 * p), static_cast<int>(0xA000 + pos)) << what << " pattern " << p;
    for (int row = 0; row < 64; row++) {
      ASSERT_LT(pos, s.size()) << what;
      uint8_t h = s[pos++];
      ASSERT_EQ(h & 0xE0, 0) << what;
      // The mark's two bytes lie between the header and the first event.
      if (h & 0x10) pos += 2;
      for (int c = 0; c < 4; c++) {
        if (!(h & (1 << c))) continue;
        ASSERT_LT(pos, s.size()) << what;
        uint8_t e = s[pos++];
        // Note-offs and volume changes are one byte long; anything else must be a volume up to 63
        // followed by a two-byte period.
        if (e == 0x40 || (e & 0xC0) == 0x80) continue;
        ASSERT_LE(e, 63) << what;
        ASSERT_LE(pos + 2, s.size()) << what;
        int period = le16(s, pos);
        pos += 2;
        EXPECT_GE(period, 8) << what;
        EXPECT_LE(period, 2047) << what;
      }
    }
  }
  // Ending exactly at the stream's size shows that no bytes are left over.
  EXPECT_EQ(pos, s.size()) << what;
}

TEST(MusicTest, RealModulesConvert) {
  const char* env = std::getenv("POLYCART_DATA");
  std::string root = env ? env : std::string(POLYCART_SOURCE_DIR) + "/../shared/data";
  int converted = 0;
  for (const char* set : {"awdemo", "awfull"}) {
    auto data = awbase::OpenData(root + "/" + set);
    // The skip leaves the whole test, so both sets must open for it to finish.
    if (!data.ok()) GTEST_SKIP() << "no game data: " << data.error().message();
    for (const awbase::Entry& e : (*data)->Entries) {
      if (e.Type != 1 || e.Size == 0) continue;
      auto res = (*data)->Load(e.Num);
      if (!res.ok()) continue;  // the demo lacks some banks
      Result<Bytes> out = ConvertMusic(**res);
      ASSERT_TRUE(out.ok()) << set << " module " << e.Num << ": " << out.error().message();
      ASSERT_FALSE(out->empty());
      checkStream(*out, std::string(set) + " module " + std::to_string(e.Num));
      // A second conversion must give identical bytes.
      Result<Bytes> again = ConvertMusic(**res);
      ASSERT_TRUE(again.ok());
      EXPECT_EQ(*again, *out);
      converted++;
    }
  }
  EXPECT_GE(converted, 3);
}

}  // namespace
}  // namespace polycart::nesconvert
