// consolebench: how fast the runtime plays the game on the console. Converts
// the demo and the full game with the runtime assembled from src/, runs each
// ROM headless on the Nestopia core through the intro (part 16001) and on
// into part 16002, and plays the same game frames on the model VM, whose
// clock keeps the game's own pace (variable 0xFF). Prints the intro's
// ratio of console time to game time, its timeline, displays per second,
// and, from a cycle-counting 6502 model running the same ROM beside
// Nestopia, where the cycles of a display go. Everything is deterministic:
// the figures are exact, the same on every run of the same sources.
//
//   consolebench [--root DIR] [--data DIR] [--games demo,full]
//                [--level-seconds N] [--demo3] [--input FILE] [--routines N]
//                [--shots DIR] [--lines DIR] [--points N] [--window FROM:TO]
//
// --input names the joypad input of part 16002 (see input.h for its lines:
// NES-frame or game-frame ranges); --demo3 plays the game data's recording
// DEMO3.JOY as game-frame input. The model VM gets the game-frame input as
// its input variables. Without either the part runs with no input.
// --shots writes the console's picture every 15 s of NES time (Nestopia's
// frame count in the name) into DIR, to look at; keep them out of the
// repository. --lines writes the cycles of every runtime instruction address
// (the intro's and the level's, per display) and the runtime's debug file
// into DIR; tools/consolebench/lines.py sums them by source line.
// --points sets the points of the intro's timeline (10); --window FROM:TO
// also prints where the cycles go in NES frames FROM..TO of the intro (from
// its first frame), to find the scenes where the console falls behind.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "awbase/awbase.h"
#include "awvm/profiler.h"
#include "awvm/source.h"
#include "awvm/vm.h"
#include "buildruntime/buildruntime.h"
#include "console.h"
#include "emu.h"
#include "input.h"
#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "nesruntime/nesruntime.h"
#include "profile.h"
#include "result/file.h"
#include "testrom.h"
#include "testrun.h"
#include "trace.h"

#ifndef POLYCART_SOURCE_DIR
#define POLYCART_SOURCE_DIR "."
#endif

namespace polycart::consolebench {
namespace {

constexpr int kShotFrames = 900;  // --shots: a picture every 15 s

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// ---------------------------------------------------------------- options

struct Options {
  std::string root = POLYCART_SOURCE_DIR;
  std::string data;
  std::vector<std::string> games = {"demo", "full"};
  double levelSeconds = 60;
  std::vector<Hold> input;
  bool demo3 = false;
  int routines = 10;
  std::string shots;  // folder for pictures every kShotFrames NES frames
  std::string lines;  // folder for the cycles by instruction address
  int points = 10;    // points of the intro's timeline
  int winFrom = -1;   // --window: NES frames of the intro, from its start
  int winTo = -1;
};

Result<Options> parseArgs(int argc, char** argv) {
  Options o;
  const char* d = std::getenv("POLYCART_DATA");
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--demo3") {
      o.demo3 = true;
      continue;
    }
    if (i + 1 >= argc) return Errorf("unknown option or missing value: %s", a.c_str());
    std::string v = argv[++i];
    if (a == "--root") {
      o.root = v;
    } else if (a == "--data") {
      o.data = v;
    } else if (a == "--games") {
      o.games.clear();
      std::stringstream ss(v);
      std::string g;
      while (std::getline(ss, g, ',')) {
        if (g != "demo" && g != "full") return Errorf("unknown game %s (demo, full)", g.c_str());
        o.games.push_back(g);
      }
    } else if (a == "--level-seconds") {
      o.levelSeconds = std::atof(v.c_str());
      if (!(o.levelSeconds > 0 && o.levelSeconds < 3600)) {
        return Errorf("bad --level-seconds %s", v.c_str());
      }
    } else if (a == "--input") {
      Result<Bytes> text = ReadFile(v);
      if (!text.ok()) return text.error();
      Result<std::vector<Hold>> in = ParseInput(std::string(text->begin(), text->end()), v);
      if (!in.ok()) return in.error();
      o.input = *in;
    } else if (a == "--shots") {
      o.shots = v;
      if (Status s = MakeDirs(v); !s.ok()) return s.error();
    } else if (a == "--lines") {
      o.lines = v;
      if (Status s = MakeDirs(v); !s.ok()) return s.error();
    } else if (a == "--routines") {
      o.routines = std::atoi(v.c_str());
    } else if (a == "--points") {
      o.points = std::atoi(v.c_str());
      if (o.points < 2 || o.points > 100) return Errorf("bad --points %s (2-100)", v.c_str());
    } else if (a == "--window") {
      if (std::sscanf(v.c_str(), "%d:%d", &o.winFrom, &o.winTo) != 2 || o.winFrom < 0 ||
          o.winTo <= o.winFrom) {
        return Errorf("bad --window %s (FROM:TO, NES frames of the intro)", v.c_str());
      }
    } else {
      return Errorf("unknown option %s", a.c_str());
    }
  }
  if (o.data.empty()) o.data = d != nullptr && *d != 0 ? d : o.root + "/../shared/data";
  return o;
}

