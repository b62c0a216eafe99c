/*
 * Runs whole conversions into temporary folders and reads the results back from disk: PNGs through
 * libpng, WAVs through a strict header check, and folder listings as sets. The demo tests share
 * one preview, made when the first of them asks for it, and skip when the demo data is not found.
 * One of them replays the demo's timed run through the picture model and compares pixels with the
 * contact sheets. A small data set built in memory takes the same path without the demo, and the
 * remaining tests call the folder writer, the music decoder and the even selection directly.
 */
#include "preview/preview.h"

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "awbase/awbase.h"
#include "awvm/source.h"
#include "awvm/vm.h"
#include "colourplan/colour.h"
#include "nesconvert/convert_test.h"
#include "nespicture/picture.h"
#include "preview/audio.h"
#include "preview/folder.h"
#include "preview/image.h"
#include "preview/play.h"
#include "result/file.h"

namespace polycart::preview {
namespace {

namespace fs = std::filesystem;

// Owns one fresh folder under /tmp and removes it with its contents when destroyed, so a test that
// stops at a failed ASSERT still cleans up.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/polycart-preview-XXXXXX";
    if (::mkdtemp(tmpl) != nullptr) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    // path_ stays empty when mkdtemp failed, and then there is nothing to remove. The error code
    // overload keeps the destructor from throwing.
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return JoinPath(path_, name); }

 private:
  std::string path_;
};

// Gives a set, so comparisons do not depend on the listing order. A folder that cannot be listed
// gives the same empty set as an empty one.
std::set<std::string> names(const std::string& dir) {
  std::set<std::string> out;
  auto list = ListDir(dir);
  if (list.ok()) out.insert(list->begin(), list->end());
  return out;
}

// POLYCART_DATA replaces the shared data root, and awdemo is looked up below either. Without
// MEMLIST.BIN there the result is an empty string, which the tests take as the signal to skip.
std::string demoDir() {
  const char* env = std::getenv("POLYCART_DATA");
  std::string root = env != nullptr ? env : JoinPath(POLYCART_SOURCE_DIR, "../shared/data");
  std::string dir = JoinPath(root, "awdemo");
  return PathExists(JoinPath(dir, "MEMLIST.BIN")) ? dir : "";
}

nesconvert::Config demoConfig(const std::string& dir) {
  auto preset = nesconvert::PresetConfig("demo");
  EXPECT_TRUE(preset.ok() && preset->has_value());
  nesconvert::Config cfg = **preset;
  // The strings come from the folder passed in, so the damaged data test reads them from its own
  // copy.
  cfg.StringsPath = JoinPath(dir, "strings.json");
  cfg.Dir.clear();
  return cfg;
}

// A decoded PNG: width, height, RGB bytes.
struct Decoded {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  uint8_t at(int x, int y, int c) const {
    // Rows are packed without padding. In an image 320 wide, the red byte of x 2, y 1 is at (320 +
    // 2) * 3 = 966.
    return rgb[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3 +
               static_cast<size_t>(c)];
  }
};

std::optional<Decoded> readPNG(const std::string& path) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return std::nullopt;
  // The format must be set between the two read calls: libpng converts whatever the file holds to
  // it, and PNG_IMAGE_SIZE below computes the buffer size from it.
  img.format = PNG_FORMAT_RGB;
  Decoded d;
  d.w = static_cast<int>(img.width);
  d.h = static_cast<int>(img.height);
  d.rgb.resize(PNG_IMAGE_SIZE(img));
  // A row stride of 0 tells libpng that the rows are packed, as Decoded::at expects.
  if (!png_image_finish_read(&img, nullptr, d.rgb.data(), 0, nullptr)) return std::nullopt;
  return d;
}

