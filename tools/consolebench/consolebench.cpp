// consolebench: how fast the runtime plays the game on the console. Converts
// the demo and the full game with the runtime assembled from src/, runs each
// ROM headless on the Nestopia core through the intro (part 16001) and on
// into part 16002, and plays the same game frames on the model VM, whose
// clock keeps the game's own pace (variable 0xFF). Prints the intro's
// ratio of console time to game time, its timeline, displays per second,
// and, from a cycle-counting 6502 model running the same ROM, where the
// cycles of a display go. Everything is deterministic: the figures are
// exact, the same on every run of the same sources.
//
//   consolebench [--root DIR] [--data DIR] [--games demo,full]
//                [--level-seconds N] [--input FILE] [--routines N] [--shots DIR]
//
// --shots writes the console's picture every 15 s of NES time (Nestopia's
// frame count in the name) into DIR, to look at; keep them out of the
// repository.
// --input names the joypad input of part 16002: lines "FROM-TO KEYS" of NES
// frames counted from the part's start (inclusive), or "game FROM-TO KEYS"
// of the part's game frames (held while the console runs them), and buttons
// joined by "+" (a b select start up down left right); "#" starts a
// comment. --demo3 plays the game data's recording DEMO3.JOY as game-frame
// input (the D-pad, up as B, the action as A). The model VM gets the
// game-frame input as its input variables. Without either the part runs
// with no input.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "awbase/awbase.h"
#include "awvm/profiler.h"
#include "awvm/source.h"
#include "awvm/vm.h"
#include "console.h"
#include "emu.h"
#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "nesruntime/nesruntime.h"
#include "profile.h"
#include "result/file.h"
#include "testrom.h"

#ifndef POLYCART_SOURCE_DIR
#define POLYCART_SOURCE_DIR "."
#endif

namespace polycart::consolebench {
namespace {

constexpr double kNesRate = awvm::kNesRate;
constexpr int kIntroPart = 1, kLevelPart = 2;  // part indices of 16001 and 16002
constexpr int kIntroLimit = 120000;            // NES frames before giving up on the intro
constexpr int kShotFrames = 900;               // --shots: a picture every 15 s

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// ---------------------------------------------------------------- options

struct Hold {
  int from = 0, to = 0;
  uint16_t keys = 0;  // libretro joypad mask
  bool game = false;  // from and to count game frames, else NES frames
};

struct Options {
  std::string root = POLYCART_SOURCE_DIR;
  std::string data;
  std::vector<std::string> games = {"demo", "full"};
  double levelSeconds = 60;
  std::vector<Hold> input;
  bool demo3 = false;
  int routines = 10;
  std::string shots;  // folder for pictures every kShotFrames NES frames
};

Result<uint16_t> parseKeys(const std::string& text) {
  static const std::map<std::string, uint16_t> names = {
      {"a", emu::kA},   {"b", emu::kB},       {"select", emu::kSelect}, {"start", emu::kStart},
      {"up", emu::kUp}, {"down", emu::kDown}, {"left", emu::kLeft},     {"right", emu::kRight}};
  uint16_t keys = 0;
  std::stringstream ss(text);
  std::string name;
  while (std::getline(ss, name, '+')) {
    auto it = names.find(name);
    if (it == names.end()) return Errorf("unknown button %s", name.c_str());
    keys |= it->second;
  }
  return keys;
}

Result<std::vector<Hold>> readInput(const std::string& path) {
  std::ifstream in(path);
  if (!in) return Errorf("cannot read %s", path.c_str());
  std::vector<Hold> out;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    line = line.substr(0, line.find('#'));
    std::stringstream ss(line);
    std::string range, keys;
    if (!(ss >> range)) continue;
    Hold h;
    if (range == "game") {
      h.game = true;
      if (!(ss >> range)) return Errorf("%s:%d: want game FROM-TO KEYS", path.c_str(), n);
    }
    char dash = 0;
    std::stringstream rs(range);
    if (!(ss >> keys) || !(rs >> h.from >> dash >> h.to) || dash != '-' || h.from < 0 ||
        h.to < h.from) {
      return Errorf("%s:%d: want FROM-TO KEYS", path.c_str(), n);
    }
    Result<uint16_t> k = parseKeys(keys);
    if (!k.ok()) return Errorf("%s:%d: %s", path.c_str(), n, k.error().message().c_str());
    h.keys = *k;
    out.push_back(h);
  }
  return out;
}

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
      if (!(o.levelSeconds > 0 && o.levelSeconds < 3600))
        return Errorf("bad --level-seconds %s", v.c_str());
    } else if (a == "--input") {
      Result<std::vector<Hold>> in = readInput(v);
      if (!in.ok()) return in.error();
      o.input = *in;
    } else if (a == "--shots") {
      o.shots = v;
      if (Status s = MakeDirs(v); !s.ok()) return s.error();
    } else if (a == "--routines") {
      o.routines = std::atoi(v.c_str());
    } else {
      return Errorf("unknown option %s", a.c_str());
    }
  }
  if (o.data.empty()) o.data = d != nullptr && *d != 0 ? d : o.root + "/../shared/data";
  return o;
}