// ---------------------------------------------------------------- runtime

struct Assembled {
  emu::Runtime rt;
  std::vector<Label> labels;        // top-level labels
  std::map<std::string, int> addr;  // their addresses by name
  std::string error;
};

// Assembles root/src as buildruntime does: when main.s includes the other
// sources it is the one module, else every src/*.s is a module of its own,
// linked in name order. ld65 writes the label file and its debug file,
// which gives the labels' scopes. The upload banks come from root/runtime.
Assembled assemble(const std::string& root, const std::string& keepDbg) {
  Assembled a;
  char tmpl[] = "/tmp/polycart-bench-rt-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    a.error = "mkdtemp failed";
    return a;
  }
  std::string dir = tmpl, src = root + "/src";
  Result<Bytes> mainText = ReadFile(src + "/main.s");
  bool single = mainText.ok() &&
                std::string(mainText->begin(), mainText->end()).find(".include \"reset.s\"") !=
                    std::string::npos;
  std::vector<std::string> modules;
  if (single) {
    modules.push_back("main.s");
  } else if (Result<std::vector<std::string>> names = ListDir(src); names.ok()) {
    for (const std::string& n : *names) {
      if (n.size() > 2 && n.compare(n.size() - 2, 2, ".s") == 0) modules.push_back(n);
    }
    std::sort(modules.begin(), modules.end());
  }
  std::string cmd, objects;
  for (const std::string& m : modules) {
    std::string obj = dir + "/" + m.substr(0, m.size() - 2) + ".o";
    cmd += "ca65 -g -I '" + src + "' '" + src + "/" + m + "' -o '" + obj + "' && ";
    objects += " '" + obj + "'";
  }
  cmd += "ld65 -C '" + src + "/polycart.cfg'" + objects + " -o '" + dir + "/runtime.bin' -Ln '" +
         dir + "/runtime.lbl' --dbgfile '" + dir + "/runtime.dbg'";
  Result<Bytes> image = Errorf("not built");
  if (modules.empty() || std::system(cmd.c_str()) != 0) {
    a.error = "assembling the runtime with ca65/ld65 failed";
  } else if (image = ReadFile(dir + "/runtime.bin"); !image.ok()) {
    a.error = image.error().message();
  } else {
    Result<emu::Runtime> banks = emu::LoadRuntime(root + "/runtime");
    Result<std::vector<Label>> labels = ReadTopLabels(dir + "/runtime.dbg");
    Status split = Ok();
    if (banks.ok()) {
      a.rt.upload = banks->upload;
      split = buildruntime::splitImage(*image, &a.rt.util, &a.rt.fixed, &a.rt.upload[3]);
    }
    if (!banks.ok()) {
      a.error = banks.error().message();
    } else if (!split.ok()) {
      a.error = split.error().message();
    } else if (!labels.ok()) {
      a.error = labels.error().message();
    } else {
      a.labels = *labels;
      for (const Label& l : a.labels) a.addr[l.name] = l.addr;
    }
  }
  if (!keepDbg.empty()) std::system(("cp '" + dir + "/runtime.dbg' '" + keepDbg + "/'").c_str());
  std::system(("rm -rf '" + dir + "'").c_str());
  return a;
}

