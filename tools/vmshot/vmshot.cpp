// vmshot: plays a game part on the model VM and writes the page shown every
// N displayed frames as a PNG picture, through the game palette in force.
//
//   vmshot --data DIR --part N [--frames N] [--every N] [--scale S]
//          [--out DIR] [--var K=V]... [--demo] [--checkpoint C]
//          [--room R [--room-after F]] [--input NAME] [--demo-parts]
//          [--sheet COLUMNS] [--from SHOWN]
//
// Pictures are of game content: write them outside the repository.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "awbase/awbase.h"
#include "awvm/profiler.h"
#include "awvm/testdata.h"
#include "pngout.h"
#include "result/file.h"
#include "result/text.h"

namespace {

using namespace polycart;
using namespace polycart::awvm;

// The -1 in checkpoint and room means not given: main() tests both with >= 0, so 0 is a real value
// for either. data has no default, and parse() fails while it is empty.
struct Options {
  std::string data;
  std::string out = "/tmp/vmshot";
  int part = 16001;
  int frames = 2000;  // VM frames to run
  int every = 50;     // picture every N displayed frames
  int scale = 2;
  int sheet = 0;      // also one contact sheet with this many columns
  int from = 0;       // first displayed frame to picture
  bool demo = false;  // replay demo3.joy as input
  bool demoParts = false;
  int checkpoint = -1;
  int room = -1;
  // Compared for equality with the VM frame index, so a value of frames or more never triggers the
  // room change.
  int roomAfter = 3;
  std::string input;
  std::vector<IVar> vars;
};

// parse() checks --input against this table, which is why main() can use at() on the same name
// without it throwing.
const std::map<std::string, InputFunc>& inputs() {
  static const std::map<std::string, InputFunc> m = {
      {"combat-right", combatRightInput},    {"elevator", elevatorInput},
      {"approach16003", approach16003Input}, {"fight16003", fight16003Input},
      {"forward16004", forward16004Input},   {"back16004", back16004Input},
      {"rooms16004", rooms16004Input},       {"run16006", run16006Input},
      {"rooms16006", rooms16006Input},       {"long16006", long16006Input},
  };
  return m;
}

int usage() {
  std::fprintf(stderr,
               "usage: vmshot --data DIR --part N [--frames N] [--every N] [--scale S] "
               "[--out DIR] [--var K=V]... [--demo] [--demo-parts] [--checkpoint C] "
               "[--room R] [--room-after F] [--input NAME] [--sheet COLUMNS] [--from SHOWN]\n");
  return 2;
}

// Stops at the first bad argument and returns false, leaving o partly filled; main() then prints
// the usage and exits.
bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Steps i past the value, so the loop does not read it again as a flag.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--demo") {
      o.demo = true;
    } else if (a == "--demo-parts") {
      o.demoParts = true;
    } else if ((v = (a == "--data" || a == "--out" || a == "--input" || a == "--part" ||
                     a == "--frames" || a == "--every" || a == "--scale" || a == "--var" ||
                     a == "--checkpoint" || a == "--room" || a == "--room-after" ||
                     a == "--sheet" || a == "--from")
                        ? next()
                        : nullptr) == nullptr) {
      // Reached both by an unknown flag and by a known one with nothing after it. In the branches
      // below, v is never null.
      return false;
    } else if (a == "--data") {
      o.data = v;
    } else if (a == "--out") {
      o.out = v;
    } else if (a == "--input") {
      o.input = v;
      if (!inputs().count(o.input)) return false;
    } else if (a == "--var") {
      int k = 0, val = 0;
      // %i takes the base from the prefix, so 0x10=5 and 16=5 set the same variable.
      if (std::sscanf(v, "%i=%i", &k, &val) != 2) return false;
      o.vars.push_back({k, val});
    } else {
      // Base 0 accepts hex and octal as well; text that is no number gives 0.
      int n = int(std::strtol(v, nullptr, 0));
      if (a == "--part") o.part = n;
      if (a == "--frames") o.frames = n;
      // every and scale are divisors in the shot callback, so both are held at 1 or more.
      if (a == "--every") o.every = n < 1 ? 1 : n;
      if (a == "--scale") o.scale = n < 1 ? 1 : n;
      if (a == "--checkpoint") o.checkpoint = n;
      if (a == "--room") o.room = n;
      if (a == "--room-after") o.roomAfter = n;
      if (a == "--sheet") o.sheet = n;
      if (a == "--from") o.from = n;
    }
  }
  return !o.data.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return usage();
  auto data = awbase::OpenData(o.data);
  if (!data.ok()) {
    std::fprintf(stderr, "vmshot: %s\n", data.error().message().c_str());
    return 1;
  }
  DataSource src(**data);
  PartMap parts = testdata::partTable(o.demoParts);
  if (!o.demoParts) parts[16000] = PartRes{16000, 0x14, 0x15, 0x16, 0};  // protection screen
  StringMap strings = testdata::loadStrings(o.data);
  if (auto st = MakeDirs(o.out); !st.ok()) {
    std::fprintf(stderr, "vmshot: %s\n", st.error().message().c_str());
    return 1;
  }
  // Filled on the first picture of each part and keyed by vm.Part, so a change of part during the
  // run gets its own palettes.
  std::map<int, awbase::Palettes> pals;
  int shown = 0, written = 0;
  std::vector<std::vector<uint8_t>> sheetShots;
  // Captures locals by reference, so what it uses must be declared before the VM and outlive it.
  FrameFunc shot = [&](const VM& vm, std::span<const uint8_t> page, int pal) {
    int at = shown++;
    // Counts displayed frames, not VM frames, skipped ones included. With --from 100 --every 50
    // the pictures are of frames 100, 150, 200 and so on.
    if (at < o.from || (at - o.from) % o.every != 0) return;
    auto it = pals.find(vm.Part);
    if (it == pals.end()) {
      auto bytes = src.Load(parts.at(vm.Part).Pal);
      awbase::Palettes p{};
      if (bytes.ok()) p = awbase::ReadPalettes(**bytes);
      it = pals.emplace(vm.Part, p).first;
    }
    const awbase::Palette& colours = it->second[size_t(pal)];
    int w = kPageW * o.scale, h = kPageH * o.scale;
    std::vector<uint8_t> rgb(size_t(w * h * 3));
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        // Integer division repeats each page pixel scale times both ways: at scale 2, output pixel
        // (5, 3) reads column 2 of row 1. The mask keeps the colour index within 0..15.
        const awbase::RGB& c = colours[page[size_t((y / o.scale) * kPageW + x / o.scale)] & 15];
        uint8_t* d = &rgb[size_t((y * w + x) * 3)];
        d[0] = uint8_t(c.R);
        d[1] = uint8_t(c.G);
        d[2] = uint8_t(c.B);
      }
    }
    std::string path = JoinPath(o.out, Sprintf("shot_%d_%05d_p%02d.png", vm.Part, shown - 1, pal));
    if (pngout::WriteRgb(path, rgb, w, h).ok()) written++;
    // Must follow the write, since the move empties rgb.
    if (o.sheet > 0) sheetShots.push_back(std::move(rgb));
  };
  Profile prof;
  VM vm = New(src, parts, o.vars, &prof, shot, &strings);
  if (o.checkpoint >= 0) vm.Vars[0] = o.checkpoint;
  // Runs after the checkpoint is set, so with both flags Vars[0] is 0 when the part loads.
  if (o.demo) vm.Vars.fill(0);
  if (auto st = vm.LoadPart(o.part); !st.ok()) {
    std::fprintf(stderr, "vmshot: %s\n", st.error().message().c_str());
    return 1;
  }
  Bytes joy;
  if (o.demo) {
    auto [path, found] = awbase::FindFile(o.data, "demo3.joy");
    if (found) {
      auto b = ReadFile(path);
      if (b.ok()) joy = *b;
    }
  }
  DemoInput demo(joy);
  InputFunc input = o.input.empty() ? nullptr : inputs().at(o.input);
  // f counts the whole run, since restarts at the room change. With roomAfter 3, the input
  // function gets 0, 1, 2, then 0 again at frame 3.
  int f = 0, since = 0;
  for (; f < o.frames; f++, since++) {
    if (o.room >= 0 && f == o.roomAfter) {
      // The room is stored less one: --room 5 writes 4. This comes before the input and Frame(),
      // so the same frame already runs with it.
      vm.Vars[0x67] = o.room - 1;
      vm.Vars[0x01] = 325;
      since = 0;
    }
    if (o.demo) {
      demoInput(vm, demo.Next());
    } else {
      walkerInput(vm, input ? input(since, vm) : 0);
    }
    auto ok = vm.Frame();
    if (!ok.ok()) {
      std::fprintf(stderr, "vmshot: frame %d: %s\n", f, ok.error().message().c_str());
      return 1;
    }
    // A false result is a normal end. The break skips f++, so this last frame is not in the
    // printed count.
    if (!*ok) break;
  }
  if (o.sheet > 0 && !sheetShots.empty()) {
    int w = kPageW * o.scale, h = kPageH * o.scale, cols = o.sheet;
    // Rounds up: 10 pictures in 4 columns give (10 + 3) / 4 = 3 rows.
    int rows = int(sheetShots.size() + size_t(cols) - 1) / cols;
    // Each cell is 2 pixels larger than its picture both ways, which leaves a 1-pixel grey border
    // around it.
    int sw = cols * (w + 2), sh = rows * (h + 2);
    std::vector<uint8_t> sheet(size_t(sw * sh * 3), 128);
    for (size_t i = 0; i < sheetShots.size(); i++) {
      // Fills row by row: with 4 columns, picture 5 goes to column 1 of row 1, at (w + 3, h + 3).
      int ox = int(i % size_t(cols)) * (w + 2) + 1, oy = int(i / size_t(cols)) * (h + 2) + 1;
      for (int y = 0; y < h; y++) {
        // Copied line by line because a sheet line is sw pixels long and a picture line only w.
        std::memcpy(&sheet[size_t(((oy + y) * sw + ox) * 3)], &sheetShots[i][size_t(y * w * 3)],
                    size_t(w * 3));
      }
    }
    if (auto st = pngout::WriteRgb(JoinPath(o.out, "sheet.png"), sheet, sw, sh); !st.ok())
      std::fprintf(stderr, "vmshot: %s\n", st.error().message().c_str());
  }
  std::printf("%d frames, %d shown, %.1f s, part %d, %d pictures in %s\n", f, shown, vm.Clock,
              vm.Part, written, o.out.c_str());
  return 0;
}