// A WAV file's 16-bit mono samples, when its header is the preview's form
// and its sizes agree with the file.
std::optional<std::vector<int16_t>> readWav(const std::string& path) {
  auto b = ReadFile(path);
  // The header takes 44 bytes. Checking this first keeps the fixed offsets below inside the
  // buffer.
  if (!b.ok() || b->size() < 44) return std::nullopt;
  // Little-endian. The top byte is widened to unsigned before its shift, because a value of 0x80
  // or more shifted by 24 would not fit a signed int.
  auto u32 = [&](size_t i) {
    return static_cast<uint32_t>((*b)[i] | ((*b)[i + 1] << 8) | ((*b)[i + 2] << 16) |
                                 (static_cast<uint32_t>((*b)[i + 3]) << 24));
  };
  std::string riff(b->begin(), b->begin() + 4), wave(b->begin() + 8, b->begin() + 16),
      data(b->begin() + 36, b->begin() + 40);
  if (riff != "RIFF" || wave != "WAVEfmt " || data != "data") return std::nullopt;
  // The RIFF size leaves out the 8 bytes before its own content and the data size leaves out the
  // whole header, so a file of 1044 bytes must say 1036 and 1000. Offset 24 holds the sample rate.
  if (u32(4) != b->size() - 8 || u32(40) != b->size() - 44 || u32(24) != 22050) return std::nullopt;
  // Channel count at offset 22, bits per sample at offset 34.
  if (((*b)[22] | ((*b)[23] << 8)) != 1 || ((*b)[34] | ((*b)[35] << 8)) != 16) return std::nullopt;
  std::vector<int16_t> out;
  for (size_t i = 44; i + 1 < b->size(); i += 2)
    out.push_back(static_cast<int16_t>((*b)[i] | ((*b)[i + 1] << 8)));
  return out;
}

int countLines(const std::vector<std::string>& log, const std::string& prefix) {
  int n = 0;
  // rfind with position 0 can match only at the start of the line, so this is a prefix test that
  // does not search the rest.
  for (const std::string& l : log) n += l.rfind(prefix, 0) == 0;
  return n;
}

// One preview of the demo, shared by the tests that look at it.
struct DemoPreview {
  TempDir tmp;
  // Empty when there is no demo data. Tests must check it before w, which then still holds its
  // initial error.
  std::string dir;
  nesconvert::Config cfg;
  std::vector<std::string> log;
  Result<Written> w = Error("not run");
};

// Made once per test program; its folder goes at exit.
DemoPreview* demoPreview() {
  // Two statics: the object itself, whose destructor removes the folder at exit, and a pointer
  // whose initialiser runs the preview exactly once.
  static DemoPreview shared;
  static DemoPreview* p = [] {
    DemoPreview* d = &shared;
    d->dir = demoDir();
    if (d->dir.empty()) return d;
    d->cfg = demoConfig(d->dir);
    Options opt;
    opt.DataDir = d->dir;
    opt.OutDir = d->tmp.file("out");
    opt.RomPath = d->tmp.file("game.nes");
    opt.Cfg = d->cfg;
    auto rt = nesruntime::Embedded();
    EXPECT_TRUE(rt.ok());
    opt.Runtime = *rt;
    // The callback keeps only the pointer d, which stays valid because it points at the static
    // object.
    opt.Log = [d](const std::string& l) { d->log.push_back(l); };
    d->w = Preview(opt);
    return d;
  }();
  return p;
}