// Watches the model console for part loads (the game frame count when
// load_part runs, and the cycle), for music marks (variable 0xF4 after each
// game frame whose end moved the runtime's mark count mus_marks on), and
// every display test (the display instruction's pacing): whether the
// frames since the last display were within the game's frame length, the
// NES frames the test waits for (variable 0xFF: 0 one frame, n x 20 ms as
// (6n + 4) / 5 frames). Past it, the display comes late.
class Watch final : public Observer {
 public:
  struct Addr {
    int loadPart, gframe, dispTest, frames, dispLast, interpFrame, musMarks;
  };
  Watch(Profiler& p, Console& c, const Addr& a) : p_(p), c_(c), a_(a) {}
  void Instruction(int rom, uint16_t pc, int opcode, int cycles, Level level) override {
    p_.Instruction(rom, pc, opcode, cycles, level);
    if (level != kMain || opcode < 0) return;
    const uint8_t* ram = c_.ram();
    if (pc == a_.loadPart)
      loads.push_back({ram[a_.gframe] | (ram[a_.gframe + 1] << 8), c_.cycles()});
    if (pc == a_.interpFrame && a_.musMarks >= 0) {
      int g = ram[a_.gframe] | (ram[a_.gframe + 1] << 8);
      if (g != lastG_) {
        games_ += (g - lastG_) & 0xFFFF;
        lastG_ = g;
        if (ram[a_.musMarks] != lastMarks_) {
          lastMarks_ = ram[a_.musMarks];
          markAt[games_] = static_cast<int16_t>(ram[0x200 + 0xF4] | (ram[0x300 + 0xF4] << 8));
        }
      }
    }
    if (pc == a_.dispTest && a_.dispLast >= 0) {
      int v = ram[0x200 + 0xFF];
      int allowed = v == 0 ? 1 : (6 * std::min(v, 80) + 4) / 5;
      int elapsed = ((ram[a_.frames] | (ram[a_.frames + 1] << 8)) -
                     (ram[a_.dispLast] | (ram[a_.dispLast + 1] << 8))) &
                    0xFFFF;
      onTime.push_back(elapsed <= allowed);
    }
  }
  std::vector<std::pair<int, uint64_t>> loads;
  std::vector<bool> onTime;       // by display test, in order
  std::map<int64_t, int> markAt;  // game frame -> the mark stored at its end

 private:
  Profiler& p_;
  Console& c_;
  Addr a_;
  int lastG_ = 0, lastMarks_ = 0;
  int64_t games_ = 0;
};

// The model VM's clock and displays after each game frame (index 0: before
// the first).
struct VmRun {
  std::vector<double> clock = {0};
  std::vector<int> displays = {0};
  int64_t partChange = 0;  // game frames of the intro (the last one asks for part 16002)
};

void printCycles(const Counters& c, const Profiler& p, int top) {
  uint64_t total = c.total();
  double n = c.presents > 0 ? static_cast<double>(c.presents) : 1;
  std::printf(
      "  cycles per display (6502 model; %llu displays, %.0f NES frames, %.0f cycles a display):\n",
      static_cast<unsigned long long>(c.presents), static_cast<double>(total) / kFrameCycles,
      static_cast<double>(total) / n);
  for (int k = 0; k < kCategories; ++k) {
    std::printf("    %-31s %8.0f  %5.1f %%\n", CategoryName(k), static_cast<double>(c.cat[k]) / n,
                total ? 100.0 * static_cast<double>(c.cat[k]) / static_cast<double>(total) : 0);
  }
  std::vector<size_t> order(c.routine.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return c.routine[a] > c.routine[b]; });
  std::printf("  busiest routines (cycles per display, share, category, entries per display):\n");
  for (int i = 0; i < top && i < static_cast<int>(order.size()) && c.routine[order[i]] > 0; ++i) {
    size_t r = order[i];
    std::printf("    %-20s %8.0f  %5.1f %%  %-22s %7.1f\n", p.routines()[r].c_str(),
                static_cast<double>(c.routine[r]) / n,
                100.0 * static_cast<double>(c.routine[r]) / static_cast<double>(total),
                CategoryName(p.category(r)), static_cast<double>(c.calls[r]) / n);
  }
  for (size_t r = 0; r < c.routine.size(); ++r) {
    if (c.routine[r] > 0 && !InTable(p.routines()[r]) &&
        p.routines()[r].find(" > ") == std::string::npos && total > 0 &&
        static_cast<double>(c.routine[r]) > 0.001 * static_cast<double>(total)) {
      std::printf(
          "    (routine %s is in no category: see the table in tools/consolebench/profile.cpp)\n",
          p.routines()[r].c_str());
    }
  }
}