// The buttons held in NES frame i and game frame g of the part.
uint16_t inputAt(const std::vector<Hold>& in, int i, int64_t g) {
  uint16_t k = 0;
  for (const Hold& h : in) {
    int64_t at = h.game ? g : i;
    if (at >= h.from && at <= h.to) k |= h.keys;
  }
  return k;
}

// The game's input flags (bit 0 right, 1 left, 2 down, 3 up, 7 action) as
// the runtime makes them from the buttons: B is up too, A the action.
int flagsOf(uint16_t keys) {
  int f = 0;
  if (keys & emu::kRight) f |= 1;
  if (keys & emu::kLeft) f |= 2;
  if (keys & emu::kDown) f |= 4;
  if (keys & (emu::kUp | emu::kB)) f |= 8;
  if (keys & emu::kA) f |= 0x80;
  return f;
}

// DEMO3.JOY's flags frame by frame as game-frame holds: the D-pad, up as B
// (the jump), the action as A.
std::vector<Hold> demoHolds(const Bytes& joy, int frames) {
  awvm::DemoInput in(joy);
  std::vector<Hold> out;
  for (int g = 0; g < frames; ++g) {
    int f = in.Next();
    uint16_t k = 0;
    if (f & 1) k |= emu::kRight;
    if (f & 2) k |= emu::kLeft;
    if (f & 4) k |= emu::kDown;
    if (f & 8) k |= emu::kB;
    if (f & 0x80) k |= emu::kA;
    if (k == 0) continue;
    if (!out.empty() && out.back().to == g - 1 && out.back().keys == k) {
      out.back().to = g;
    } else {
      out.push_back(Hold{g, g, k, true});
    }
  }
  return out;
}

