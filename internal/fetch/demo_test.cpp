/*
 * Pins down the exact log lines, error messages and files on disk that ExtractDemoZip and
 * FetchDemo produce, so a changed wording or order fails here. Archives are built in memory with
 * MakeZip and unpacked below a temporary folder that each test gets anew. The first group of tests
 * hands the bytes straight to ExtractDemoZip. The second serves them from a local TestServer, so
 * that redirects, time limits and size limits run through a real HTTP exchange. Many tests end by
 * checking what is, or is not, in the output folder, because a failure partway leaves the files
 * already written.
 */
#include "fetch/demo.h"

#include <gtest/gtest.h>

#include <chrono>

#include "fetch/fixtures.h"
#include "fetch/http.h"
#include "fetch/testserver.h"
#include "result/file.h"

namespace polycart::fetch {
namespace {

using testing::MakeZip;
using testing::TempDir;
using testing::TestServer;
using testing::toBytes;
using testing::ZipItem;

// Begins with a line break and stops just before the folder name; the tests append out() and "
// instead" to get the full ending of the message.
const char kHint[] =
    "\nCopy MEMLIST.BIN, BANK01/02/05/06/0D and DEMO3.JOY from your own copy of the demo into ";

// An unreadable file yields "<missing>", so a comparison fails with a readable difference instead
// of touching an error result.
std::string fileText(const std::string& path) {
  auto b = ReadFile(path);
  return b.ok() ? std::string(b->begin(), b->end()) : "<missing>";
}

// The log callback captures this and appends to lines, which a test calling the code twice must
// clear itself. out() only names a folder and does not create it, so tests can check that a
// failure left none behind.
struct DemoTest : ::testing::Test {
  TempDir tmp;
  std::vector<std::string> lines;
  Logf logf = [this](const std::string& l) { lines.push_back(l); };
  std::string out() { return tmp / "out"; }
};

TEST_F(DemoTest, ExtractsDataFilesByBaseName) {
  // The two BANK05 members have different full names, so both stay in the archive and collide only
  // once reduced to their base names. Bank01 uses a backslash as its separator, which has to be
  // cut off like a slash.
  Bytes zip = MakeZip({
      {"OOTWDEMO/", {}},
      {"OOTWDEMO/memlist.bin", toBytes("memlist")},
      {"OOTWDEMO\\Bank01", toBytes("bank one")},
      {"OOTWDEMO/BANK0D", toBytes("bank 0d")},
      {"OOTWDEMO/bank.txt", toBytes("eight characters: not a bank")},
      {"bank12345", toBytes("too long for a bank")},
      {"readme.txt", toBytes("hello")},
      {"sub/dir/demo3.joy", toBytes("joy")},
      {"first/bank05", toBytes("old five")},
      {"second/BANK05", toBytes("new five")},
      {"../../escape/bank02", toBytes("two")},  // lands inside the output folder
  });
  Status st = ExtractDemoZip(zip, out(), "", logf);
  ASSERT_TRUE(st.ok()) << st.error().message();
  // Files are logged in archive order and counted per write: BANK05 counts twice, giving 7, while
  // the folder below holds 6 names.
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          "    -> MEMLIST.BIN (7 bytes)", "    -> BANK01 (8 bytes)", "    -> BANK0D (7 bytes)",
          "    -> DEMO3.JOY (3 bytes)", "    -> BANK05 (8 bytes)", "    -> BANK05 (8 bytes)",
          "    -> BANK02 (3 bytes)", "[SUCCESS] 7 files in " + out() + " \u2014 now run: make"}));
  auto names = ListDir(out());
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(*names, (std::vector<std::string>{"BANK01", "BANK02", "BANK05", "BANK0D", "DEMO3.JOY",
                                              "MEMLIST.BIN"}));
  // The later member of the archive wins.
  EXPECT_EQ(fileText(JoinPath(out(), "BANK05")), "new five");
  EXPECT_EQ(*ListDir(tmp.path()), std::vector<std::string>{"out"});
}