TEST(Preview, DemoWritesEveryFileAndTheIndexShowsThem) {
  DemoPreview* d = demoPreview();
  if (d->dir.empty()) GTEST_SKIP() << "no demo data (POLYCART_DATA)";
  ASSERT_TRUE(d->w.ok()) << d->w.error().message();
  const Written& w = *d->w;
  std::string out = d->tmp.file("out");

  // Beside the folder only the ROM asked for: no temporary folder is left.
  EXPECT_EQ(names(d->tmp.path()), (std::set<std::string>{"game.nes", "out"}));

  // One sheet per converted part, one picture per converted bitmap, one
  // WAV per sound table entry and music module, as the converter logged
  // them (the demo's preset makes no DPCM samples).
  int bitmaps = 0;
  std::set<int> parts;
  // The set counts a part number once, however many report entries carry it, while the bitmap
  // counts of all entries are added up.
  for (const auto& p : w.Rep.Parts) bitmaps += p.Bitmaps, parts.insert(p.Pid);
  ASSERT_EQ(w.Sheets.size(), parts.size());
  for (const Sheet& s : w.Sheets) EXPECT_TRUE(parts.count(s.Part)) << s.Part;
  EXPECT_EQ(static_cast<int>(w.Bitmaps.size()), bitmaps);
  EXPECT_EQ(bitmaps, 3);
  EXPECT_EQ(w.Music.size(), static_cast<size_t>(countLines(d->log, "  music ")));
  EXPECT_EQ(w.Music.size(), 1u);
  EXPECT_EQ(w.Sounds.size(), 36u);  // "sound effects: 36 resources analysed"
  EXPECT_TRUE(w.Samples.empty());

  std::set<std::string> files = {"index.html"};
  for (const Sheet& s : w.Sheets) files.insert(s.File);
  for (const auto* list : {&w.Bitmaps, &w.Sounds, &w.Samples, &w.Music})
    files.insert(list->begin(), list->end());
  // Equality of the sets catches a stray file as well as a missing one.
  EXPECT_EQ(names(out), files);

  auto html = ReadFile(JoinPath(out, "index.html"));
  ASSERT_TRUE(html.ok());
  std::string text(html->begin(), html->end());
  for (const std::string& f : files) {
    if (f == "index.html") continue;
    EXPECT_NE(text.find("src=\"" + f + "\""), std::string::npos) << f;
  }

  // Pictures and sounds decode, with the sizes they should have.
  for (const Sheet& s : w.Sheets) {
    auto png = readPNG(JoinPath(out, s.File));
    ASSERT_TRUE(png) << s.File;
    // Rounds up, so a last row that is only partly filled still counts as a row.
    int rows = (static_cast<int>(s.Cells.size()) + kSheetColumns - 1) / kSheetColumns;
    EXPECT_EQ(png->w, kSheetColumns * kCellW) << s.File;
    EXPECT_EQ(png->h, rows * kCellH) << s.File;
    EXPECT_GT(s.Cells.size(), 100u) << s.File;  // a few hundred displays
    EXPECT_LE(s.Cells.size(), static_cast<size_t>(kSheetDisplays)) << s.File;
  }
  for (const std::string& f : w.Bitmaps) {
    auto png = readPNG(JoinPath(out, f));
    ASSERT_TRUE(png) << f;
    EXPECT_EQ(png->w, 320);
    EXPECT_EQ(png->h, 192);
  }
  for (const auto* list : {&w.Sounds, &w.Music}) {
    for (const std::string& f : *list) {
      auto pcm = readWav(JoinPath(out, f));
      ASSERT_TRUE(pcm) << f;
      int loud = 0;
      // Widened to int first, since the magnitude of -32768 does not fit in 16 bits.
      for (int16_t v : *pcm) loud = std::max(loud, std::abs(static_cast<int>(v)));
      EXPECT_GT(loud, 1000) << f << " is silent";
    }
  }
  // The music plays its order list: well over a minute.
  auto music = readWav(JoinPath(out, w.Music[0]));
  ASSERT_TRUE(music);
  EXPECT_GT(music->size(), 60u * 22050u);
}

// The console's picture of a display, from the picture model directly.
std::vector<uint8_t> modelRGB(const nespicture::Shown& s) {
  // Filled row by row with three bytes a pixel, so the comparison below can index it as (y *
  // kWidth + x) * 3 + k. The 0x3F mask keeps the lookup within 64 colours.
  std::vector<uint8_t> out;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      for (int c = 0; c < 3; c++)
        out.push_back(
            colourplan::nesRGB[static_cast<size_t>(s.Nes(x, y) & 0x3F)][static_cast<size_t>(c)]);
  return out;
}

