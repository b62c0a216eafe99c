// colourshot: pictures of the colour planner's results, for checking by eye.
//
//   colourshot <data dir> <out dir> [--no-profile] [--seconds S] [--part P]
//              [--frames N] [--every K] [--skip F]
//
// For every full-screen bitmap of every part it writes bmp_<part>_<res>.png:
// the 320 x 200 original through the game palette, beside the 160 x 96
// conversion as the NES shows it (pixel values through the tile
// sub-palettes' NES colours), doubled. With a profile (the default) it also
// plays part P (default 16001) on the model VM and writes frame_<P>_<n>.png
// for every K-th of N frames (after skipping F): the VM's page through the
// game palette, beside the same page through the part's colour block, once
// with tile sub-palettes following the switch entries, once with the best
// sub-palette per tile.
// Output only goes to the given folder; point it outside the repository.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "awbase/awbase.h"
#include "awvm/profiler.h"
#include "awvm/source.h"
#include "awvm/vm.h"
#include "colourplan/colour.h"
#include "nesconvert/bitmap.h"
#include "nesconvert/colourblock.h"
#include "nesconvert/colourmap.h"
#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "pngout.h"
#include "result/file.h"

namespace {

using namespace polycart;
using awbase::RGB;

// The converter's main colour of a part (none where a bitmap fails to load).
std::optional<int> mainColour(awbase::Data& data, const awbase::ScanOut& scan) {
  auto c = nesconvert::PartMainColour(data, scan);
  return c.ok() ? *c : std::nullopt;
}

struct image {
  int w, h;
  std::vector<uint8_t> px;  // RGB
  image(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_ * 3, 40) {}
  void set(int x, int y, const RGB& c) {
    uint8_t* p = &px[(size_t(y) * w + x) * 3];
    p[0] = uint8_t(c.R);
    p[1] = uint8_t(c.G);
    p[2] = uint8_t(c.B);
  }
};

void writePNG(const std::string& path, const image& img) {
  if (auto st = pngout::WriteRgb(path, img.px, img.w, img.h); !st.ok())
    std::fprintf(stderr, "colourshot: %s\n", st.error().message().c_str());
}

struct part {
  awbase::PartRes res;
  awbase::ScanOut scan;
  awbase::Palettes pals;
  nesconvert::PartColourMap colours;
  nesconvert::ColourBlockOut block;
};

awvm::StringMap loadStrings(const std::string& dir) {
  awvm::StringMap out;
  auto bytes = ReadFile(JoinPath(dir, "strings.json"));
  if (!bytes.ok()) return out;
  auto obj = awbase::Object(std::span<const uint8_t>(*bytes));
  if (!obj.ok()) return out;
  for (const auto& [k, v] : *obj) {
    auto n = awbase::ParseNum(awbase::Value(k));
    const std::string* text = std::get_if<std::string>(&v.V);
    if (n.ok()) out[int(*n)] = text ? *text : "";
  }
  return out;
}

// The NES colour of pixel value v in sub-palette s under game palette p.
RGB nesColour(const Bytes& block, int p, int s, int v) {
  return colourplan::NesColour(block[32 + 16 * p + 4 * s + v]);
}

// A converted bitmap (page form) as the NES shows it under palette p.
void drawPage(image& img, int ox, const Bytes& page, const Bytes& block, int p) {
  for (int y = 0; y < 96; y++) {
    for (int x = 0; x < 160; x++) {
      int bit = 7 - x % 8;
      int v = ((page[40 * y + x / 8] >> bit) & 1) | (((page[40 * y + x / 8 + 20] >> bit) & 1) << 1);
      int s = page[3840 + (y / 8) * 20 + x / 8] >> 6;
      RGB c = nesColour(block, p, s, v);
      for (int dy = 0; dy < 2; dy++)
        for (int dx = 0; dx < 2; dx++) img.set(ox + 2 * x + dx, 2 * y + dy, c);
    }
  }
}

void bitmaps(awbase::Data& data, int pid, const part& pt, const awvm::Profile* prof,
             const std::string& out) {
  for (int b : pt.scan.Resources) {
    if (b >= int(data.Entries.size()) || data.Entries[b].Type != awbase::kTypeBitmap || b >= 255)
      continue;
    auto bm = data.Load(b);
    if (!bm.ok() || (*bm)->empty()) continue;
    std::optional<int> pal;
    if (prof)
      if (const int* v = prof->Bitmaps.Find(awvm::BMKey{pid, b})) pal = *v;
    std::optional<nesconvert::Offer> offer;
    std::array<RGB, 16> colours = pt.colours.Avg;
    auto plan = pal ? pt.block.Plans.find(*pal) : pt.block.Plans.end();
    if (plan != pt.block.Plans.end()) {
      nesconvert::Offer o;
      for (int s = 0; s < 4; s++)
        for (int j = 0; j < 4; j++) {
          int c = plan->second.Slot[s][j];
          o[s].push_back(nesconvert::OfferEntry{j, c < 16 ? pt.pals[*pal][c] : RGB{}});
        }
      offer = o;
      colours = pt.pals[*pal];
    }
    auto conv = nesconvert::ConvertBitmap(**bm, offer, pt.colours.Lut, colours);
    if (!conv.ok()) {
      std::fprintf(stderr, "bitmap 0x%02X: %s\n", b, conv.error().message().c_str());
      continue;
    }
    // The palette the picture is shown under: the profiled one, else the
    // first the part selects.
    int shown = pal ? *pal : pt.scan.Palettes.empty() ? 0 : *pt.scan.Palettes.begin() & 31;
    image img(648, 200);
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++)
        img.set(x, y, pt.pals[shown][nesconvert::BitmapPixel(**bm, x, y)]);
    drawPage(img, 328, *conv, pt.block.Block, shown);
    std::string path = JoinPath(out, Sprintf("bmp_%d_%02X.png", pid, b));
    std::printf("%s: palette %d, %s\n", path.c_str(), shown,
                offer ? "planned offer" : "default offer");
    writePNG(path, img);
  }
}