TEST_F(DemoTest, ArchiveWithoutMemlistFails) {
  // An executable without a strings path is ignored, so its bogus content causes no error here.
  Bytes zip = MakeZip({{"BANK01", toBytes("one")}, {"OOTWDEMO.EXE", toBytes("MZ")}});
  EXPECT_EQ(ExtractDemoZip(zip, out(), "", logf).error().message(),
            "the archive had no MEMLIST.BIN");
  EXPECT_EQ(fileText(JoinPath(out(), "BANK01")), "one");  // written before the check
}

TEST_F(DemoTest, StringsFromTheExecutable) {
  // The table sits under two layers of packing, EXEPACK inside LZEXE, and both must be undone
  // before the strings can be found.
  Bytes exe =
      testing::DemoExe({{1, "P E A N U T  3000"}, {0x1F4, "Demo     text"}, {0x1F5, "more"}});
  std::string strings = tmp / "config/strings.json";
  ASSERT_TRUE(MakeDirs(tmp / "config").ok());
  ASSERT_TRUE(
      WriteFileAtomic(strings, std::string(R"({"0x002": "kept", "0x1F4": "replaced"})")).ok());
  Bytes zip = MakeZip({{"MEMLIST.BIN", toBytes("m")}, {"data/ootwdemo.exe", exe}});
  Status st = ExtractDemoZip(zip, out(), strings, logf);
  ASSERT_TRUE(st.ok()) << st.error().message();
  // Three strings come from the executable and 0x002 exists only in the file, which makes 4; 0x1F4
  // is in both and takes the demo's text. Index 0 is the line for MEMLIST.BIN.
  EXPECT_EQ(lines.at(1), "    -> " + strings + " (3 demo strings extracted, 4 total)");
  EXPECT_EQ(fileText(strings),
            "{\n"
            " \"0x001\": \"P E A N U T  3000\",\n"
            " \"0x002\": \"kept\",\n"
            " \"0x1F4\": \"Demo     text\",\n"
            " \"0x1F5\": \"more\"\n"
            "}\n");
  EXPECT_FALSE(PathExists(JoinPath(out(), "OOTWDEMO.EXE")));  // kept in memory only
}

TEST_F(DemoTest, StringFailures) {
  Bytes noExe = MakeZip({{"MEMLIST.BIN", toBytes("m")}});
  // The executable is required only when a strings path is given.
  EXPECT_TRUE(ExtractDemoZip(noExe, out(), "", logf).ok());
  EXPECT_EQ(ExtractDemoZip(noExe, out(), tmp / "s.json", logf).error().message(),
            "the archive had no OOTWDEMO.EXE for string extraction");
  Bytes badExe =
      MakeZip({{"MEMLIST.BIN", toBytes("m")}, {"OOTWDEMO.EXE", toBytes("MZ no strings here")}});
  EXPECT_EQ(ExtractDemoZip(badExe, out(), tmp / "s.json", logf).error().message(),
            "extract demo strings: string table not found in executable");
  EXPECT_FALSE(PathExists(tmp / "s.json"));
}

TEST_F(DemoTest, OversizedEntryIsNotUnpacked) {
  // One byte over the limit, 67108865 against 67108864. The message quotes the name as stored in
  // the archive, not the base name.
  Bytes zip = MakeZip({{"MEMLIST.BIN", toBytes("m")}, {"d/BANK01", Bytes((64 << 20) + 1, 0)}});
  EXPECT_EQ(ExtractDemoZip(zip, out(), "", logf).error().message(),
            "zip entry \"d/BANK01\" is larger than 67108864 bytes");
  EXPECT_FALSE(PathExists(JoinPath(out(), "BANK01")));
}