// The libretro mask as the joypad's byte (bit 7 A ... bit 0 Right).
uint8_t padByte(uint16_t keys) {
  uint8_t b = 0;
  if (keys & emu::kA) b |= 0x80;
  if (keys & emu::kB) b |= 0x40;
  if (keys & emu::kSelect) b |= 0x20;
  if (keys & emu::kStart) b |= 0x10;
  if (keys & emu::kUp) b |= 0x08;
  if (keys & emu::kDown) b |= 0x04;
  if (keys & emu::kLeft) b |= 0x02;
  if (keys & emu::kRight) b |= 0x01;
  return b;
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
Assembled assemble(const std::string& root) {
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
  } else if (image = ReadFile(dir + "/runtime.bin");
             !image.ok() || image->size() != 2 * emu::kBank) {
    a.error = "runtime.bin is not 16384 bytes";
  } else {
    a.rt.util.assign(image->begin(), image->begin() + emu::kBank);
    a.rt.fixed.assign(image->begin() + emu::kBank, image->end());
    Result<emu::Runtime> banks = emu::LoadRuntime(root + "/runtime");
    Result<std::vector<Label>> labels = ReadTopLabels(dir + "/runtime.dbg");
    if (!banks.ok()) {
      a.error = banks.error().message();
    } else if (!labels.ok()) {
      a.error = labels.error().message();
    } else {
      a.rt.upload = banks->upload;
      a.labels = *labels;
      for (const Label& l : a.labels) a.addr[l.name] = l.addr;
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  return a;
}

// ---------------------------------------------------------------- runs

// The console's state after one NES frame.
struct Sample {
  int64_t nmi = 0;     // NMIs since start-up (the runtime's frame counter, unwrapped)
  int64_t gframe = 0;  // game frames run (unwrapped)
  int part = 0;        // current part index
  int disp = 0;        // the pattern table shown
  bool boot = false;   // the main loop runs
};

// Samples of a run: the intro until part 16002 starts, then the level.
struct Trace {
  std::vector<Sample> s;
  size_t introStart = 0, introEnd = 0;  // samples: first of part 16001, first of part 16002
  std::string error;
};

// RAM addresses of the runtime's state.
struct RamMap {
  int frames, gframe, curPart, dispTab, bootDone;
};

class Sampler {
 public:
  explicit Sampler(const RamMap& m) : m_(m) {}
  Sample take(const uint8_t* ram) {
    Sample x;
    int f = ram[m_.frames] | (ram[m_.frames + 1] << 8);
    int g = ram[m_.gframe] | (ram[m_.gframe + 1] << 8);
    x.boot = ram[m_.bootDone] != 0;
    if (!x.boot) {  // the counters start at 0 with the main loop
      nmi_ = f;
      gf_ = g;
    } else {
      nmi_ += (f - lastF_) & 0xFFFF;
      gf_ += (g - lastG_) & 0xFFFF;
    }
    lastF_ = f;
    lastG_ = g;
    x.nmi = nmi_;
    x.gframe = gf_;
    x.part = ram[m_.curPart];
    x.disp = ram[m_.dispTab];
    return x;
  }

 private:
  RamMap m_;
  int lastF_ = 0, lastG_ = 0;
  int64_t nmi_ = 0, gf_ = 0;
};

// Drives a machine: frame(buttons) runs one NES frame and returns its RAM.
// Runs the intro with no input until part 16002 starts, then levelFrames
// frames of the level with the given input (game frames of the level count
// from introGamesOf(), the intro's, asked for when the level starts).
// marks(i) is told of the intro's start and end samples (0, 1) before the
// next frame runs.
Trace drive(const RamMap& m, const std::function<const uint8_t*(uint16_t)>& frame, int levelFrames,
            const std::vector<Hold>& input, const std::function<int64_t()>& introGamesOf,
            const std::function<void(int)>& mark) {
  Trace t;
  Sampler sm(m);
  bool started = false;
  for (int i = 0; i < kIntroLimit; ++i) {
    const uint8_t* ram = frame(0);
    if (ram == nullptr) {
      t.error = "the CPU model met an undocumented opcode";
      return t;
    }
    Sample s = sm.take(ram);
    t.s.push_back(s);
    if (!started && s.boot && s.part == kIntroPart) {
      started = true;
      t.introStart = t.s.size() - 1;
      mark(0);
    }
    if (started && s.part == kLevelPart) {
      t.introEnd = t.s.size() - 1;
      mark(1);
      break;
    }
  }
  if (t.introEnd == 0) {
    t.error = "part 16002 did not start within " + std::to_string(kIntroLimit) + " NES frames";
    return t;
  }
  int64_t introGames = introGamesOf();
  for (int i = 0; i < levelFrames; ++i) {
    // Game-frame input: the game frame under way took its buttons when it
    // started; the next NMI's read goes to the one after it.
    const uint8_t* ram =
        frame(inputAt(input, i, std::max<int64_t>(0, t.s.back().gframe - introGames + 1)));
    if (ram == nullptr) {
      t.error = "the CPU model met an undocumented opcode";
      return t;
    }
    t.s.push_back(sm.take(ram));
  }
  return t;
}

// The model VM's data without music. The console's music, where the runtime
// has a music player, runs in NES time, the model's would follow the game's
// clock: the model VM is handed the marks (variable 0xF4) that the console
// stored, at the end of the same game frame.
class NoMusic final : public awvm::Source {
 public:
  explicit NoMusic(awbase::Data& d) : d_(&d) {}
  Result<awbase::ResBytes> Load(int num) override {
    if (num >= 0 && num < static_cast<int>(d_->Entries.size()) && d_->Entries[num].Type == 1) {
      return Errorf("no music");
    }
    return d_->Load(num);
  }
  const std::vector<awbase::Entry>& Entries() const override { return d_->Entries; }
  std::string Dir() const override { return d_->Dir; }

 private:
  awbase::Data* d_;
};

// The model VM's clock and displays after each game frame (index 0: before
// the first).
struct VmRun {
  std::vector<double> clock = {0};
  std::vector<int> displays = {0};
  int64_t partChange = 0;  // game frames of the intro (the last one asks for part 16002)
  std::string error;
};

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

// ---------------------------------------------------------------- figures

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The 10th percentile, nearest rank.
double p10(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t k = static_cast<size_t>(std::ceil(0.1 * static_cast<double>(v.size())));
  return v[k == 0 ? 0 : k - 1];
}

// Pictures shown in each whole second of NES time of samples [a, b).
std::vector<double> perSecond(const Trace& t, size_t a, size_t b) {
  std::vector<double> out;
  if (b <= a + 1) return out;
  int64_t n0 = t.s[a].nmi;
  int windows = static_cast<int>(static_cast<double>(t.s[b - 1].nmi - n0) / kNesRate);
  out.assign(static_cast<size_t>(std::max(windows, 0)), 0);
  for (size_t i = a + 1; i < b; ++i) {
    if (t.s[i].disp == t.s[i - 1].disp) continue;
    int w = static_cast<int>(static_cast<double>(t.s[i].nmi - n0) / kNesRate);
    if (w < windows) out[static_cast<size_t>(w)] += 1;
  }
  return out;
}

int flips(const Trace& t, size_t a, size_t b) {
  int n = 0;
  for (size_t i = a + 1; i < b; ++i) n += t.s[i].disp != t.s[i - 1].disp;
  return n;
}

// The NMI count of the first sample from a on that has run game frame g.
int64_t nmiAt(const Trace& t, size_t a, int64_t g) {
  for (size_t i = a; i < t.s.size(); ++i) {
    if (t.s[i].gframe >= g) return t.s[i].nmi;
  }
  return t.s.back().nmi;
}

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
  std::printf("  busiest routines (cycles per display, share, category):\n");
  for (int i = 0; i < top && i < static_cast<int>(order.size()) && c.routine[order[i]] > 0; ++i) {
    size_t r = order[i];
    std::printf("    %-20s %8.0f  %5.1f %%  %s\n", p.routines()[r].c_str(),
                static_cast<double>(c.routine[r]) / n,
                100.0 * static_cast<double>(c.routine[r]) / static_cast<double>(total),
                CategoryName(p.category(r)));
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
void sameRun(Console& con, int gframe, int monStop, const Trace& model, int64_t G, awvm::VM& vm,
             int64_t vmFrames, const std::function<bool(int64_t)>& vmFrame,
             const std::vector<Hold>& input, int levelFrames) {
  if (monStop < 0) return;
  uint8_t* ram = con.ram();
  auto raw = [&] { return ram[gframe] | (ram[gframe + 1] << 8); };
  int last = raw(), stop = (last + 1) & 0xFFFF;
  ram[monStop] = static_cast<uint8_t>(stop), ram[monStop + 1] = static_cast<uint8_t>(stop >> 8);
  int64_t total = model.s.back().gframe + 1;
  for (int i = 0; i < 3000 && raw() != stop; ++i) {
    int64_t done = model.s.back().gframe + ((raw() - last) & 0xFFFF);
    con.SetButtons(padByte(inputAt(input, levelFrames + i, done - G + 1)));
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

Status benchGame(const Options& o, const Assembled& as, const std::string& game) {
  std::string dir = o.data + (game == "demo" ? "/awdemo" : "/awfull");
  if (!PathExists(dir + "/MEMLIST.BIN") && !PathExists(dir + "/memlist.bin")) {
    std::printf("%s: no game data in %s, skipped\n", game.c_str(), dir.c_str());
    return Ok();
  }
  Clock::time_point t0 = Clock::now();
  Result<std::optional<nesconvert::Config>> preset = nesconvert::PresetConfig(game);
  if (!preset.ok()) return preset.error();
  nesconvert::Config cfg = **preset;
  if (PathExists(dir + "/strings.json")) cfg.StringsPath = dir + "/strings.json";
  char tmpl[] = "/tmp/polycart-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return Errorf("mkdtemp failed");
  std::string out = std::string(tmpl) + "/game.nes";
  nesruntime::RuntimeBanks banks{as.rt.util, as.rt.fixed, as.rt.upload};
  Result<nesconvert::Report> rep = nesconvert::Convert(
      dir, out, cfg, [](const std::string&) {}, banks);
  Result<Bytes> rom = rep.ok() ? ReadFile(out) : Result<Bytes>(rep.error());
  std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
  if (!rom.ok()) return Errorf("convert %s: %s", game.c_str(), rom.error().message().c_str());
  double tConvert = since(t0);

  auto need = [&](const char* name) -> int {
    auto it = as.addr.find(name);
    return it == as.addr.end() ? -1 : it->second;
  };
  for (const char* n : {"frames", "gframe", "cur_part", "disp_tab", "boot_done", "up_busy",
                        "up_done", "present", "load_part"}) {
    if (need(n) < 0) return Errorf("the runtime has no label %s", n);
  }
  RamMap map{need("frames"), need("gframe"), need("cur_part"), need("disp_tab"), need("boot_done")};
  int levelFrames = static_cast<int>(std::lround(o.levelSeconds * kNesRate));

  // The level's input.
  std::vector<Hold> input = o.input;
  if (o.demo3) {
    auto [path, found] = awbase::FindFile(dir, "demo3.joy");
    Result<Bytes> joy = found ? ReadFile(path) : Result<Bytes>(Errorf("no DEMO3.JOY"));
    if (joy.ok()) {
      std::vector<Hold> d = demoHolds(*joy, 100000);
      input.insert(input.end(), d.begin(), d.end());
    } else {
      std::printf("%s: no DEMO3.JOY in %s: part 16002 without the recording\n", game.c_str(),
                  dir.c_str());
    }
  }
  bool anyGame = std::any_of(input.begin(), input.end(), [](const Hold& h) { return h.game; });
  bool anyNes = std::any_of(input.begin(), input.end(), [](const Hold& h) { return !h.game; });

  // The cycle model, on its own thread while Nestopia runs.
  Result<Console> con = Console::Open(*rom);
  if (!con.ok()) return con.error();
  std::vector<uint8_t> prg(rom->begin() + 16, rom->end());
  Profiler prof(prg, as.labels,
                WaitVars{{need("up_busy"), need("up_done")}, {need("frames"), need("frames") + 1}},
                need("present"));
  Watch watch(prof, *con,
              {need("load_part"), need("gframe"), need("disp_test"), need("frames"),
               need("disp_last"), need("interp_frame"), need("mus_marks")});
  // The game frames of the console's intro, from the model's part load, for
  // Nestopia's game-frame input too.
  std::promise<int64_t> introPromise;
  std::shared_future<int64_t> introGames = introPromise.get_future().share();
  bool promised = false;
  std::array<size_t, 3> tests{};  // display tests at the marks
  con->SetObserver(&watch);
  Trace model;
  std::array<Counters, 3> marks;  // intro start, intro end, run end
  double tModel = 0;
  std::thread modelThread([&] {
    Clock::time_point t = Clock::now();
    model = drive(
        map,
        [&](uint16_t keys) -> const uint8_t* {
          con->SetButtons(padByte(keys));
          return con->RunFrame() ? con->ram() : nullptr;
        },
        levelFrames, input,
        [&]() -> int64_t {
          int64_t g = watch.loads.empty() ? 0 : watch.loads.back().first;
          introPromise.set_value(g);
          promised = true;
          return g;
        },
        [&](int k) {
          marks[static_cast<size_t>(k)] = prof.counters();
          tests[static_cast<size_t>(k)] = watch.onTime.size();
        });
    if (!promised) introPromise.set_value(-1);
    marks[2] = prof.counters();
    tests[2] = watch.onTime.size();
    tModel = since(t);
  });

  Clock::time_point tn = Clock::now();
  Trace nest;
  {
    Result<std::unique_ptr<emu::Emulator>> e = emu::Emulator::Open(emu::DefaultCorePath(), *rom);
    if (!e.ok()) {
      modelThread.join();
      return e.error();
    }
    emu::Emulator& em = **e;
    nest = drive(
        map,
        [&](uint16_t keys) -> const uint8_t* {
          em.RunFrame(keys);
          if (!o.shots.empty() && em.frames() % kShotFrames == 0) {
            char name[64];
            std::snprintf(name, sizeof name, "/%s_%06d.png", game.c_str(), em.frames());
            if (Status s = emu::WritePng(o.shots + name, em.picture()); !s.ok()) {
              std::fprintf(stderr, "consolebench: %s\n", s.error().message().c_str());
            }
          }
          return em.ram();
        },
        levelFrames, input, [&]() { return introGames.get(); }, [](int) {});
  }
  double tNest = since(tn);
  modelThread.join();
  if (!nest.error.empty()) return Errorf("%s on Nestopia: %s", game.c_str(), nest.error.c_str());
  if (!model.error.empty())
    return Errorf("%s on the 6502 model: %s", game.c_str(), model.error.c_str());

  // The model VM over the console's game frames: the intro to its part
  // change, then as many frames of the level as the console ran, with the
  // console's music marks and the level's game-frame input.
  Clock::time_point tv = Clock::now();
  Result<std::unique_ptr<awbase::Data>> data = awbase::OpenData(dir);
  if (!data.ok()) return data.error();
  NoMusic src(**data);
  awvm::PartMap parts;
  for (const auto& [n, r] : cfg.Parts) parts[n] = awbase::PartRes{n, r[0], r[1], r[2], r[3]};
  int shown = 0;
  awvm::VM vm = awvm::New(
      src, parts, cfg.InitialVars, nullptr,
      [&](const awvm::VM&, std::span<const uint8_t>, int) { ++shown; }, nullptr);
  if (Status s = vm.LoadPart(16001); !s.ok()) return s.error();
  VmRun run;
  Status vmError = Ok();
  auto vmFrame = [&](int64_t g) {  // game frame g (from 1)
    if (anyGame && run.partChange > 0 && g > run.partChange) {
      awvm::walkerInput(vm, flagsOf(inputAt(input, -1, g - run.partChange - 1)));
    }
    Result<bool> r = vm.Frame();
    if (!r.ok()) vmError = Errorf("model VM: %s", r.error().message().c_str());
    if (auto it = watch.markAt.find(g); it != watch.markAt.end()) vm.Vars[0xF4] = it->second;
    return r.ok() && *r;
  };
  int64_t g = 1;
  for (; run.partChange == 0; ++g) {
    bool ok = vmFrame(g);
    if (!vmError.ok()) return vmError;
    run.clock.push_back(vm.Clock);
    run.displays.push_back(shown);
    if (vm.ReqPart == 16002) run.partChange = g;
    if (!ok || g > 1000000) return Errorf("model VM: the intro does not reach part 16002");
  }
  int64_t levelGames = nest.s.back().gframe - run.partChange;
  for (; g <= run.partChange + levelGames; ++g) {
    bool ok = vmFrame(g);
    if (!vmError.ok()) return vmError;
    run.clock.push_back(vm.Clock);
    run.displays.push_back(shown);
    if (!ok) break;
  }
  double tVm = since(tv);

  // ------------------------------------------------------------ the intro
  const int64_t G = run.partChange;
  const double T = run.clock[static_cast<size_t>(G)];
  const Sample& s0 = nest.s[nest.introStart];
  const Sample& s1 = nest.s[nest.introEnd];
  double nesIntro = static_cast<double>(s1.nmi - s0.nmi) / kNesRate;
  std::printf("%s: intro (part 16001), %lld game frames, %d displays\n", game.c_str(),
              static_cast<long long>(G), run.displays[static_cast<size_t>(G)]);
  std::printf("  ratio %.3f: console %.2f s to the part change, game clock %.2f s\n", nesIntro / T,
              nesIntro, T);
  int64_t consoleG = watch.loads.size() >= 2 ? watch.loads[1].first : -1;
  if (consoleG != G) {
    std::printf(
        "  (the console asked for part 16002 after %lld game frames, the model VM after %lld: the "
        "runs differ)\n",
        static_cast<long long>(consoleG), static_cast<long long>(G));
  }
  if (!watch.markAt.empty()) {
    std::printf("  (the model VM took the console's %zu music marks)\n", watch.markAt.size());
  }
  std::printf("  timeline   game s  console s  behind\n");
  double worst = 0;
  for (int p = 1; p <= 10; ++p) {
    double target = T * p / 10;
    size_t g = 1;
    while (g < static_cast<size_t>(G) && run.clock[g] < target) ++g;
    double game_s = run.clock[g];
    double nes_s =
        static_cast<double>(
            (p == 10 ? s1.nmi : nmiAt(nest, nest.introStart, static_cast<int64_t>(g))) - s0.nmi) /
        kNesRate;
    double behind = 100.0 * (nes_s / game_s - 1);
    worst = std::max(worst, behind);
    std::printf("    %3d %%  %7.2f  %9.2f  %6.1f %%\n", 10 * p, game_s, nes_s, behind);
  }
  std::printf("  most behind %.1f %%\n", worst);
  std::vector<double> ps = perSecond(nest, nest.introStart, nest.introEnd + 1);
  std::printf("  displays/s median %.1f, 10th percentile %.1f (%zu seconds; the game %.2f)\n",
              median(ps), p10(ps), ps.size(), run.displays[static_cast<size_t>(G)] / T);
  auto onTime = [&](size_t k) {
    if (need("disp_last") < 0) return;
    size_t a = tests[k], b = tests[k + 1];
    long n = std::count(watch.onTime.begin() + static_cast<std::ptrdiff_t>(a),
                        watch.onTime.begin() + static_cast<std::ptrdiff_t>(b), true);
    std::printf("  displays within the game's frame length: %ld of %zu (%.1f %%; 6502 model)\n", n,
                b - a, b > a ? 100.0 * static_cast<double>(n) / static_cast<double>(b - a) : 0.0);
  };
  onTime(0);
  printCycles(marks[1] - marks[0], prof, o.routines);

  // ------------------------------------------------------------ the level
  size_t end = nest.s.size();
  double levelT = run.clock.back() - T;
  int levelShown = run.displays.back() - run.displays[static_cast<size_t>(G)];
  std::printf("%s: part 16002 (%s), %.0f s of console time, %lld game frames\n", game.c_str(),
              input.empty() ? "no input"
              : o.demo3     ? "DEMO3.JOY"
                            : "the given input",
              o.levelSeconds, static_cast<long long>(levelGames));
  if (anyNes) std::printf("  (the model VM does not see input given by NES frames)\n");
  std::vector<double> pl = perSecond(nest, nest.introEnd, end);
  std::printf(
      "  displays/s median %.1f, 10th percentile %.1f (%zu seconds; the game %.2f over the same "
      "game frames)\n",
      median(pl), p10(pl), pl.size(), levelT > 0 ? levelShown / levelT : 0.0);
  onTime(1);
  printCycles(marks[2] - marks[1], prof, o.routines);

  // ------------------------------------------------------------ agreement
  int64_t maxd = 0;
  double sumd = 0;
  for (int64_t g = 1; g <= G; ++g) {
    int64_t d = (nmiAt(model, model.introStart, g) - model.s[model.introStart].nmi) -
                (nmiAt(nest, nest.introStart, g) - s0.nmi);
    maxd = std::max(maxd, d < 0 ? -d : d);
    sumd += static_cast<double>(d);
  }
  int64_t modelIntro = model.s[model.introEnd].nmi - model.s[model.introStart].nmi;
  int64_t nestIntro = s1.nmi - s0.nmi;
  std::printf(
      "%s: 6502 model against Nestopia: part change after %lld NES frames (Nestopia %lld, %+.2f "
      "%%); ",
      game.c_str(), static_cast<long long>(modelIntro), static_cast<long long>(nestIntro),
      100.0 * static_cast<double>(modelIntro - nestIntro) / static_cast<double>(nestIntro));
  if (maxd == 0) {
    std::printf("every game frame of the intro ends in the same NES frame\n");
  } else {
    std::printf("the NES frame of a game frame: mean %+.2f, at most %lld apart\n",
                sumd / static_cast<double>(G), static_cast<long long>(maxd));
  }
  int64_t mLevel = model.s.back().gframe - run.partChange;
  std::printf("  part 16002: %lld game frames and %d displays (Nestopia %lld and %d)\n",
              static_cast<long long>(mLevel), flips(model, model.introEnd, model.s.size()),
              static_cast<long long>(levelGames), flips(nest, nest.introEnd, end));
  sameRun(*con, need("gframe"), need("mon_stop"), model, run.partChange, vm,
          static_cast<int64_t>(run.clock.size()) - 1, vmFrame, input, levelFrames);
  auto join = [](const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& n : v) out += (out.empty() ? "" : ", ") + n;
    return out.empty() ? std::string("none") : out;
  };
  std::printf("  polling loops: upload %s; pacing %s\n", join(prof.loops(1)).c_str(),
              join(prof.loops(2)).c_str());
  std::printf(
      "  took %.1f s: converting %.1f, Nestopia %.1f, 6502 model %.1f (beside it), model VM %.1f\n",
      since(t0), tConvert, tNest, tModel, tVm);
  return Ok();
}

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
  Assembled as = assemble(o->root);
  if (!as.error.empty()) {
    std::fprintf(stderr, "consolebench: %s\n", as.error.c_str());
    return 1;
  }
  std::printf("consolebench: runtime assembled from %s/src, game data from %s\n", o->root.c_str(),
              o->data.c_str());
  std::fflush(stdout);
  for (const std::string& g : o->games) {
    if (Status s = benchGame(*o, as, g); !s.ok()) {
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