// Checks the sheets against an independent replay. Cells are matched by display number, so the
// replay has to start at the same part with the same variables and strings, and run as long, or
// the numbers would name other pictures.
TEST(Preview, SheetsShowThePictureModelsDisplays) {
  DemoPreview* d = demoPreview();
  if (d->dir.empty()) GTEST_SKIP() << "no demo data (POLYCART_DATA)";
  ASSERT_TRUE(d->w.ok()) << d->w.error().message();

  // The timed run again, with the picture model of the ROM written beside
  // the preview, keeping the displays the sheets show.
  auto rom = ReadFile(d->tmp.file("game.nes"));
  ASSERT_TRUE(rom.ok());
  std::map<int, std::set<int>> wanted;  // part -> timed-run displays on its sheet
  for (const Sheet& s : d->w->Sheets)
    for (const auto& [run, n] : s.Cells)
      if (run == kTimedRun) wanted[s.Part].insert(n);
  auto data = awbase::OpenData(d->dir);
  ASSERT_TRUE(data.ok());
  awvm::DataSource src(**data);
  auto strings = nesconvert::LoadStrings(d->cfg);
  ASSERT_TRUE(strings.ok());
  awvm::PartMap parts;
  for (const auto& [n, r] : nesconvert::PartTable(d->cfg)) parts[n] = r;
  awvm::VM vm = awvm::New(src, parts, d->cfg.InitialVars, nullptr, nullptr, &*strings);
  auto pic = nespicture::Picture::New(*rom);
  ASSERT_TRUE(pic.ok());
  std::map<std::pair<int, int>, std::vector<uint8_t>> shown;
  (*pic)->OnShown = [&](const nespicture::Shown& s) {
    // Keeps only the pictures that are on a sheet. The model counts parts from 0, the sheets from
    // 16000. A part without a sheet gets an empty set here and so matches nothing.
    if (wanted[16000 + s.part].count(s.display)) shown[{16000 + s.part, s.display}] = modelRGB(s);
  };
  // The VM gets a plain pointer. pic remains the owner and must outlive the run.
  vm.Draw = pic->get();
  // The first part comes from the ROM itself: past the 16-byte header, bank 5 of 8192 bytes,
  // offset 4, which is file byte 40980.
  ASSERT_TRUE(vm.LoadPart(16000 + (*rom)[16 + 5 * 8192 + 4]).ok());
  // Stops at the configured play time, or earlier when Frame reports that nothing is left to run.
  while (vm.Clock < d->cfg.ProfileSeconds) {
    auto ok = vm.Frame();
    ASSERT_TRUE(ok.ok());
    if (!*ok) break;
  }

  int compared = 0;
  for (const Sheet& s : d->w->Sheets) {
    auto png = readPNG(JoinPath(d->tmp.file("out"), s.File));
    ASSERT_TRUE(png);
    for (size_t i = 0; i < s.Cells.size(); i++) {
      // Cells of the other runs are passed over, because the replay reproduces only the timed one.
      if (s.Cells[i].first != kTimedRun) continue;
      auto it = shown.find({s.Part, s.Cells[i].second});
      ASSERT_NE(it, shown.end()) << s.File << " display " << s.Cells[i].second;
      Cell c = SheetCell(static_cast<int>(i));
      // Wrong bytes are counted, so a bad cell gives one failure message instead of thousands.
      int bad = 0;
      for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++)
          for (int k = 0; k < 3; k++)
            bad += png->at(c.X + x, c.Y + y, k) !=
                   it->second[static_cast<size_t>((y * kWidth + x) * 3 + k)];
      EXPECT_EQ(bad, 0) << s.File << " cell " << i << " (display " << s.Cells[i].second << ")";
      compared++;
    }
  }
  // Keeps the test from passing when few or no cells came from the timed run.
  EXPECT_GT(compared, 200);
}