// A bomb spread over several entries, each under the limit of one entry:
// the whole extraction has a limit too (before, 24 entries of 63 MiB of
// zeros in a 1.5 MB archive wrote 1.5 GB).
TEST_F(DemoTest, EntriesTogetherHaveALimit) {
  // After MEMLIST.BIN and BANK01, 41943041 bytes are used and 25165823 remain, too few for the
  // 31457280 of BANK02. Either bank alone would pass.
  Bytes zip = MakeZip({{"MEMLIST.BIN", toBytes("m")},
                       {"BANK01", Bytes(40 << 20, 0)},
                       {"BANK02", Bytes(30 << 20, 0)}});
  EXPECT_EQ(ExtractDemoZip(zip, out(), "", logf).error().message(),
            "the archive's files are larger than 67108864 bytes together");
  EXPECT_EQ(*ListDir(out()), (std::vector<std::string>{"BANK01", "MEMLIST.BIN"}));
}

// Only the names the demo holds are written.
TEST_F(DemoTest, OnlyTheDemosFileNamesAreWritten) {
  // "bankzzz" has one character too many and "bank" has no number, while BANK03 and BANK10 are
  // well formed but not among the demo's banks.
  Bytes zip = MakeZip({{"MEMLIST.BIN", toBytes("m")},
                       {"BANK03", toBytes("3")},
                       {"BANK10", toBytes("10")},
                       {"bank", toBytes("b")},
                       {"bankzzz", toBytes("z")},
                       {"BANK06", toBytes("6")},
                       {"x/Bank0d", toBytes("d")}});
  ASSERT_TRUE(ExtractDemoZip(zip, out(), "", logf).ok());
  EXPECT_EQ(*ListDir(out()), (std::vector<std::string>{"BANK06", "BANK0D", "MEMLIST.BIN"}));
}

TEST_F(DemoTest, NotAZipArchive) {
  EXPECT_EQ(ExtractDemoZip(toBytes("this is not a zip archive"), out(), "", logf).error().message(),
            "open demo zip: Not a zip archive");
  // The archive is opened before the output folder is made.
  EXPECT_FALSE(PathExists(out()));
}

// zip must stay declared above server, whose initialiser copies the archive bytes into a reply;
// members are initialised in declaration order.
struct DownloadTest : DemoTest {
  Bytes zip =
      MakeZip({{"OOTWDEMO/MEMLIST.BIN", toBytes("memlist")}, {"OOTWDEMO/BANK01", toBytes("b1")}});
  TestServer server{{
      {"/demo.zip", testing::OK(std::string(zip.begin(), zip.end()))},
      {"/moved", {"HTTP/1.1 302 Found\r\nLocation: /demo.zip\r\nContent-Length: 0", ""}},
      {"/to-file", {"HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0", ""}},
      {"/silent", {"", "", true}},
      {"/stall", {"", "part of the body", false, 1000}},
      {"/broken", {"HTTP/1.1 500\r\nContent-Length: 0", ""}},
  }};
  // The limit for requests that must time out, and a generous one for
  // those that must not.
  static constexpr std::chrono::milliseconds kShort{400};
  static constexpr std::chrono::milliseconds kLong{10000};
};

TEST_F(DownloadTest, DownloadsAndExtracts) {
  for (const char* path : {"/demo.zip", "/moved"}) {
    SCOPED_TRACE(path);
    // The whole log is compared on each pass, so lines from the previous one must go.
    lines.clear();
    Status st = FetchDemo(out(), "", server.url(path), logf, kLong);
    ASSERT_TRUE(st.ok()) << st.error().message();
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "[+] Downloading the 1991 Another World DOS demo", "    " + server.url(path),
                  "[+] Downloaded " + std::to_string(zip.size()) + " bytes, extracting...",
                  "    -> MEMLIST.BIN (7 bytes)", "    -> BANK01 (2 bytes)",
                  "[SUCCESS] 2 files in " + out() + " \u2014 now run: make"}));
  }
  // The redirect costs a second request, which carries the same user agent; the log still shows
  // the address first asked for.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/demo.zip Mozilla/5.0 polycart",
                                                         "/moved Mozilla/5.0 polycart",
                                                         "/demo.zip Mozilla/5.0 polycart"}));
}

