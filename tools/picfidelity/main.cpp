// picfidelity: how close the console's picture comes to the game's, part by
// part. Converts the game, plays runs of it on the model VM with the exact
// model of the console's picture (nespicture) attached, and at every display
// compares the NES colours the console shows with the game's colours (the
// VM's page through the game palette), per pixel in OKLab:
//
//   error   the console's colour against the game's
//   floor   every pixel at its own nearest NES colour (no tile limit)
//   palette every pixel at the nearest of the 13 colours the frame's NES
//           palette holds (any sub-palette, black)
//
// and splits the error above the palette bound by where the pixel came from
// (text, bitmap, shapes and fills shown in pixel value 0 although the game
// colour is not black, other shapes and fills).
//
//   picfidelity --data DIR --config demo|full [--run NAME] [--short]
//               [--sheets DIR] [--every K] [--trace FROM-TO]
//
// --sheets writes one contact sheet per run: every K-th display (50 by
// default), the console's picture beside the game's. Pictures are of game
// content: write them outside the repository.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "awbase/awbase.h"
#include "awvm/profiler.h"
#include "awvm/source.h"
#include "awvm/tracehook.h"
#include "awvm/vm.h"
#include "colourplan/colour.h"
#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "nespicture/fidelity.h"
#include "nespicture/picture.h"
#include "nesruntime/nesruntime.h"
#include "pngout.h"
#include "result/file.h"