TEST(Preview, DamagedDataFailsWithConvertsMessageAndLeavesNoFolder) {
  std::string dir = demoDir();
  if (dir.empty()) GTEST_SKIP() << "no demo data (POLYCART_DATA)";
  TempDir tmp;
  std::string data = tmp.file("data");
  fs::copy(dir, data);
  // A truncated bank.
  auto bank = ReadFile(JoinPath(data, "BANK01"));
  ASSERT_TRUE(bank.ok());
  bank->resize(bank->size() / 3);
  ASSERT_TRUE(WriteFileAtomic(JoinPath(data, "BANK01"), *bank).ok());

  nesconvert::Config cfg = demoConfig(data);
  auto rt = nesruntime::Embedded();
  ASSERT_TRUE(rt.ok());
  // The converter runs alone on the same damaged data first. Its message is the expected one, so
  // the test does not spell out any wording.
  auto conv = nesconvert::Convert(data, tmp.file("x.nes"), cfg, nullptr, *rt);
  ASSERT_FALSE(conv.ok());

  Options opt;
  opt.DataDir = data;
  // The parent folder "out" does not exist yet, so the final check also covers a parent that had
  // to be created.
  opt.OutDir = tmp.file("out/preview");
  opt.RomPath = tmp.file("game.nes");
  opt.Cfg = cfg;
  opt.Runtime = *rt;
  auto w = Preview(opt);
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error().message(), conv.error().message());
  // Nothing is left: no folder (nor the parent made for it), no temporary
  // one beside it, no ROM.
  EXPECT_EQ(names(tmp.path()), (std::set<std::string>{"data"}));
}

TEST(Folder, WrittenWholeAndReplacingOnlyPreviews) {
  TempDir tmp;
  std::string target = tmp.file("view");
  // An index.html holding the generator mark is what lets a later Begin accept the folder as an
  // earlier preview.
  Bytes index(kGenerator, kGenerator + std::string(kGenerator).size());
  {
    // Not committed: nothing stays.
    auto f = Folder::Begin(target);
    ASSERT_TRUE(f.ok()) << f.error().message();
    ASSERT_TRUE(f->Write("a.png", Bytes{1, 2, 3}).ok());
    // Begin works in a temporary folder beside the target. Leaving this scope without Commit
    // destroys f, which removes it.
    EXPECT_EQ(names(tmp.path()).size(), 1u);  // the temporary folder
  }
  EXPECT_TRUE(names(tmp.path()).empty());

  auto first = Folder::Begin(target);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(first->Write("index.html", index).ok());
  ASSERT_TRUE(first->Write("old.wav", Bytes{9}).ok());
  ASSERT_TRUE(first->Commit().ok());
  EXPECT_EQ(names(target), (std::set<std::string>{"index.html", "old.wav"}));

  // An earlier preview is replaced as a whole.
  auto second = Folder::Begin(target);
  ASSERT_TRUE(second.ok()) << second.error().message();
  ASSERT_TRUE(second->Write("index.html", index).ok());
  ASSERT_TRUE(second->Commit().ok());
  // old.wav is gone: the new folder takes the place of the old one and is not merged into it.
  EXPECT_EQ(names(target), (std::set<std::string>{"index.html"}));
  EXPECT_EQ(names(tmp.path()), (std::set<std::string>{"view"}));

  // Anything else is left alone.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"a folder of other files",
       [](const std::string& p) {
         ASSERT_TRUE(MakeDirs(p).ok());
         ASSERT_TRUE(WriteFileAtomic(JoinPath(p, "notes.txt"), std::string("mine")).ok());
       }},
      {"an index.html of its own",
       [](const std::string& p) {
         ASSERT_TRUE(MakeDirs(p).ok());
         ASSERT_TRUE(WriteFileAtomic(JoinPath(p, "index.html"), std::string("<html>")).ok());
       }},
      {"a file",
       [](const std::string& p) { ASSERT_TRUE(WriteFileAtomic(p, std::string("x")).ok()); }},
  };
  for (const Case& c : cases) {
    // c is a reference into the array, so the pointer difference is its index and each case gets
    // its own path, other-0 to other-2.
    std::string p = tmp.file(std::string("other-") + std::to_string(&c - cases));
    c.make(p);
    auto f = Folder::Begin(p);
    ASSERT_FALSE(f.ok()) << c.name;
    EXPECT_EQ(f.error().message(), p + " exists and is not an earlier preview") << c.name;
  }
  ASSERT_TRUE(MakeDirs(tmp.file("empty-two")).ok());
  auto emptyDir = Folder::Begin(tmp.file("empty-two"));
  EXPECT_TRUE(emptyDir.ok()) << "an empty folder may be replaced";
}