// A body longer than the limit stops the download, whether announced or
// not; before, a 3 GB answer was read into memory until it ran out.
TEST_F(DownloadTest, BodyLargerThanTheLimitIsRefused) {
  TestServer big(std::map<std::string, testing::Reply>{
      {"/announced",
       [] {
         testing::Reply r = testing::OK("x");
         r.Missing = size_t(3) << 30;
         return r;
       }()},
      {"/unannounced", {"HTTP/1.1 200 OK", std::string(5000, 'z')}},
      {"/fits", {"HTTP/1.1 200 OK", std::string(4096, 'z')}},
  });
  for (const char* path : {"/announced", "/unannounced"}) {
    SCOPED_TRACE(path);
    HttpAnswer a = HttpGet(big.url(path), "t", kLong, 4096);
    ASSERT_TRUE(a.Err.has_value());
    EXPECT_EQ(*a.Err, "the answer is larger than 4096 bytes");
    EXPECT_TRUE(a.Body.empty());
  }
  // The limit is inclusive: exactly 4096 bytes are accepted.
  HttpAnswer fits = HttpGet(big.url("/fits"), "t", kLong, 4096);
  EXPECT_FALSE(fits.Err.has_value());
  EXPECT_EQ(fits.Body.size(), 4096u);
  // This message has no copying advice, unlike those for a bad status.
  EXPECT_EQ(FetchDemo(out(), "", big.url("/announced"), logf, kLong).error().message(),
            "download failed: the answer is larger than 67108864 bytes");
  EXPECT_FALSE(PathExists(out()));
}

TEST_F(DownloadTest, StatusOtherThan200) {
  EXPECT_EQ(FetchDemo(out(), "", server.url("/nothing-here"), logf, kLong).error().message(),
            std::string("download failed: HTTP 404 Not Found") + kHint + out() + " instead");
  // The server's status line has no reason phrase, so the text after 500 is supplied on the client
  // side.
  EXPECT_EQ(
      FetchDemo(out(), "", server.url("/broken"), logf, kLong).error().message(),
      std::string("download failed: HTTP 500 Internal Server Error") + kHint + out() + " instead");
  EXPECT_FALSE(PathExists(out()));
}

// Failures of the request itself carry the advice; a body cut off after a
// good answer does not.
TEST_F(DownloadTest, TransportFailures) {
  std::string refused =
      "http://127.0.0.1:" + std::to_string(TestServer::ClosedPort()) + "/demo.zip";
  // For the redirect to a file address, the message must name the URL requested, not its target.
  for (const std::string& url : {server.url("/silent"), refused, server.url("/to-file"),
                                 std::string("file:///etc/passwd")}) {
    SCOPED_TRACE(url);
    auto start = std::chrono::steady_clock::now();
    std::string msg = FetchDemo(out(), "", url, logf, kShort).error().message();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    std::string prefix = "download failed: Get \"" + url + "\": ";
    std::string suffix = kHint + out() + " instead";
    EXPECT_EQ(msg.substr(0, prefix.size()), prefix);
    // Without this check a shorter message would make the subtraction below wrap around, and
    // substr would throw.
    ASSERT_GE(msg.size(), suffix.size());
    EXPECT_EQ(msg.substr(msg.size() - suffix.size()), suffix);
  }
  // The first 22 characters are exactly the fixed text up to and including the opening quote.
  std::string cut = FetchDemo(out(), "", server.url("/stall"), logf, kShort).error().message();
  EXPECT_EQ(cut.substr(0, 22), "download failed: Get \"");
  EXPECT_EQ(cut.find("Copy MEMLIST"), std::string::npos);
  EXPECT_FALSE(PathExists(out()));
}

}  // namespace
}  // namespace polycart::fetch