// Whether the console played the same game as the model VM: the cycle
// model, at the end of its run, is held by the debug stop at the end of
// the game frame it is in, and its variables and threads are compared with
// the model VM's after as many game frames (the VM runs on with the same
// game-frame input).
void sameRun(Console& con, int gframe, int inGf, int monStop, const Trace& model, int64_t G,
             awvm::VM& vm, int64_t vmFrames, const std::function<bool(int64_t)>& vmFrame,
             const std::vector<Hold>& input, int levelFrames) {
  if (monStop < 0) return;
  uint8_t* ram = con.ram();
  auto raw = [&] { return ram[gframe] | (ram[gframe + 1] << 8); };
  int last = raw(), stop = (last + 1) & 0xFFFF;
  ram[monStop] = static_cast<uint8_t>(stop), ram[monStop + 1] = static_cast<uint8_t>(stop >> 8);
  int64_t total = model.S.back().Gframe + 1;
  for (int i = 0; i < 3000 && raw() != stop; ++i) {
    int64_t done = model.S.back().Gframe + ((raw() - last) & 0xFFFF);
    bool underway = inGf < 0 || ram[inGf] == (raw() & 0xFF);
    con.SetButtons(PadByte(InputAt(input, levelFrames + i, done - G + (underway ? 1 : 0))));
    if (!con.RunFrame()) return;
  }
  for (int i = 0; i < 4; ++i) con.RunFrame();  // a display under way ends
  ram[monStop] = 0, ram[monStop + 1] = 0;
  for (int64_t g = vmFrames + 1; g <= total; ++g) {
    if (!vmFrame(g)) break;
  }
  std::string vars, threads;
  int nv = 0, nt = 0;
  for (int n = 0; n < 256; ++n) {
    int v = static_cast<int16_t>(ram[0x200 + n] | (ram[0x300 + n] << 8));
    if (v != vm.Vars[static_cast<size_t>(n)] && nv++ < 4) {
      char b[48];
      std::snprintf(b, sizeof b, " 0x%02X (%d, the model VM %d)", n, v,
                    vm.Vars[static_cast<size_t>(n)]);
      vars += b;
    }
  }
  for (int t = 0; t < 64; ++t) {
    int pc = ram[0x400 + t] | (ram[0x440 + t] << 8);
    if (pc != vm.PC[static_cast<size_t>(t)] && nt++ < 4) threads += " " + std::to_string(t);
  }
  if (nv == 0 && nt == 0) {
    std::printf(
        "  the same run as the model VM's: after %lld game frames all variables and threads "
        "agree\n",
        static_cast<long long>(total));
  } else {
    std::printf(
        "  not the model VM's run: after %lld game frames %d variables differ%s, %d threads%s\n",
        static_cast<long long>(total), nv, vars.c_str(), nt, threads.c_str());
  }
}

// ---------------------------------------------------------------- one game

// One game's benchmark: conversion, the two machines, the model VM, and
// the figures.
class GameBench {
 public:
  GameBench(const Options& o, const Assembled& as, const std::string& game)
      : o_(o), as_(as), game_(game), dir_(o.data + (game == "demo" ? "/awdemo" : "/awfull")) {}

  Status Run() {
    if (!PathExists(dir_ + "/MEMLIST.BIN") && !PathExists(dir_ + "/memlist.bin")) {
      std::printf("%s: no game data in %s, skipped\n", game_.c_str(), dir_.c_str());
      return Ok();
    }
    t0_ = Clock::now();
    POLYCART_RETURN_IF_ERROR(convert());
    POLYCART_RETURN_IF_ERROR(setUp());
    POLYCART_RETURN_IF_ERROR(runMachines());
    POLYCART_RETURN_IF_ERROR(runVm());
    printIntro();
    printLevel();
    printAgreement();
    return Ok();
  }

 private:
  int need(const char* name) const {
    auto it = as_.addr.find(name);
    return it == as_.addr.end() ? -1 : it->second;
  }

  // The ROM, converted with the preset and the assembled runtime.
  Status convert() {
    Result<std::optional<nesconvert::Config>> preset = nesconvert::PresetConfig(game_);
    if (!preset.ok()) return preset.error();
    cfg_ = **preset;
    if (PathExists(dir_ + "/strings.json")) cfg_.StringsPath = dir_ + "/strings.json";
    Result<Bytes> rom = emu::ConvertedRom(as_.rt, dir_, cfg_);
    if (!rom.ok()) return Errorf("convert %s: %s", game_.c_str(), rom.error().message().c_str());
    rom_ = *rom;
    tConvert_ = since(t0_);
    return Ok();
  }