// A music stream of one pattern: row length 512 (two frames a row).
Bytes musicStream(const std::vector<std::pair<int, Bytes>>& rows) {
  // Row length is in 1/256 frames, low byte first: 00 02 is 0x0200 = 512.
  Bytes s = {1, 0x00, 0x02, 0};  // 1 order, row length 512, order -> pattern 0
  // The table's one entry is the pattern's address as seen in the 0xA000 window, here 0xA006,
  // stored as 06 A0.
  int start = 0xA000 + 4 + 2;    // after the pattern table
  s.push_back(static_cast<uint8_t>(start & 0xFF));
  s.push_back(static_cast<uint8_t>(start >> 8));
  for (int r = 0; r < 64; r++) {
    // A row without events is a single zero byte. Rows given by the caller replace it.
    Bytes row = {0};
    for (const auto& [n, bytes] : rows)
      if (n == r) row = bytes;
    s.insert(s.end(), row.begin(), row.end());
  }
  return s;
}

// Rows of two frames put row n at frames 2n and 2n + 1, so frame 7 is still row 3 and frame 8
// starts row 4. Stream volumes reach 63 and come out as a quarter, rounded down: 40 gives 10, 63
// gives 15, 8 gives 2. Channel 0 stays silent at frame 6 although row 3 sets volume 60, because
// the note was ended in row 2.
TEST(Music, StreamEventsBecomeChannelSettings) {
  Bytes stream = musicStream({
      {0, {0x03, 40, 0x2C, 0x01, 63, 0x00, 0x02}},  // ch0 volume 40 period 300, ch1 63 / 512
      {1, {0x11, 0x07, 0x00, 0x80 | 20}},           // a mark, then ch0 volume 20
      {2, {0x01, 0x40}},                            // ch0 note off
      {3, {0x01, 0x80 | 60}},                       // a volume change does not start a note
      {4, {0x08, 8, 0x00, 0x01}},                   // ch3 volume 8 period 256
  });
  auto frames = MusicFrames(stream, 100000);
  for (const auto& ch : frames) ASSERT_EQ(ch.size(), 128u);  // 64 rows of two frames
  struct Want {
    int frame, ch, vol, timer;
  } wants[] = {
      {0, 0, 10, 300}, {1, 0, 10, 300}, {2, 0, 5, 300},   {3, 0, 5, 300},
      {4, 0, 0, 300},  {6, 0, 0, 300},  {0, 1, 15, 512},  {127, 1, 15, 512},
      {7, 3, 0, 0},    {8, 3, 2, 256},  {127, 3, 2, 256},
  };
  for (const Want& w : wants) {
    const sfx::FrameRegs& r = frames[static_cast<size_t>(w.ch)][static_cast<size_t>(w.frame)];
    EXPECT_EQ(r.pulseVol, w.vol) << "frame " << w.frame << " channel " << w.ch;
    // The period is compared only while the channel sounds, so the timer listed for a silent frame
    // is not checked.
    if (w.vol > 0) {
      EXPECT_EQ(r.pulseTimer, w.timer) << "frame " << w.frame << " channel " << w.ch;
    }
  }
  // The frame limit holds; an empty or truncated stream gives no frames.
  EXPECT_EQ(MusicFrames(stream, 10)[0].size(), 10u);
  EXPECT_TRUE(MusicFrames(Bytes{}, 100)[0].empty());
  EXPECT_TRUE(MusicFrames(Bytes{0, 1, 0}, 100)[0].empty());
}