namespace {

using namespace polycart;
using colourplan::Lab;
using nespicture::Shown;

constexpr int kW = nespicture::kWidth, kH = nespicture::kHeight;

using nespicture::LabDistance, nespicture::NesLab;

// Errors of one part: sums and a histogram for the medians.
struct Tally {
  static constexpr int kBins = 2000;  // 0.0005 wide, up to 1
  int displays = 0;
  double pixels = 0, err = 0, floor = 0, pal = 0;
  std::vector<double> hErr = std::vector<double>(kBins), hFloor = std::vector<double>(kBins);
  // Error above the palette bound by origin: text, bitmap, black for a
  // colour that is not, other.
  double excess[4] = {0, 0, 0, 0}, count[4] = {0, 0, 0, 0};
  // Error above the palette bound of pixels drawn under another palette
  // than the one shown (the model VM's tags).
  double staleExcess = 0, stale = 0;
  static int bin(double d) { return std::min(kBins - 1, int(d / 0.0005)); }
  static double median(const std::vector<double>& h, double n) {
    double acc = 0;
    for (int i = 0; i < kBins; i++) {
      acc += h[size_t(i)];
      if (acc >= n / 2) return (i + 0.5) * 0.0005;
    }
    return 1;
  }
};

// A contact sheet: pairs of pictures, console beside game, four pairs a row.
struct Sheet {
  static constexpr int kCols = 4, kPairW = 2 * kW + 12, kPairH = kH + 8;
  std::vector<std::vector<uint8_t>> pairs;
  void add(const Shown& s, const std::vector<uint8_t>& page, const awbase::Palette& pal) {
    std::vector<uint8_t> rgb(size_t(3 * 2 * kW * kH));
    for (int y = 0; y < kH; y++) {
      for (int x = 0; x < kW; x++) {
        const auto& n = colourplan::nesRGB[size_t(s.Nes(x, y) & 0x3F)];
        const awbase::RGB& g = pal[size_t(page[size_t(kW * y + x)] & 15)];
        uint8_t* a = &rgb[size_t(3 * (2 * kW * y + x))];
        uint8_t* b = a + 3 * kW;
        for (int k = 0; k < 3; k++) a[k] = n[size_t(k)];
        b[0] = uint8_t(g.R), b[1] = uint8_t(g.G), b[2] = uint8_t(g.B);
      }
    }
    pairs.push_back(std::move(rgb));
  }
  Status write(const std::string& path) const {
    int rows = int((pairs.size() + kCols - 1) / kCols);
    int w = kCols * kPairW, h = std::max(1, rows) * kPairH;
    std::vector<uint8_t> img(size_t(3 * w * h), 40);
    for (size_t i = 0; i < pairs.size(); i++) {
      int ox = int(i % kCols) * kPairW + 4, oy = int(i / kCols) * kPairH + 4;
      for (int y = 0; y < kH; y++)
        for (int x = 0; x < 2 * kW; x++) {
          int dx = ox + x + (x >= kW ? 4 : 0);
          std::memcpy(&img[size_t(3 * (w * (oy + y) + dx))],
                      &pairs[i][size_t(3 * (2 * kW * y + x))], 3);
        }
    }
    return pngout::WriteRgb(path, img, w, h);
  }
};

// Input written straight into the game's variables before game frame i, as
// the walkers do (-1: none).
using Input = std::function<int(int i, const awvm::VM& vm)>;

struct Run {
  std::string name;
  int part;
  int frames;
  int shortFrames;
  std::vector<awbase::IVar> vars;
  Input input;
};

std::vector<Run> runs(const std::string& preset, const std::string& dir) {
  std::vector<Run> r;
  if (preset == "demo") {
    r.push_back({"intro", 16001, 3300, 600, {}, nullptr});
    auto [path, found] = awbase::FindFile(dir, "demo3.joy");
    Result<Bytes> joy = found ? ReadFile(path) : Result<Bytes>(Errorf("no demo3.joy"));
    if (joy.ok()) {
      auto demo = std::make_shared<awvm::DemoInput>(*joy);
      r.push_back({"level-demo3", 16002, 1500, 400, {}, [demo](int, const awvm::VM&) {
                     return demo->Next();
                   }});
    } else {
      r.push_back({"level-idle", 16002, 1500, 400, {}, nullptr});
    }
    return r;
  }
  r.push_back({"intro", 16001, 2900, 600, {}, nullptr});
  r.push_back({"16002-idle", 16002, 600, 200, {}, nullptr});
  r.push_back({"16003-cp20", 16003, 110, 110, {{0x00, 20}}, nullptr});
  r.push_back({"16004-cp41", 16004, 240, 240, {{0x00, 41}}, awvm::forward16004Input});
  r.push_back({"16004-cp39", 16004, 150, 150, {{0x00, 39}}, awvm::back16004Input});
  r.push_back({"16005-walk", 16005, 300, 300, {}, [](int i, const awvm::VM&) {
                 return i < 156 ? 0 : (i / 8) % 2 ? 1 : 128;
               }});
  r.push_back({"16006-run", 16006, 220, 220, {}, [](int i, const awvm::VM& vm) {
                 return i < 4 ? 0 : awvm::run16006Input(i - 4, vm);
               }});
  r.push_back({"credits", 16007, 3000, 600, {}, nullptr});
  r.push_back({"code", 16008, 300, 100, {}, nullptr});
  return r;
}

int usage() {
  std::fprintf(
      stderr,
      "usage: picfidelity --data DIR --config demo|full [--run NAME] [--short] [--sheets DIR] "
      "[--every K] [--trace FROM-TO]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data, preset, sheets, only;
  int every = 50, traceFrom = 0, traceTo = -1;
  bool shortRuns = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--data" && i + 1 < argc) {
      data = argv[++i];
    } else if (a == "--config" && i + 1 < argc) {
      preset = argv[++i];
    } else if (a == "--sheets" && i + 1 < argc) {
      sheets = argv[++i];
    } else if (a == "--every" && i + 1 < argc) {
      every = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--trace" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%d-%d", &traceFrom, &traceTo) != 2) return usage();
    } else if (a == "--run" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--short") {
      shortRuns = true;
    } else {
      return usage();
    }
  }
  if (data.empty() || preset.empty()) return usage();
  Result<std::optional<nesconvert::Config>> pc = nesconvert::PresetConfig(preset);
  if (!pc.ok() || !pc->has_value()) {
    std::fprintf(stderr, "picfidelity: no preset %s\n", preset.c_str());
    return 1;
  }
  nesconvert::Config cfg = **pc;
  cfg.StringsPath = data + "/strings.json";
  char tmpl[] = "/tmp/picfidelity-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  std::string out = std::string(tmpl) + "/game.nes";
  Result<nesruntime::RuntimeBanks> banks = nesruntime::Embedded();
  if (!banks.ok()) return 1;
  Result<nesconvert::Report> rep = nesconvert::Convert(
      data, out, cfg, [](const std::string&) {}, *banks);
  Result<Bytes> rom = rep.ok() ? ReadFile(out) : Result<Bytes>(rep.error());
  std::remove(out.c_str());
  rmdir(tmpl);
  if (!rom.ok()) {
    std::fprintf(stderr, "picfidelity: %s\n", rom.error().message().c_str());
    return 1;
  }
  Result<std::unique_ptr<awbase::Data>> d = awbase::OpenData(data);
  if (!d.ok()) {
    std::fprintf(stderr, "picfidelity: %s\n", d.error().message().c_str());
    return 1;
  }
  awvm::PartMap parts;
  for (const auto& [n, r] : nesconvert::PartTable(cfg)) parts[n] = r;
  Result<std::map<int, std::string>> strings = nesconvert::LoadStrings(cfg);
  if (!strings.ok()) return 1;
  std::map<int, awbase::Palettes> palettes;
  for (const auto& [n, r] : parts) {
    auto b = (*d)->Load(r.Pal);
    if (b.ok() && *b) palettes[n] = awbase::ReadPalettes(**b);
  }

  awvm::DataSource src(**d);
  std::map<int, Tally> tallies;
  std::map<std::string, double> why;
  for (const Run& run : runs(preset, data)) {
    if (!only.empty() && run.name != only) continue;
    Result<std::unique_ptr<nespicture::Picture>> pic = nespicture::Picture::New(*rom);
    if (!pic.ok()) return 1;
    std::vector<Shown> shown;
    (*pic)->OnShown = [&](const Shown& s) { shown.push_back(s); };
    Sheet sheet;
    int display = 0;
    awvm::VM vm = awvm::New(src, parts, cfg.InitialVars, nullptr, nullptr, &*strings);
    vm.OnFrame = [&](const awvm::VM& v, std::span<const uint8_t> page, int pal) {
      if (shown.empty()) return;
      const Shown& s = shown.back();
      display++;
      auto pit = palettes.find(v.Part);
      if (pit == palettes.end() || !s.paletteSet) return;
      const awbase::Palette& gp = pit->second[size_t(pal & 31)];
      std::array<Lab, 16> g;
      std::array<double, 16> fl, pb;
      std::array<Lab, 13> shownLab;
      shownLab[0] = NesLab(0x0F);
      for (int i = 0, k = 1; i < 16; i++)
        if (i & 3) shownLab[size_t(k++)] = NesLab(s.palette[size_t(i)]);
      for (int c = 0; c < 16; c++) {
        g[size_t(c)] = colourplan::oklab(gp[size_t(c)].R, gp[size_t(c)].G, gp[size_t(c)].B);
        fl[size_t(c)] = nespicture::FloorDistance(g[size_t(c)]);
        double best = 1e9;
        for (const Lab& l : shownLab) best = std::min(best, LabDistance(g[size_t(c)], l));
        pb[size_t(c)] = best;
      }
      Tally& t = tallies[v.Part];
      t.displays++;
      for (int y = 0; y < kH; y++) {
        for (int x = 0; x < kW; x++) {
          int c = page[size_t(kW * y + x)] & 15;
          double e = LabDistance(g[size_t(c)], NesLab(s.Nes(x, y)));
          t.pixels++;
          t.err += e;
          t.floor += fl[size_t(c)];
          t.pal += pb[size_t(c)];
          t.hErr[size_t(Tally::bin(e))]++;
          t.hFloor[size_t(Tally::bin(fl[size_t(c)]))]++;
          int o = s.origin[size_t(kW * y + x)];
          int cat = o == nespicture::kText ? 0 : o == nespicture::kBitmap ? 1 : 3;
          if (cat == 3 && nespicture::PixelValue(s.frame, x, y) == 0 &&
              pb[size_t(c)] + 0.05 < LabDistance(g[size_t(c)], NesLab(0x0F))) {
            cat = 2;
          }
          t.excess[cat] += std::max(0.0, e - pb[size_t(c)]);
          t.count[cat]++;
          int tag = v.Tags[size_t(v.Front)][size_t(kW * y + x)];
          if (tag < 32 && tag != (pal & 31)) {
            t.staleExcess += std::max(0.0, e - pb[size_t(c)]);
            t.stale++;
          }
          if (std::getenv("PICFIDELITY_WHY") != nullptr && cat >= 2) {
            char key[64];
            std::snprintf(key, sizeof key, "%s %d pal %2d tag %2d colour %2d value %d",
                          cat == 2 ? "black" : "other", v.Part, pal & 31, tag, c,
                          nespicture::PixelValue(s.frame, x, y));
            why[key] += std::max(0.0, e - pb[size_t(c)]);
          }
        }
      }
      if (!sheets.empty() && display % every == 1)
        sheet.add(s, std::vector<uint8_t>(page.begin(), page.end()), gp);
    };
    // The drawing, printed for the displays of one range (--trace FROM-TO).
    awvm::TraceHook trace(pic->get(), [&]() -> std::optional<std::string> {
      if (display + 1 < traceFrom || display + 1 > traceTo) return std::nullopt;
      return " (display " + std::to_string(display + 1) + ")";
    });
    vm.Draw = &trace;
    for (const awbase::IVar& v : run.vars) vm.Vars[size_t(v.K)] = int16_t(v.V);
    if (!vm.LoadPart(run.part).ok()) continue;
    int frames = shortRuns ? run.shortFrames : run.frames;
    for (int f = 0; f < frames; f++) {
      if (run.input) {
        int flags = run.input(f, vm);
        if (flags >= 0) awvm::walkerInput(vm, flags);
      }
      shown.clear();
      Result<bool> r = vm.Frame();
      if (!r.ok() || !*r) break;
    }
    if (!sheets.empty()) {
      std::string path = sheets + "/sheet_" + preset + "_" + run.name + ".png";
      Status st = sheet.write(path);
      if (!st.ok()) std::fprintf(stderr, "picfidelity: %s\n", st.error().message().c_str());
    }
  }
  std::printf("%-6s %8s %8s %8s %8s %8s %6s %8s | above the palette bound, per pixel of: %s\n",
              "part", "displays", "mean", "median", "floor", "fl.med", "ratio", "palette",
              "text  bitmap  black  other");
  for (const auto& [part, t] : tallies) {
    double n = std::max(1.0, t.pixels);
    std::printf("%-6d %8d %8.4f %8.4f %8.4f %8.4f %6.2f %8.4f |", part, t.displays, t.err / n,
                Tally::median(t.hErr, n), t.floor / n, Tally::median(t.hFloor, n),
                t.err / std::max(1e-9, t.floor), t.pal / n);
    for (int k = 0; k < 4; k++) {
      std::printf(" %.4f(%4.1f%%)", t.excess[k] / std::max(1.0, t.count[k]), 100 * t.count[k] / n);
    }
    std::printf(" | drawn under another palette: %.4f(%4.1f%%)\n",
                t.staleExcess / std::max(1.0, t.stale), 100 * t.stale / n);
  }
  if (!why.empty()) {
    std::vector<std::pair<double, std::string>> top;
    for (const auto& [k, e] : why) top.push_back({e, k});
    std::sort(top.rbegin(), top.rend());
    for (size_t i = 0; i < top.size() && i < 30; i++)
      std::printf("  %10.1f  %s\n", top[i].first, top[i].second.c_str());
  }
  return 0;
}