  // The runtime's labels, the level's input, the cycle model and its
  // observers.
  Status setUp() {
    for (const char* n : {"frames", "gframe", "cur_part", "disp_tab", "boot_done", "up_busy",
                          "up_done", "present", "load_part"}) {
      if (need(n) < 0) return Errorf("the runtime has no label %s", n);
    }
    map_ = {need("frames"),   need("gframe"),    need("cur_part"),
            need("disp_tab"), need("boot_done"), need("in_gf")};
    levelFrames_ = static_cast<int>(std::lround(o_.levelSeconds * kNesRate));
    input_ = o_.input;
    if (o_.demo3) {
      auto [path, found] = awbase::FindFile(dir_, "demo3.joy");
      Result<Bytes> joy = found ? ReadFile(path) : Result<Bytes>(Errorf("no DEMO3.JOY"));
      if (joy.ok()) {
        std::vector<Hold> d = DemoHolds(*joy, 100000);
        input_.insert(input_.end(), d.begin(), d.end());
      } else {
        std::printf("%s: no DEMO3.JOY in %s: part 16002 without the recording\n", game_.c_str(),
                    dir_.c_str());
      }
    }
    anyGame_ = std::any_of(input_.begin(), input_.end(), [](const Hold& h) { return h.Game; });
    anyNes_ = std::any_of(input_.begin(), input_.end(), [](const Hold& h) { return !h.Game; });

    Result<Console> con = Console::Open(rom_);
    if (!con.ok()) return con.error();
    con_ = std::make_unique<Console>(std::move(*con));
    prg_.assign(rom_.begin() + 16, rom_.end());
    prof_ = std::make_unique<Profiler>(
        prg_, as_.labels,
        WaitVars{{need("up_busy"), need("up_done")}, {need("frames"), need("frames") + 1}},
        need("present"));
    watch_ = std::make_unique<Watch>(
        *prof_, *con_,
        Watch::Addr{need("load_part"), need("gframe"), need("disp_test"), need("frames"),
                    need("disp_last"), need("interp_frame"), need("mus_marks")});
    con_->SetObserver(watch_.get());
    return Ok();
  }

  // Nestopia and, on a thread beside it, the cycle model run the same ROM
  // with the same input. The model's part load gives the intro's game
  // frames, from which both count the level's game-frame input.
  Status runMachines() {
    std::promise<int64_t> introPromise;
    std::shared_future<int64_t> introGames = introPromise.get_future().share();
    bool promised = false;
    std::thread modelThread([&] {
      Clock::time_point t = Clock::now();
      model_ = Drive(
          map_,
          [&](uint16_t keys) -> const uint8_t* {
            con_->SetButtons(PadByte(keys));
            if (introAt_ >= 0) {
              int64_t f = nesFrames_ - introAt_;
              if (f == o_.winFrom) winA_ = prof_->counters();
              if (f == o_.winTo) winB_ = prof_->counters(), winDone_ = true;
            }
            ++nesFrames_;
            return con_->RunFrame() ? con_->ram() : nullptr;
          },
          levelFrames_, input_,
          [&]() -> int64_t {
            int64_t g = watch_->loads.empty() ? 0 : watch_->loads.back().first;
            introPromise.set_value(g);
            promised = true;
            return g;
          },
          [&](int k) {
            if (k == 0) introAt_ = nesFrames_ - 1;
            marks_[static_cast<size_t>(k)] = prof_->counters();
            tests_[static_cast<size_t>(k)] = watch_->onTime.size();
          });
      if (!promised) introPromise.set_value(-1);
      marks_[2] = prof_->counters();
      tests_[2] = watch_->onTime.size();
      tModel_ = since(t);
    });

    Clock::time_point tn = Clock::now();
    Result<std::unique_ptr<emu::Emulator>> e = emu::Emulator::Open(emu::DefaultCorePath(), rom_);
    if (e.ok()) {
      emu::Emulator& em = **e;
      nest_ = Drive(
          map_,
          [&](uint16_t keys) -> const uint8_t* {
            em.RunFrame(keys);
            if (!o_.shots.empty() && em.frames() % kShotFrames == 0) {
              char name[64];
              std::snprintf(name, sizeof name, "/%s_%06d.png", game_.c_str(), em.frames());
              if (Status s = emu::WritePng(o_.shots + name, em.picture()); !s.ok()) {
                std::fprintf(stderr, "consolebench: %s\n", s.error().message().c_str());
              }
            }
            return em.ram();
          },
          levelFrames_, input_, [&]() { return introGames.get(); }, [](int) {});
    }
    tNest_ = since(tn);
    modelThread.join();
    if (!e.ok()) return e.error();
    if (!nest_.Error.empty())
      return Errorf("%s on Nestopia: %s", game_.c_str(), nest_.Error.c_str());
    if (!model_.Error.empty()) {
      return Errorf("%s on the 6502 model: %s", game_.c_str(), model_.Error.c_str());
    }
    return Ok();
  }

  // Game frame g (from 1) on the model VM, with the level's game-frame
  // input and the console's music mark of that frame. A runtime that turns
  // the joypad into the game's input variables (input_frame) writes them
  // before every game frame, no input as 0: so does the VM then.
  bool vmFrame(int64_t g) {
    bool level = run_.partChange > 0 && g > run_.partChange;
    if (need("input_frame") >= 0 || (anyGame_ && level)) {
      uint16_t keys = level ? InputAt(input_, -1, g - run_.partChange - 1) : 0;
      awvm::walkerInput(*vm_, FlagsOf(keys));
    }
    Result<bool> r = vm_->Frame();
    if (!r.ok()) vmError_ = Errorf("model VM: %s", r.error().message().c_str());
    if (auto it = watch_->markAt.find(g); it != watch_->markAt.end()) vm_->Vars[0xF4] = it->second;
    return r.ok() && *r;
  }