// A data set of one part: fills shown one after the other, a bitmap, a
// sound and a music module.
struct SmallGame {
  nesconvert::testutil::FakeData fd;
  int pal = 0, code = 0, poly = 0, bmp = 0, snd = 0, mus = 0;
  SmallGame() {
    // All 32 palettes are the same, with two bytes a colour. Colour 5 is 05 9A and colour 7 is 07
    // 38, so the two fills in the program differ.
    Bytes pals;
    for (int p = 0; p < 32; p++)
      for (int c = 0; c < 16; c++)
        pals.insert(pals.end(), {uint8_t(c), uint8_t(((c * 5) & 15) << 4 | (15 - c))});
    pal = fd.Add(0x10, pals);
    Bytes bitmap(32000);
    for (size_t i = 0; i < bitmap.size(); i++) bitmap[i] = uint8_t((i * 37) ^ (i >> 5));
    // Eight header bytes left at zero, then 3000 signed samples of a 440 Hz sine at 10559 samples
    // a second, about 0.28 seconds.
    Bytes sound(8 + 3000);
    for (size_t k = 8; k < sound.size(); k++)
      sound[k] = uint8_t(int8_t(100 * std::sin(2 * 3.141592653589793 * 440 * double(k) / 10559)));
    // 192 bytes of header and one pattern: 64 rows of 4 channels with 4 bytes each make 1024.
    // Values of two bytes are stored high byte first.
    Bytes module(192 + 1024);
    module[0] = 7050 >> 8, module[1] = 7050 & 0xFF;    // delay: rows of 922/256 frames
    module[63] = 1;                                    // one order: pattern 0
    module[192] = 428 >> 8, module[193] = 428 & 0xFF;  // row 0, channel 0: a note
    module[194] = 0x10;                                // instrument 1
    for (int r = 16; r < 64; r += 16) {
      module[192 + 16 * r + 4] = 0xFF, module[192 + 16 * r + 5] = 0xFE;  // channel 1 note off
    }
    bmp = fd.Add(2, bitmap);
    snd = fd.Add(0, sound);
    // Added empty to get its resource number. The bytes and the size are filled in below, and both
    // must be set, since Add saw no data.
    mus = fd.Add(1, Bytes{});
    // Instrument 1 names the sound by its resource number and has volume 40.
    module[2] = 0, module[3] = uint8_t(snd), module[4] = 0, module[5] = 40;  // instrument 1
    fd.entries[size_t(mus)].bytes = module;
    fd.entries[size_t(mus)].size = uint32_t(module.size());
    // Resource numbers are two bytes, high byte first, so the casts need numbers below 256. The
    // three 0x10 instructions that show page 0 are the three cells the sheet must have.
    Bytes program = {0x0B, 1,  0,  // palette 1
                     0x0E, 0,  5,
                     0x10, 0,  0x06,  // fill page 0, show it, next frame
                     0x0E, 0,  7,
                     0x10, 0,  0x06,  // another colour
                     0x19, 0,  uint8_t(bmp),
                     0x10, 0,  0x06,  // the bitmap
                     0x18, 0,  uint8_t(snd),
                     20,   63, 0,  // the sound
                     0x1A, 0,  uint8_t(mus),
                     0,    0,  0,  // the music
                     0x11};
    code = fd.Add(0x11, program);
    poly = fd.Add(0x12, Bytes(100, 0));
  }
  nesconvert::Config config() const {
    nesconvert::Config cfg;
    cfg.HasParts = true;
    cfg.Parts[16001] = {pal, code, poly, 0};
    return cfg;
  }
};

