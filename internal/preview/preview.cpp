/*
 * Produces a whole preview folder: converts the game in memory, replays it for contact sheets,
 * draws the bitmaps, renders the sounds and writes an index page over them. Preview runs the steps
 * in order, and a session passes the options, the folder and the Written lists to the writers.
 * Each writer adds the names of its files to those lists, from which indexHTML builds the page, so
 * the page comes after them. An error on the way returns without a commit, and the Folder's
 * destructor then discards what was built.
 */
#include "preview/preview.h"

#include <map>
#include <optional>

#include "awbase/awbase.h"
#include "awvm/source.h"
#include "preview/audio.h"
#include "preview/folder.h"
#include "preview/image.h"
#include "preview/play.h"
#include "preview/romview.h"
#include "result/file.h"

namespace polycart::preview {

namespace {

// BitmapPicture reads up to this length: 3840 bytes of bit planes, then 240 of sub-palettes, 20 to
// each of 12 tile rows.
constexpr int kBitmapBytes = 4080;

// Holds references only, so the options, folder and result in Preview must outlive it.
struct session {
  const Options& opt;
  Folder& out;
  Written& w;

  void log(const std::string& line) const {
    if (opt.Log) opt.Log(line);
  }
  void status(const std::string& s) const {
    if (opt.Progress) opt.Progress(s);
  }
};

const char* runName(char run) {
  switch (run) {
    case kTimedRun:
      return "the timed run";
    case kDemoRun:
      return "the recorded demo";
    default:
      return "the part's own run";
  }
}

/// One sheet per converted part; a part no run showed gets an empty one.
Status writeSheets(session& s, const Played& played, const awvm::PartMap& parts) {
  // Stands in for a part that has no kept displays, so that kept can be a reference in both cases
  // and no samples are copied.
  static const std::vector<Sample> none;
  for (const auto& [part, res] : parts) {
    s.status(Sprintf("preview: contact sheet of part %d", part));
    auto found = played.Kept.find(part);
    const std::vector<Sample>& kept = found != played.Kept.end() ? found->second : none;
    Sheet sheet;
    sheet.Part = part;
    sheet.File = Sprintf("part-%d.png", part);
    auto seen = played.Seen.find(part);
    // Seen counts every display of the part, repeats included, so it can be well above the number
    // of cells.
    sheet.Seen = seen != played.Seen.end() ? seen->second : 0;
    std::vector<SheetPicture> pics;
    for (const Sample& k : kept) {
      // The label is the run's letter and the display number, such as T 42, matching the key given
      // on the page.
      pics.push_back({Sprintf("%c %d", k.Run, k.Shown.display), PictureOf(k.Shown)});
      sheet.Cells.push_back({k.Run, k.Shown.display});
    }
    auto png = EncodePNG(ContactSheet(pics));
    if (!png.ok()) return png.error();
    POLYCART_RETURN_IF_ERROR(s.out.Write(sheet.File, *png));
    s.log(Sprintf("  preview: part %d: %zu of %d displays on %s", part, kept.size(), sheet.Seen,
                  sheet.File.c_str()));
    // Moved only now: the write and the log line above still use sheet.File.
    s.w.Sheets.push_back(std::move(sheet));
  }
  return Ok();
}

struct bitmapNote {
  std::string file;
  int part = 0, res = 0, pal = 0;
  bool planned = false;
};

Status writeBitmaps(session& s, const nesconvert::Converted& conv, const RomView& rom,
                    awbase::Data& data, std::vector<bitmapNote>& notes) {
  std::map<int, PartRecord> records;
  for (const PartRecord& r : rom.Parts()) records[r.Part] = r;
  for (const nesconvert::PlacedBitmap& b : conv.Bitmaps) {
    auto rec = records.find(b.Part);
    // A bitmap whose part has no record in the ROM is left out of both the files and the page.
    if (rec == records.end()) continue;
    int pal = b.Pal;
    if (pal < 0) {
      // The static mapping shows the bitmap alike under every unplanned
      // palette; take the first the part selects.
      pal = 0;
      auto table = nesconvert::PartTable(s.opt.Cfg);
      if (auto it = table.find(b.Part); it != table.end()) {
        auto code = data.Load(it->second.Code);
        if (!code.ok()) return code.error();
        awbase::ScanOut scan = awbase::ScanBytecode(**code);
        // If the part is not in the table or its code selects no palette, pal stays 0. The mask
        // keeps the number within 0 to 31.
        if (!scan.Palettes.empty()) pal = *scan.Palettes.begin() & 31;
      }
    }
    Bytes page = rom.Block(b.Bank, 0, kBitmapBytes);
    const PartRecord& r = rec->second;
    // BitmapPicture asks for values 1 to 3 only; value 0 shows the backdrop without calling this.
    Image img = BitmapPicture(page, [&](int sub, int v) { return rom.BlockNes(r, pal, sub, v); });
    auto png = EncodePNG(img);
    if (!png.ok()) return png.error();
    std::string file = Sprintf("bitmap-%d-%02X.png", b.Part, b.Res);
    POLYCART_RETURN_IF_ERROR(s.out.Write(file, *png));
    s.w.Bitmaps.push_back(file);
    notes.push_back({file, b.Part, b.Res, pal, b.Pal >= 0});
  }
  return Ok();
}

Status writeSounds(session& s, const RomView& rom) {
  for (const SoundEntry& e : rom.Sounds()) {
    s.status(Sprintf("preview: sound 0x%02X", e.Res));
    std::string file = Sprintf("sound-%02X.wav", e.Res);
    POLYCART_RETURN_IF_ERROR(s.out.Write(file, EncodeWav(RenderSound(e))));
    s.w.Sounds.push_back(file);
  }
  for (const DPCMEntry& e : rom.DPCM()) {
    s.status(Sprintf("preview: DPCM sample 0x%02X", e.Res));
    std::string file = Sprintf("dpcm-%02X.wav", e.Res);
    POLYCART_RETURN_IF_ERROR(s.out.Write(file, EncodeWav(RenderSample(e, rom))));
    s.w.Samples.push_back(file);
  }
  for (const MusicEntry& e : rom.Music()) {
    s.status(Sprintf("preview: music %d", e.Res));
    std::string file = Sprintf("music-%02X.wav", e.Res);
    POLYCART_RETURN_IF_ERROR(s.out.Write(file, EncodeWav(RenderMusic(e, rom))));
    s.w.Music.push_back(file);
  }
  return Ok();
}

std::string audioList(const std::vector<std::string>& files, const char* what) {
  std::string h;
  for (const std::string& f : files) {
    // For sound-1A.wav the dash is at 5 and the dot at 8, so the two characters from 6 on give the
    // number 1A.
    h += Sprintf(
        "<figure><figcaption>%s %s</figcaption><audio controls preload=\"none\" "
        "src=\"%s\"></audio></figure>\n",
        what, f.substr(f.find('-') + 1, f.find('.') - f.find('-') - 1).c_str(), f.c_str());
  }
  return h;
}

std::string indexHTML(const Written& w, const std::vector<bitmapNote>& bitmaps) {
  // The generator tag goes into the head so that a later Folder::Begin finds it and accepts this
  // folder for replacement.
  std::string h =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" +
      std::string(kGenerator) +
      "\n<title>polycart preview</title>\n<style>\n"
      "body { background: #202020; color: #ddd; font-family: sans-serif; margin: 1em 2em; }\n"
      "img { image-rendering: pixelated; display: block; }\n"
      "figure { display: inline-block; margin: 0.5em 1em 0.5em 0; vertical-align: top; }\n"
      "figcaption { font-size: small; margin-bottom: 0.3em; }\n"
      "</style>\n</head>\n<body>\n<h1>polycart preview</h1>\n"
      "<p>What the cartridge will show and play. Pictures are the console's own, computed from "
      "the converter's model of the game and the runtime's drawing, through the NES palette; "
      "sounds are rendered through a model of the console's sound chip.</p>\n";
  h += "<h2>Parts</h2>\n<p>Under each picture: the run (T the timed run from the first part, D "
       "the recorded demo, P a run of the part from its start) and the display's number in "
       "that run.</p>\n";
  for (const Sheet& s : w.Sheets) {
    std::map<char, int> runs;
    // Counts the sheet's cells by run. The map sorts by letter, so the demo is named before the
    // part's own run and the timed run.
    for (const auto& c : s.Cells) runs[c.first]++;
    std::string from;
    for (const auto& [r, n] : runs)
      from += Sprintf("%s%d from %s", from.empty() ? "" : ", ", n, runName(r));
    h += Sprintf(
        "<h3>Part %d</h3>\n<p>%zu of %d displays (%s)</p>\n<img src=\"%s\" alt=\"part %d\">\n",
        s.Part, s.Cells.size(), s.Seen, from.c_str(), s.File.c_str(), s.Part);
  }
  h += "<h2>Bitmaps</h2>\n";
  if (bitmaps.empty()) h += "<p>None converted.</p>\n";
  for (const bitmapNote& b : bitmaps) {
    h += Sprintf(
        "<figure><figcaption>part %d, resource 0x%02X, palette %d%s</figcaption><img src=\"%s\" "
        "alt=\"bitmap 0x%02X\"></figure>\n",
        b.part, b.res, b.pal, b.planned ? "" : " (static mapping)", b.file.c_str(), b.res);
  }
  h += "<h2>Sound effects</h2>\n";
  if (w.Sounds.empty()) h += "<p>None converted.</p>\n";
  h += audioList(w.Sounds, "sound 0x");
  h += "<h2>DPCM samples</h2>\n";
  if (w.Samples.empty()) h += "<p>None converted.</p>\n";
  h += audioList(w.Samples, "sample 0x");
  h += "<h2>Music</h2>\n";
  if (w.Music.empty()) h += "<p>None converted.</p>\n";
  h += audioList(w.Music, "music 0x");
  h += "</body>\n</html>\n";
  return h;
}

}  // namespace

Result<Written> Preview(const Options& opt) {
  // Comes first so that an output path that may not be replaced fails before any converting is
  // done.
  auto folder = Folder::Begin(opt.OutDir);
  if (!folder.ok()) return folder.error();
  auto conv = nesconvert::ConvertInMemory(opt.DataDir, opt.Cfg, opt.Log, opt.Runtime, opt.Progress);
  if (!conv.ok()) return conv.error();
  Written w;
  w.Rep = conv->Rep;
  session s{opt, *folder, w};
  RomView rom(conv->Rom);

  auto data = awbase::OpenData(opt.DataDir);
  if (!data.ok()) return data.error();
  auto strings = nesconvert::LoadStrings(opt.Cfg);
  if (!strings.ok()) return strings.error();
  awvm::PartMap parts;
  auto table = nesconvert::PartTable(opt.Cfg);
  // Only the parts in the conversion report are taken, so the part runs and sheets cover those and
  // no others.
  for (const nesconvert::PartReport& p : conv->Rep.Parts) parts[p.Pid] = table.at(p.Pid);
  awvm::DataSource src(**data);
  PlayInput in;
  // The pointers in this input lead to locals of this function and to opt, which have to stay
  // alive until Play returns.
  in.Rom = &conv->Rom;
  in.Data = &src;
  in.Parts = &parts;
  // The directory holds the first part as an offset from 16000: 1 gives part 16001.
  in.FirstPart = 16000 + rom.Dir(0xA004);
  in.Cfg = &opt.Cfg;
  in.Strings = &*strings;
  in.PerPart = opt.SheetDisplays;
  in.Progress = opt.Progress;
  auto played = Play(in);
  if (!played.ok()) return played.error();
  POLYCART_RETURN_IF_ERROR(writeSheets(s, *played, parts));
  played = Played{};

  std::vector<bitmapNote> notes;
  POLYCART_RETURN_IF_ERROR(writeBitmaps(s, *conv, rom, **data, notes));
  POLYCART_RETURN_IF_ERROR(writeSounds(s, rom));
  s.log(Sprintf("  preview: %zu bitmaps, %zu sound effects, %zu DPCM samples, %zu music modules",
                w.Bitmaps.size(), w.Sounds.size(), w.Samples.size(), w.Music.size()));
  std::string html = indexHTML(w, notes);
  POLYCART_RETURN_IF_ERROR(folder->Write("index.html", Bytes(html.begin(), html.end())));
  // Written before the commit: if this fails, the earlier preview stays in place. An empty path
  // skips the ROM file.
  if (!opt.RomPath.empty()) POLYCART_RETURN_IF_ERROR(WriteFileAtomic(opt.RomPath, conv->Rom));
  s.status("preview: writing " + opt.OutDir);
  POLYCART_RETURN_IF_ERROR(folder->Commit());
  return w;
}

}  // namespace polycart::preview