  // The model VM over the console's game frames: the intro to its part
  // change, then as many frames of the level as Nestopia ran.
  Status runVm() {
    Clock::time_point tv = Clock::now();
    Result<std::unique_ptr<awbase::Data>> data = awbase::OpenData(dir_);
    if (!data.ok()) return data.error();
    data_ = std::move(*data);
    src_ = std::make_unique<emu::NoMusic>(*data_);
    for (const auto& [n, r] : cfg_.Parts) parts_[n] = awbase::PartRes{n, r[0], r[1], r[2], r[3]};
    vm_ = std::make_unique<awvm::VM>(awvm::New(
        *src_, parts_, cfg_.InitialVars, nullptr,
        [this](const awvm::VM&, std::span<const uint8_t>, int) { ++shown_; }, nullptr));
    if (Status s = vm_->LoadPart(16001); !s.ok()) return s.error();
    int64_t g = 1;
    for (; run_.partChange == 0; ++g) {
      bool ok = vmFrame(g);
      if (!vmError_.ok()) return vmError_;
      run_.clock.push_back(vm_->Clock);
      run_.displays.push_back(shown_);
      if (vm_->ReqPart == 16002) run_.partChange = g;
      if (!ok || g > 1000000) return Errorf("model VM: the intro does not reach part 16002");
    }
    levelGames_ = nest_.S.back().Gframe - run_.partChange;
    for (; g <= run_.partChange + levelGames_; ++g) {
      bool ok = vmFrame(g);
      if (!vmError_.ok()) return vmError_;
      run_.clock.push_back(vm_->Clock);
      run_.displays.push_back(shown_);
      if (!ok) break;
    }
    tVm_ = since(tv);
    return Ok();
  }

  // Display tests k .. k + 1 of the marks that came within the frame length.
  void printOnTime(size_t k) {
    if (need("disp_last") < 0) return;
    size_t a = tests_[k], b = tests_[k + 1];
    long n = std::count(watch_->onTime.begin() + static_cast<std::ptrdiff_t>(a),
                        watch_->onTime.begin() + static_cast<std::ptrdiff_t>(b), true);
    std::printf("  displays within the game's frame length: %ld of %zu (%.1f %%; 6502 model)\n", n,
                b - a, b > a ? 100.0 * static_cast<double>(n) / static_cast<double>(b - a) : 0.0);
  }

  void printIntro() {
    const int64_t G = run_.partChange;
    const double T = run_.clock[static_cast<size_t>(G)];
    const Sample& s0 = nest_.S[nest_.IntroStart];
    const Sample& s1 = nest_.S[nest_.IntroEnd];
    double nesIntro = static_cast<double>(s1.Nmi - s0.Nmi) / kNesRate;
    std::printf("%s: intro (part 16001), %lld game frames, %d displays\n", game_.c_str(),
                static_cast<long long>(G), run_.displays[static_cast<size_t>(G)]);
    std::printf("  ratio %.3f: console %.2f s to the part change, game clock %.2f s\n",
                nesIntro / T, nesIntro, T);
    int64_t consoleG = watch_->loads.size() >= 2 ? watch_->loads[1].first : -1;
    if (consoleG != G) {
      std::printf(
          "  (the console asked for part 16002 after %lld game frames, the model VM after %lld: "
          "the runs differ)\n",
          static_cast<long long>(consoleG), static_cast<long long>(G));
    }
    if (!watch_->markAt.empty()) {
      std::printf("  (the model VM took the console's %zu music marks)\n", watch_->markAt.size());
    }
    std::printf("  timeline   game s  console s  behind\n");
    double worst = 0;
    const int np = o_.points;
    for (int p = 1; p <= np; ++p) {
      double target = T * p / np;
      size_t g = 1;
      while (g < static_cast<size_t>(G) && run_.clock[g] < target) ++g;
      double gameS = run_.clock[g];
      int64_t at = p == np ? s1.Nmi : NmiAt(nest_, nest_.IntroStart, static_cast<int64_t>(g));
      double nesS = static_cast<double>(at - s0.Nmi) / kNesRate;
      double behind = 100.0 * (nesS / gameS - 1);
      worst = std::max(worst, behind);
      std::printf("    %3d %%  %7.2f  %9.2f  %6.1f %%\n", 100 * p / np, gameS, nesS, behind);
    }
    std::printf("  most behind %.1f %%\n", worst);
    std::vector<double> ps = PerSecond(nest_, nest_.IntroStart, nest_.IntroEnd + 1);
    std::printf("  displays/s median %.1f, 10th percentile %.1f (%zu seconds; the game %.2f)\n",
                Median(ps), P10(ps), ps.size(), run_.displays[static_cast<size_t>(G)] / T);
    printOnTime(0);
    printCycles(marks_[1] - marks_[0], *prof_, o_.routines);
    writeLines(marks_[1] - marks_[0], "intro");
    if (o_.winFrom < 0) return;
    if (!winDone_) {
      std::printf("  window %d:%d: the intro's NES frames do not reach it\n", o_.winFrom, o_.winTo);
      return;
    }
    std::printf("  window: NES frames %d-%d of the intro (console %.2f-%.2f s)\n", o_.winFrom,
                o_.winTo, o_.winFrom / kNesRate, o_.winTo / kNesRate);
    printCycles(winB_ - winA_, *prof_, o_.routines);
    writeLines(winB_ - winA_, "window");
  }