TEST(Preview, SmallGameWithoutRealData) {
  TempDir tmp;
  SmallGame g;
  std::string data = tmp.file("data");
  ASSERT_TRUE(MakeDirs(data).ok());
  g.fd.Write(data);
  Options opt;
  opt.DataDir = data;
  opt.OutDir = tmp.file("view");
  opt.Cfg = g.config();
  opt.Runtime = nesconvert::testutil::FakeRuntime();
  auto w = Preview(opt);
  ASSERT_TRUE(w.ok()) << w.error().message();
  // File names carry the resource number as two hexadecimal digits, and the part number where the
  // file belongs to a part.
  std::string sound = Sprintf("sound-%02X.wav", g.snd), music = Sprintf("music-%02X.wav", g.mus),
              bitmap = Sprintf("bitmap-16001-%02X.png", g.bmp);
  EXPECT_EQ(names(opt.OutDir),
            (std::set<std::string>{"index.html", "part-16001.png", bitmap, sound, music}));
  // No --rom: no ROM beside the folder.
  EXPECT_EQ(names(tmp.path()), (std::set<std::string>{"data", "view"}));

  // The three pictures the part shows, in order, each once.
  ASSERT_EQ(w->Sheets.size(), 1u);
  const Sheet& s = w->Sheets[0];
  ASSERT_EQ(s.Cells.size(), 3u);
  // Displays are numbered from 1 in each run.
  EXPECT_EQ(s.Cells[0], (std::pair<char, int>{kTimedRun, 1}));
  auto png = readPNG(JoinPath(opt.OutDir, s.File));
  ASSERT_TRUE(png);
  ASSERT_EQ(png->h, kCellH);
  // Takes coordinates inside a cell and adds the cell's corner on the sheet.
  auto colourAt = [&](int cell, int x, int y) {
    Cell c = SheetCell(cell);
    return std::array<int, 3>{png->at(c.X + x, c.Y + y, 0), png->at(c.X + x, c.Y + y, 1),
                              png->at(c.X + x, c.Y + y, 2)};
  };
  EXPECT_NE(colourAt(0, 80, 48), colourAt(1, 80, 48)) << "two fills, two colours";
  // The bitmap picture shows the bitmap, not one colour.
  auto bm = readPNG(JoinPath(opt.OutDir, bitmap));
  ASSERT_TRUE(bm);
  // Every third pixel in both directions is enough to tell the patterned bitmap from a flat fill.
  std::set<std::array<int, 3>> colours;
  for (int y = 0; y < bm->h; y += 3)
    for (int x = 0; x < bm->w; x += 3)
      colours.insert({bm->at(x, y, 0), bm->at(x, y, 1), bm->at(x, y, 2)});
  EXPECT_GE(colours.size(), 3u);

  // The note sounds for the length of the order list: 64 rows of 922/256
  // frames.
  auto pcm = readWav(JoinPath(opt.OutDir, music));
  ASSERT_TRUE(pcm);
  double seconds = double(pcm->size()) / 22050;
  // 64 * 922 / 256 is 230.5 frames, at 60.0988 frames a second about 3.84 seconds. The tolerance
  // is about three frames.
  EXPECT_NEAR(seconds, 64 * 922 / 256.0 / 60.0988, 0.05);
  auto tone = readWav(JoinPath(opt.OutDir, sound));
  ASSERT_TRUE(tone);
  EXPECT_GT(tone->size(), 1000u);
}

TEST(Preview, EvenChoice) {
  EXPECT_EQ(EvenChoice(3, 5), (std::vector<size_t>{0, 1, 2}));
  // Ten items into four places: i * 10 / 4 rounded down gives 0, 2, 5 and 7. When the limit
  // exceeds the count, as above, all are taken.
  EXPECT_EQ(EvenChoice(10, 4), (std::vector<size_t>{0, 2, 5, 7}));
  EXPECT_TRUE(EvenChoice(0, 4).empty());
}

}  // namespace
}  // namespace polycart::preview