// A VM page as the NES would show it: every pixel takes the pixel value of
// the colour record active when it was drawn (its tag). The tile's
// sub-palette either follows the record's switch entries as its colours are
// drawn, the most frequent first (a frame does not tell the real drawing
// order), or (best) is the one whose NES colours come closest to the tile's
// game colours as the NES would show each of them alone.
void drawFrame(image& img, int ox, std::span<const uint8_t> page, std::span<const uint8_t> tags,
               const awbase::Palette& game, const Bytes& block, int cp, bool best) {
  auto record = [&](int tag) {
    int p = tag == awvm::kUnsettled ? cp : tag & 31;
    return &block[676 + 48 * block[p]];
  };
  auto value = [&](int x, int y) {
    int c = page[y * 160 + x];
    const uint8_t* r = record(tags[y * 160 + x]);
    return ((x + y) & 1) ? r[16 + c] : r[c] & 3;  // an even mix alternates
  };
  // What each game colour looks like on the NES on its own.
  std::array<RGB, 16> own;
  for (int c = 0; c < 16; c++) own[c] = colourplan::NesColour(colourplan::BestNes(game[c]));
  for (int ty = 0; ty < 12; ty++) {
    for (int tx = 0; tx < 20; tx++) {
      int sp = 0;
      if (best) {
        double bestErr = 0;
        for (int s = 0; s < 4; s++) {
          double err = 0;
          for (int y = 8 * ty; y < 8 * ty + 8; y++)
            for (int x = 8 * tx; x < 8 * tx + 8; x++)
              err += colourplan::WeightedDist(own[page[y * 160 + x]],
                                              nesColour(block, cp, s, value(x, y)));
          if (s == 0 || err < bestErr) {
            bestErr = err;
            sp = s;
          }
        }
      } else {
        std::map<std::pair<int, int>, int> count;  // (colour, tag) -> pixels
        for (int y = 8 * ty; y < 8 * ty + 8; y++)
          for (int x = 8 * tx; x < 8 * tx + 8; x++) count[{page[y * 160 + x], tags[y * 160 + x]}]++;
        std::vector<std::pair<int, std::pair<int, int>>> order;
        for (auto& [k, n] : count) order.push_back({-n, k});
        std::stable_sort(order.begin(), order.end());
        for (size_t i = 0; i < order.size(); i++) {
          auto [c, tag] = order[i].second;
          const uint8_t* r = record(tag);
          sp = i == 0 ? r[c] >> 6 : (r[32 + c] >> (2 * sp)) & 3;
        }
      }
      for (int y = 8 * ty; y < 8 * ty + 8; y++) {
        for (int x = 8 * tx; x < 8 * tx + 8; x++) {
          RGB col = nesColour(block, cp, sp, value(x, y));
          for (int dy = 0; dy < 2; dy++)
            for (int dx = 0; dx < 2; dx++) img.set(ox + 2 * x + dx, 2 * y + dy, col);
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: colourshot <data dir> <out dir> [--no-profile] [--seconds S] "
                 "[--part P] [--frames N] [--every K] [--skip F]\n");
    return 2;
  }
  std::string dir = argv[1], out = argv[2];
  bool useProfile = true;
  double seconds = 400;
  int framePart = 16001, frames = 600, every = 60, skip = 0;
  for (int i = 3; i < argc; i++) {
    std::string a = argv[i];
    auto next = [&]() { return i + 1 < argc ? std::atof(argv[++i]) : 0.0; };
    if (a == "--no-profile")
      useProfile = false;
    else if (a == "--seconds")
      seconds = next();
    else if (a == "--part")
      framePart = int(next());
    else if (a == "--frames")
      frames = int(next());
    else if (a == "--every")
      every = std::max(1, int(next()));
    else if (a == "--skip")
      skip = int(next());
    else {
      std::fprintf(stderr, "colourshot: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (auto st = MakeDirs(out); !st.ok()) {
    std::fprintf(stderr, "colourshot: %s\n", st.error().message().c_str());
    return 1;
  }
  auto opened = awbase::OpenData(dir);
  if (!opened.ok()) {
    std::fprintf(stderr, "colourshot: %s\n", opened.error().message().c_str());
    return 1;
  }
  awbase::Data& data = **opened;
  const int rows[][5] = {
      {16000, 0x14, 0x15, 0x16, 0},    {16001, 0x17, 0x18, 0x19, 0},
      {16002, 0x1A, 0x1B, 0x1C, 0x11}, {16003, 0x1D, 0x1E, 0x1F, 0x11},
      {16004, 0x20, 0x21, 0x22, 0x11}, {16005, 0x23, 0x24, 0x25, 0},
      {16006, 0x26, 0x27, 0x28, 0x11}, {16007, 0x29, 0x2A, 0x2B, 0x11},
      {16008, 0x7D, 0x7E, 0x7F, 0},    {16009, 0x7D, 0x7E, 0x7F, 0},
  };
  awvm::PartMap table;
  for (const auto& r : rows) {
    awbase::PartRes res{r[0], r[1], r[2], r[3], r[4]};
    if (!data.Load(res.Pal).ok() || !data.Load(res.Code).ok() || !data.Load(res.Poly).ok())
      continue;
    if (res.Poly2 && !data.Load(res.Poly2).ok()) res.Poly2 = 0;  // the demo has no 0x11
    table[r[0]] = res;
  }
  awvm::StringMap strings = loadStrings(dir);
  // The variables a cartridge starts with: the full preset's (the demo's
  // bytecode reads the same ones).
  std::vector<awbase::IVar> init;
  if (auto preset = nesconvert::PresetConfig("full"); preset.ok() && *preset)
    init = (*preset)->InitialVars;
  std::optional<awvm::Profile> prof;
  if (useProfile) {
    int first = table.count(16001) ? 16001 : table.begin()->first;
    auto p = awvm::RunProfile(data, table, first, init, &strings, true, true, seconds, nullptr,
                              [](const std::string& l) { std::printf("%s\n", l.c_str()); });
    if (!p.ok()) {
      std::fprintf(stderr, "colourshot: profile: %s\n", p.error().message().c_str());
      return 1;
    }
    prof = std::move(*p);
  }
  std::map<int, part> parts;
  for (const auto& entry : table) {
    int pid = entry.first;
    const awbase::PartRes& res = entry.second;
    part pt;
    pt.res = res;
    pt.scan = awbase::ScanBytecode(**data.Load(res.Code));
    pt.pals = awbase::ReadPalettes(**data.Load(res.Pal));
    pt.colours = nesconvert::PartColours(pt.scan.Palettes, mainColour(data, pt.scan), pt.pals);
    pt.block = nesconvert::ColourBlock(
        pid, prof ? &*prof : nullptr, pt.scan.TextColour, pt.scan.TextOrder,
        [&](const std::string& l) { std::printf("%d:%s\n", pid, l.c_str()); }, pt.scan.Palettes,
        pt.pals, pt.colours);
    bitmaps(data, pid, pt, prof ? &*prof : nullptr, out);
    parts[pid] = std::move(pt);
  }

  if (!prof || !parts.count(framePart)) return 0;
  const part& pt = parts[framePart];
  awvm::Profile scratch;
  awvm::DataSource src(data);
  int n = 0;
  awvm::VM vm = awvm::New(
      src, table, init, &scratch,
      [&](const awvm::VM& v, std::span<const uint8_t> page, int cp) {
        int i = n++;
        if (i < skip || (i - skip) % every != 0 || v.Part != framePart) return;
        image img(976, 192);
        for (int y = 0; y < 96; y++)
          for (int x = 0; x < 160; x++)
            for (int d = 0; d < 4; d++)
              img.set(2 * x + d % 2, 2 * y + d / 2, pt.pals[cp][page[y * 160 + x]]);
        drawFrame(img, 328, page, v.Tags[v.Front], pt.pals[cp], pt.block.Block, cp, false);
        drawFrame(img, 656, page, v.Tags[v.Front], pt.pals[cp], pt.block.Block, cp, true);
        std::string path = JoinPath(out, Sprintf("frame_%d_%05d.png", framePart, i));
        std::printf("%s: palette %d, record %d\n", path.c_str(), cp, pt.block.Block[cp]);
        writePNG(path, img);
      },
      &strings);
  if (auto st = vm.LoadPart(framePart); !st.ok()) {
    std::fprintf(stderr, "colourshot: %s\n", st.error().message().c_str());
    return 1;
  }
  while (n < skip + frames) {
    auto r = vm.Frame();
    if (!r.ok() || !*r || vm.Part != framePart) break;
  }
  return 0;
}