  // --lines: "address cycles" per display for each runtime instruction run.
  void writeLines(const Counters& c, const char* stretch) {
    if (o_.lines.empty() || c.presents == 0) return;
    std::string path = o_.lines + "/" + game_ + "-" + stretch + ".txt";
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return;
    size_t last = prg_.size() - 8192;
    for (size_t r = 0; r < c.at.size(); ++r) {
      if (c.at[r] == 0) continue;
      size_t uc = static_cast<size_t>(prof_->utilC());   // util.bin's code run at $C000
      size_t up3 = 4 * 8192 + buildruntime::kUp3Offset;  // upload3.bin's linked code
      unsigned cpu = 0;  // where the CPU sees ROM byte r, if it runs there
      if (r < uc) {
        cpu = static_cast<unsigned>(0x8000 + r);
      } else if (r < 8192) {
        cpu = static_cast<unsigned>(0xC000 + r);
      } else if (r >= up3 && r < up3 + buildruntime::kUp3Size) {
        cpu = static_cast<unsigned>(0xA000 + buildruntime::kUp3Offset + (r - up3));
      } else if (r >= last) {
        cpu = static_cast<unsigned>(0xE000 + (r - last));
      }
      if (cpu != 0) {
        std::fprintf(f, "%04x %.1f\n", cpu,
                     static_cast<double>(c.at[r]) / static_cast<double>(c.presents));
      }
    }
    std::fclose(f);
  }

  void printLevel() {
    const int64_t G = run_.partChange;
    double levelT = run_.clock.back() - run_.clock[static_cast<size_t>(G)];
    int levelShown = run_.displays.back() - run_.displays[static_cast<size_t>(G)];
    std::printf("%s: part 16002 (%s), %.0f s of console time, %lld game frames\n", game_.c_str(),
                input_.empty() ? "no input"
                : o_.demo3     ? "DEMO3.JOY"
                               : "the given input",
                o_.levelSeconds, static_cast<long long>(levelGames_));
    if (anyNes_) std::printf("  (the model VM does not see input given by NES frames)\n");
    std::vector<double> pl = PerSecond(nest_, nest_.IntroEnd, nest_.S.size());
    std::printf(
        "  displays/s median %.1f, 10th percentile %.1f (%zu seconds; the game %.2f over the same "
        "game frames)\n",
        Median(pl), P10(pl), pl.size(), levelT > 0 ? levelShown / levelT : 0.0);
    printOnTime(1);
    printCycles(marks_[2] - marks_[1], *prof_, o_.routines);
    writeLines(marks_[2] - marks_[1], "level");
  }

