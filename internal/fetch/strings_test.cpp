/*
 * Checks the string-table code from raw bytes to the written JSON file. Tables are built by the
 * StringTable fixture or spelled out byte by byte, then parsed directly or through the DOS demo
 * path, where the fixtures pack a program first and the result must equal the map it was built
 * from. The JSON side compares exact text, then writes files in temporary folders and reads them
 * back through the awbase parser. The last test joins both halves on real game data and is skipped
 * when that data is absent.
 */
#include "fetch/strings.h"

#include <gtest/gtest.h>

#include "awbase/awbase.h"
#include "fetch/fixtures.h"
#include "result/file.h"

namespace polycart::fetch {
namespace {

using testing::StringTable;
using testing::TempDir;
using testing::toBytes;

const std::string kPeanut = "P E A N U T  3000";

// Surrounds a table with bytes that do not belong to it, so a test passes only if the parser finds
// the first entry by searching and stops at the table's end.
Bytes withJunk(const Bytes& table, size_t before) {
  Bytes b(before, 0x5A);
  b.insert(b.end(), table.begin(), table.end());
  b.insert(b.end(), 9, 0x77);
  return b;
}

TEST(Latin1ToString, MapsBytesToCodePoints) {
  EXPECT_EQ(latin1ToString(toBytes("plain")), "plain");
  EXPECT_EQ(latin1ToString(Bytes{'a', 13, 'b', 10}), "a\nb\n");
  // 0x7F is the last value that stays one byte. From 0x80 on, each takes two: 0xE9 gives 0xC0 |
  // (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
  EXPECT_EQ(latin1ToString(Bytes{0x7F, 0x80, 0xA0, 0xE9, 0xFF}),
            "\x7F\xC2\x80\xC2\xA0\xC3\xA9\xC3\xBF");
}

TEST(ParseStringTable, LayoutOfEntries) {
  // Entry 1's text is 17 bytes: its terminator lies 19 bytes from the start,
  // so entry 2 starts at 22 (two filler bytes); entry 2's text is 2 bytes,
  // terminator at 26, next entry at 28 (one filler byte).
  Bytes t = {0x00, 0x01};
  t.insert(t.end(), kPeanut.begin(), kPeanut.end());
  // The third entry starts at 28 with number 0x1234, and its terminator is at 31, so two filler
  // bytes put the end entry, number 0, at 34. The fillers are nonzero so that a parser that
  // misjudges their count reads a wrong number.
  t.insert(t.end(), {0x00, 0x99, 0x99, 0x00, 0x02, 'h', 'i', 0x00, 0x99, 0x12, 0x34, 'x', 0x00,
                     0x99, 0x99, 0x00, 0x00});
  // Filler is counted from the table's start, not the image's: with 3 bytes in front, entry 2 lies
  // at the odd position 25 and must still be found.
  for (size_t at : {size_t{0}, size_t{3}}) {  // the table may start at any offset
    auto m = ParseStringTable(withJunk(t, at), Order::Big);
    ASSERT_TRUE(m.ok()) << m.error().message();
    EXPECT_EQ(*m, (StringMap{{1, kPeanut}, {2, "hi"}, {0x1234, "x"}}));
  }
}

TEST(ParseStringTable, EndsOfTables) {
  std::vector<std::pair<unsigned, std::string>> two = {{1, kPeanut}, {2, "second"}};
  struct Case {
    const char* name;
    Bytes image;
    StringMap want;
  };
  Bytes cut = StringTable(two, Order::Little);
  cut.resize(cut.size() - 4);  // entry 2 loses its terminator and the end entry
  // Either 0 or 0xFFFF as a number ends a table. Running out of bytes ends it too, dropping the
  // unfinished entry but keeping the earlier ones. When a number occurs twice, the later text
  // wins.
  std::vector<Case> cases = {
      {"number 0 second", StringTable({{1, kPeanut}}, Order::Little), {{1, kPeanut}}},
      {"number 0xFFFF",
       withJunk(StringTable(two, Order::Little, 0xFFFF), 1),
       {{1, kPeanut}, {2, "second"}}},
      {"no terminator", cut, {{1, kPeanut}}},
      {"replaced number",
       StringTable({{1, kPeanut}, {4, "old"}, {4, "new"}}, Order::Little),
       {{1, kPeanut}, {4, "new"}}},
      {"latin-1",
       StringTable({{1, kPeanut}, {3, "caf\xE9\r!"}}, Order::Little),
       {{1, kPeanut}, {3, "caf\xC3\xA9\n!"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = ParseStringTable(c.image, Order::Little);
    ASSERT_TRUE(m.ok()) << m.error().message();
    EXPECT_EQ(*m, c.want);
  }
}

TEST(ParseStringTable, Failures) {
  // In big-endian order number 1 is the bytes 00 01, which read as 0x0100 in little-endian order,
  // so the first entry is not recognised.
  Bytes big = StringTable({{1, kPeanut}}, Order::Big);
  EXPECT_EQ(ParseStringTable(big, Order::Little).error().message(),
            "string table not found in executable");
  // Here the first entry is recognised but yields no string, which is a different failure from
  // finding no table.
  Bytes open = {0x00, 0x01};
  open.insert(open.end(), kPeanut.begin(), kPeanut.end());  // no terminator
  EXPECT_EQ(ParseStringTable(open, Order::Big).error().message(), "string table was empty");
}

// A DOS program image holding a little-endian table whose texts have runs,
// which EXEPACK turns into fill commands.
std::pair<Bytes, StringMap> dosProgram() {
  std::vector<std::pair<unsigned, std::string>> entries = {
      {1, kPeanut},
      {0x1F4, "Good evening professor.      I see you have driven here"},
      {0x1F5, "....."}};
  // These 300 bytes are longer than the 32- and 48-byte prefixes the tests leave uncompressed, so
  // the table falls in the part that EXEPACK commands must rebuild.
  Bytes program(300, 0x90);
  Bytes table = StringTable(entries, Order::Little);
  program.insert(program.end(), table.begin(), table.end());
  // An EXEPACK header gives the unpacked size in 16-byte paragraphs, so the program must be a
  // multiple of 16: 301 bytes, for example, would become 304 + 64 = 368.
  program.resize((program.size() + 15) / 16 * 16 + 64, 0x00);
  StringMap want;
  for (const auto& [n, s] : entries) want[n] = s;
  return {program, want};
}

TEST(ExtractDOSDemoStrings, UnpacksLZEXEThenEXEPACK) {
  auto [program, want] = dosProgram();
  auto packed = testing::ExepackEncode(program, 32);
  // The EXEPACK header's segment goes into the LZEXE loader header. UnLZEXE91 hands it back as
  // CodeSegment, which is where UnEXEPACK looks for its own header.
  Bytes exe = testing::LZEXEFile(testing::LZEncode(packed.Image),
                                 static_cast<unsigned>(packed.CodeSegment));
  // Without this check the test could pass even if nothing were unpacked, because a plain search
  // of the file might already find the strings.
  auto raw = ParseStringTable(exe, Order::Little);
  ASSERT_TRUE(!raw.ok() || *raw != want) << "the packed file must not show the table";
  auto m = ExtractDOSDemoStrings(exe);
  ASSERT_TRUE(m.ok()) << m.error().message();
  EXPECT_EQ(*m, want);
}

TEST(ExtractDOSDemoStrings, PlainMZWithEXEPACKAndUnpackedFiles) {
  auto [program, want] = dosProgram();
  auto packed = testing::ExepackEncode(program, 48);
  Bytes exe(32, 0);
  exe[0] = 'M', exe[1] = 'Z';
  // The word at 8 is the header size in paragraphs, 2 * 16 = 32 bytes, so the load image starts
  // right after this header. The word at 22 is the initial code segment, which leads to the
  // EXEPACK header.
  testing::putLE16(&exe, 8, 2);
  testing::putLE16(&exe, 22, static_cast<unsigned>(packed.CodeSegment));
  exe.insert(exe.end(), packed.Image.begin(), packed.Image.end());
  auto m = ExtractDOSDemoStrings(exe);
  ASSERT_TRUE(m.ok()) << m.error().message();
  EXPECT_EQ(*m, want);

  // Neither packer: the file itself is searched.
  auto plain = ExtractDOSDemoStrings(program);
  ASSERT_TRUE(plain.ok()) << plain.error().message();
  EXPECT_EQ(*plain, want);
}

TEST(ExtractDOSDemoStrings, PackerErrorsPassThrough) {
  // The marker selects the LZEXE path, but 7 bytes are fewer than the 28 that UnLZEXE91 requires,
  // so its error must come out unchanged.
  Bytes fab = toBytes("xx*FAB*");
  EXPECT_EQ(ExtractDOSDemoStrings(fab).error().message(), "not a DOS MZ executable");
  auto [program, want] = dosProgram();
  auto packed = testing::ExepackEncode(program, 32);
  // UnEXEPACK reads backwards from the header and skips only 0xFF, so the byte just below the
  // header is taken as a command whatever it held before.
  packed.Image[packed.CodeSegment * 16 - 1] = 0x42;  // the first command
  Bytes exe = testing::LZEXEFile(testing::LZEncode(packed.Image),
                                 static_cast<unsigned>(packed.CodeSegment));
  EXPECT_EQ(ExtractDOSDemoStrings(exe).error().message(), "unknown EXEPACK command 0x42");
}

TEST(FormatStringsJSON, ExactText) {
  // The keys also show that three hex digits are a minimum width, as 0x1000 keeps four. U+2028 and
  // U+2029 are escaped while other non-ASCII text stays as UTF-8.
  StringMap m = {{5, "say \"hi\" \\ bye"},
                 {0x1A, "line\nnext\ttab\x01\x1F\b\f\r"},
                 {0x100, "<a & b> \xC3\xA9 \xE2\x80\xA8 \xE2\x80\xA9"},
                 {0x1000, ""}};
  EXPECT_EQ(FormatStringsJSON(m),
            "{\n"
            " \"0x005\": \"say \\\"hi\\\" \\\\ bye\",\n"
            " \"0x01A\": \"line\\nnext\\ttab\\u0001\\u001f\\b\\f\\r\",\n"
            " \"0x100\": \"<a & b> \xC3\xA9 \\u2028 \\u2029\",\n"
            " \"0x1000\": \"\"\n"
            "}\n");
  EXPECT_EQ(FormatStringsJSON({}), "{\n}\n");
}

// The file as the converter reads it: numbers through ParseNum, texts kept.
StringMap readBack(const std::string& path) {
  auto bytes = ReadFile(path);
  // The ASSERT macros return without a value, so they cannot be used in a function that returns a
  // map.
  EXPECT_TRUE(bytes.ok());
  auto obj = awbase::Object(*bytes);
  EXPECT_TRUE(obj.ok()) << obj.error().message();
  StringMap m;
  for (const auto& [k, v] : *obj)
    m[*awbase::ParseNum(awbase::Value(k))] = std::get<std::string>(v.V);
  return m;
}

TEST(WriteStringsJSON, MergesIntoExistingFile) {
  TempDir dir;
  std::string path = dir / "config/strings.json";
  ASSERT_TRUE(MakeDirs(dir / "config").ok());
  // "0x05" and the new 5 are the same number, so the new text replaces the old one. "26" is a
  // decimal key and is kept, while 7 is dropped because its value is not a string. That leaves 5,
  // 26 and 0x30, hence 3 written for 2 given.
  ASSERT_TRUE(WriteFileAtomic(path, std::string(R"({"0x05": "old", "26": "kept", "7": 12})")).ok());
  auto n = WriteStringsJSON(path, {{5, "new"}, {0x30, "added"}}, true);
  ASSERT_TRUE(n.ok()) << n.error().message();
  EXPECT_EQ(n->Given, 2);
  EXPECT_EQ(n->Written, 3);
  EXPECT_EQ(readBack(path), (StringMap{{5, "new"}, {26, "kept"}, {0x30, "added"}}));

  // Without merging the file holds the new strings only.
  ASSERT_TRUE(WriteStringsJSON(path, {{1, "only"}}, false).ok());
  EXPECT_EQ(readBack(path), (StringMap{{1, "only"}}));
}

TEST(WriteStringsJSON, CreatesFoldersAndNewFiles) {
  TempDir dir;
  std::string path = dir / "a/b/strings.json";
  // Merging is requested although neither the file nor its folders exist; a missing file counts as
  // having no strings rather than as an error.
  auto n = WriteStringsJSON(path, {{2, "two"}}, true);
  ASSERT_TRUE(n.ok()) << n.error().message();
  EXPECT_EQ(n->Written, 1);
  EXPECT_EQ(readBack(path), (StringMap{{2, "two"}}));
}

TEST(WriteStringsJSON, BadExistingFileIsLeftAlone) {
  TempDir dir;
  std::string path = dir / "strings.json";
  // The first text is valid JSON with a key that is not a number, the second is JSON cut short;
  // each has its own error prefix.
  for (const std::string& text : {std::string(R"({"abc": "x"})"), std::string("[1, 2")}) {
    ASSERT_TRUE(WriteFileAtomic(path, text).ok());
    auto n = WriteStringsJSON(path, {{1, "one"}}, true);
    ASSERT_FALSE(n.ok());
    std::string want =
        text[0] == '{' ? "parse key \"abc\" in " + path + ": " : "parse existing " + path + ": ";
    // Only the start is compared, since the rest of the message comes from the parser underneath.
    EXPECT_EQ(n.error().message().substr(0, want.size()), want);
    auto after = ReadFile(path);
    EXPECT_EQ(std::string(after->begin(), after->end()), text);
  }
}

// The strings of the full game, stored as the Amiga program stores them,
// come out as the strings.json of the reference data, byte for byte.
TEST(StringsRealData, TableToFileMatchesReference) {
  std::string dir = testing::RealData("awfull");
  if (dir.empty()) GTEST_SKIP() << "real game data not found (set POLYCART_DATA)";
  auto ref = ReadFile(JoinPath(dir, "strings.json"));
  ASSERT_TRUE(ref.ok());
  auto obj = awbase::Object(*ref);
  ASSERT_TRUE(obj.ok());
  std::vector<std::pair<unsigned, std::string>> entries;
  for (const auto& [k, v] : *obj) {
    entries.push_back(
        {static_cast<unsigned>(*awbase::ParseNum(awbase::Value(k))), std::get<std::string>(v.V)});
  }
  // Entry 1 must come first: the table is found by it.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return (a.first == 1) > (b.first == 1); });
  auto m = ParseStringTable(withJunk(StringTable(entries, Order::Big), 1001), Order::Big);
  ASSERT_TRUE(m.ok()) << m.error().message();
  // A smaller count would mean that two keys fell on one number or that parsing stopped early.
  EXPECT_EQ(m->size(), obj->size());
  EXPECT_EQ(FormatStringsJSON(*m), std::string(ref->begin(), ref->end()));
}

}  // namespace
}  // namespace polycart::fetch