  void printAgreement() {
    const int64_t G = run_.partChange;
    const Sample& s0 = nest_.S[nest_.IntroStart];
    int64_t maxd = 0;
    double sumd = 0;
    for (int64_t g = 1; g <= G; ++g) {
      int64_t d = (NmiAt(model_, model_.IntroStart, g) - model_.S[model_.IntroStart].Nmi) -
                  (NmiAt(nest_, nest_.IntroStart, g) - s0.Nmi);
      maxd = std::max(maxd, d < 0 ? -d : d);
      sumd += static_cast<double>(d);
    }
    int64_t modelIntro = model_.S[model_.IntroEnd].Nmi - model_.S[model_.IntroStart].Nmi;
    int64_t nestIntro = nest_.S[nest_.IntroEnd].Nmi - s0.Nmi;
    std::printf(
        "%s: 6502 model against Nestopia: part change after %lld NES frames (Nestopia %lld, "
        "%+.2f %%); ",
        game_.c_str(), static_cast<long long>(modelIntro), static_cast<long long>(nestIntro),
        100.0 * static_cast<double>(modelIntro - nestIntro) / static_cast<double>(nestIntro));
    if (maxd == 0) {
      std::printf("every game frame of the intro ends in the same NES frame\n");
    } else {
      std::printf("the NES frame of a game frame: mean %+.2f, at most %lld apart\n",
                  sumd / static_cast<double>(G), static_cast<long long>(maxd));
    }
    std::printf("  part 16002: %lld game frames and %d displays (Nestopia %lld and %d)\n",
                static_cast<long long>(model_.S.back().Gframe - G),
                Flips(model_, model_.IntroEnd, model_.S.size()),
                static_cast<long long>(levelGames_), Flips(nest_, nest_.IntroEnd, nest_.S.size()));
    sameRun(
        *con_, need("gframe"), need("in_gf"), need("mon_stop"), model_, G, *vm_,
        static_cast<int64_t>(run_.clock.size()) - 1, [this](int64_t g) { return vmFrame(g); },
        input_, levelFrames_);
    auto join = [](const std::vector<std::string>& v) {
      std::string out;
      for (const std::string& n : v) out += (out.empty() ? "" : ", ") + n;
      return out.empty() ? std::string("none") : out;
    };
    std::printf("  polling loops: upload %s; pacing %s\n", join(prof_->loops(1)).c_str(),
                join(prof_->loops(2)).c_str());
    std::printf(
        "  took %.1f s: converting %.1f, Nestopia %.1f, 6502 model %.1f (beside it), model VM "
        "%.1f\n",
        since(t0_), tConvert_, tNest_, tModel_, tVm_);
  }

  const Options& o_;
  const Assembled& as_;
  std::string game_, dir_;
  Clock::time_point t0_;
  double tConvert_ = 0, tNest_ = 0, tModel_ = 0, tVm_ = 0;

  nesconvert::Config cfg_;
  Bytes rom_;
  std::vector<uint8_t> prg_;
  RamMap map_{};
  int levelFrames_ = 0;
  std::vector<Hold> input_;
  bool anyGame_ = false, anyNes_ = false;

  std::unique_ptr<Console> con_;
  std::unique_ptr<Profiler> prof_;
  std::unique_ptr<Watch> watch_;
  Trace nest_, model_;
  int64_t nesFrames_ = 0;  // NES frames the 6502 model ran
  int64_t introAt_ = -1;   // the first of the intro's
  Counters winA_, winB_;   // --window's counters at its ends
  bool winDone_ = false;
  std::array<Counters, 3> marks_;  // counters at the intro's start and end, and at the run's end
  std::array<size_t, 3> tests_{};  // display tests at the same points

  std::unique_ptr<awbase::Data> data_;
  std::unique_ptr<emu::NoMusic> src_;
  awvm::PartMap parts_;
  std::unique_ptr<awvm::VM> vm_;
  int shown_ = 0;
  VmRun run_;
  int64_t levelGames_ = 0;
  Status vmError_ = Ok();
};

int run(int argc, char** argv) {
  Result<Options> o = parseArgs(argc, argv);
  if (!o.ok()) {
    std::fprintf(stderr, "consolebench: %s\n", o.error().message().c_str());
    return 2;
  }
  if (!PathExists(emu::DefaultCorePath())) {
    std::fprintf(stderr, "consolebench: no emulator core at %s (run tools/emu/setup.sh)\n",
                 emu::DefaultCorePath().c_str());
    return 1;
  }
  Clock::time_point t0 = Clock::now();
  Assembled as = assemble(o->root, o->lines);
  if (!as.error.empty()) {
    std::fprintf(stderr, "consolebench: %s\n", as.error.c_str());
    return 1;
  }
  std::printf("consolebench: runtime assembled from %s/src, game data from %s\n", o->root.c_str(),
              o->data.c_str());
  std::fflush(stdout);
  for (const std::string& g : o->games) {
    GameBench bench(*o, as, g);
    if (Status s = bench.Run(); !s.ok()) {
      std::fprintf(stderr, "consolebench: %s\n", s.error().message().c_str());
      return 1;
    }
    std::fflush(stdout);
  }
  std::printf("consolebench: %.1f s in all\n", since(t0));
  return 0;
}

}  // namespace
}  // namespace polycart::consolebench

int main(int argc, char** argv) { return polycart::consolebench::run(argc, argv); }
