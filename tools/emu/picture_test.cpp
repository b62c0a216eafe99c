// The console's picture against the exact model of it (nespicture): the
// real game converted with the runtime assembled from src/, played on the
// emulator and on the model VM side by side, game frame by game frame. At
// every display the console's presented page (cartridge RAM pixels and tile
// palettes), the shown pattern table, the ExRAM attributes and the palette
// must equal the model's byte for byte. A second check holds the model to
// the game: every pixel must carry the pixel value its game colour has in
// the colour record of the palette the model VM says it was drawn under.
//
// The suite runs the first game frames of each run; with
// POLYCART_PICTURE_FULL=1 (set by .ci/run) each run goes on to its end.
#include "nespicture/picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "awbase/awbase.h"
#include "awvm/profiler.h"
#include "awvm/tracehook.h"
#include "awvm/vm.h"
#include "buildruntime/contract.h"
#include "emu.h"
#include "emutest.h"
#include "nesconvert/config.h"
#include "nesconvert/convert.h"
#include "nesconvert/directory.h"
#include "nesconvert/rom.h"
#include "nespicture/fidelity.h"
#include "nesruntime/nesruntime.h"
#include "result/file.h"
#include "state.h"
#include "testrom.h"
#include "testrun.h"

namespace polycart::emu {
namespace {

using nespicture::FramePage;
using nespicture::Shown;

bool fullRuns() {
  const char* v = std::getenv("POLYCART_PICTURE_FULL");
  return v != nullptr && *v != 0 && *v != '0';
}

// The joypad before game frame i (from 0), as the game's input flags of the
// model VM's walkers, or -1 for none. The console gets them as buttons, the
// model VM through the walkers' variable rule, as the runtime writes it.
using Input = std::function<int(int i, const awvm::VM& vm)>;

// One run: a game, the part the ROM starts with, game frames to follow.
struct RunPlan {
  const char* game;                     // folder under the data directory
  const char* preset;                   // built-in configuration
  int part;                             // part number the console starts with
  int shortFrames;                      // game frames in the suite
  int fullFrames;                       // with POLYCART_PICTURE_FULL
  std::vector<awbase::IVar> vars = {};  // variables set before the part starts
  Input input = nullptr;
};

// Where console and model first differ on one display, in words; empty when
// they agree.
struct Diff {
  int bad = 0;  // tiles that differ
  std::string first;
};

void noteTile(Diff& d, int t, const std::string& what) {
  if (d.bad++ == 0)
    d.first = "tile (" + std::to_string(t % 20) + ", " + std::to_string(t / 20) + "): " + what;
}

std::string hex(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

// The page's tile t as 16 bytes of pattern data (plane 0 lines, plane 1).
std::array<uint8_t, 16> tileBytes(const uint8_t* page, int t) {
  std::array<uint8_t, 16> b{};
  int r = t / 20, c = t % 20;
  for (int m = 0; m < 16; m++) b[size_t(m)] = page[40 * (8 * r + m % 8) + c + (m >= 8 ? 20 : 0)];
  return b;
}

class PictureTest : public EmuTest {
 protected:
  // Runs NES frames until the interpreter has run n game frames (the debug
  // stop holds it there), then until the presented frame is on screen.
  // Runs the console to the end of game frame n with the buttons held
  // through it: one NES frame first while the interpreter is still held, so
  // that the NMI has read them when the frame takes its input.
  bool runTo(int n, uint16_t buttons = 0) {
    emu_->RunFrame(buttons);
    stopAt(n);
    for (int i = 0; i < 6000; ++i) {
      if (peek16("gframe") == (n & 0xFFFF)) break;
      emu_->RunFrame(buttons);
    }
    if (peek16("gframe") != (n & 0xFFFF)) return false;
    for (int i = 0; i < 30; ++i) {
      emu_->RunFrame(0);
      if (peek("up_busy") == 0) return true;
    }
    return false;
  }

  // Converts the game, starts the console at the run's part and follows it
  // with the model VM and the picture model. Prints the figures; fails on
  // every divergence.
  void follow(const RunPlan& plan) {
    std::string dir = DataDir() + "/" + plan.game;
    if (!HaveData(plan.game)) GTEST_SKIP() << "no game data under " << dir;
    Result<std::optional<nesconvert::Config>> preset = nesconvert::PresetConfig(plan.preset);
    ASSERT_TRUE(preset.ok() && preset->has_value());
    nesconvert::Config cfg = **preset;
    cfg.StringsPath = dir + "/strings.json";
    Result<Bytes> rom = ConvertedRom(build().rt, dir, cfg);
    ASSERT_TRUE(rom.ok()) << rom.error().message();
    (*rom)[nesconvert::kHeaderSize + nesconvert::kDirBank * nesconvert::kBankSize +
           nesconvert::dir::kFirstPart] = uint8_t(plan.part - awbase::kPartBase);

    Result<std::unique_ptr<awbase::Data>> data = awbase::OpenData(dir);
    ASSERT_TRUE(data.ok()) << data.error().message();
    awvm::PartMap parts;
    for (const auto& [n, r] : nesconvert::PartTable(cfg)) parts[n] = r;
    Result<std::map<int, std::string>> strings = nesconvert::LoadStrings(cfg);
    ASSERT_TRUE(strings.ok()) << strings.error().message();
    NoMusic src(**data);
    awvm::VM vm = awvm::New(src, parts, cfg.InitialVars, nullptr, nullptr, &*strings);
    Result<std::unique_ptr<nespicture::Picture>> pic = nespicture::Picture::New(*rom);
    ASSERT_TRUE(pic.ok()) << pic.error().message();
    std::vector<Shown> shown;
    (*pic)->OnShown = [&](const Shown& s) { shown.push_back(s); };
    // The game's side: the model VM's shown page and tags at each display.
    struct GameFrame {
      std::vector<uint8_t> page, tags;
      int part, pal;
    };
    std::vector<GameFrame> game;
    vm.OnFrame = [&](const awvm::VM& v, std::span<const uint8_t> page, int pal) {
      game.push_back(
          {std::vector<uint8_t>(page.begin(), page.end()), v.Tags[size_t(v.Front)], v.Part, pal});
    };
    // The game palettes, for the colour error of the console's pictures.
    std::map<int, awbase::Palettes> palettes;
    for (const auto& [n, r] : parts) {
      auto b = (*data)->Load(r.Pal);
      if (b.ok() && *b) palettes[n] = awbase::ReadPalettes(**b);
    }
    nespicture::Fidelity fidelity;
    // The VM's drawing, printed when asked (POLYCART_PICTURE_TRACE=1) with a
    // pixel of page 0, for chasing a divergence.
    const bool traced = std::getenv("POLYCART_PICTURE_TRACE") != nullptr;
    nespicture::Picture* model = pic->get();
    awvm::TraceHook trace(model, [&]() -> std::optional<std::string> {
      if (!traced) return std::nullopt;
      return "   [page 0 at 60,80: " +
             std::to_string(nespicture::PixelValue(model->Page(0), 60, 80)) + "]";
    });
    vm.Draw = &trace;
    for (const awbase::IVar& v : plan.vars) vm.Vars[size_t(v.K)] = int16_t(v.V);
    ASSERT_TRUE(vm.LoadPart(plan.part).ok());

    ASSERT_NO_FATAL_FAILURE(start(*rom));
    ASSERT_LE(peek16("gframe"), 1) << "the interpreter ran ahead before the test could hold it";
    int first = peek16("gframe") + 1;  // the first frame the test can feed
    if (!plan.vars.empty()) {
      ASSERT_EQ(first, 1) << "the part's first frame ran before its variables could be set";
      for (const awbase::IVar& v : plan.vars) setVar(v.K, int16_t(v.V));
    }

    int frames = fullRuns() ? plan.fullFrames : plan.shortFrames;
    uint8_t marks = peek("mus_marks");
    int compared = 0, exact = 0, gameBad = 0, reported = 0;
    long gamePixels = 0;
    for (int f = 1; f <= frames; ++f) {
      shown.clear();
      game.clear();
      // The runtime writes the input variables before every game frame,
      // with nothing pressed too.
      int flags = plan.input && f >= first ? plan.input(f - 1, vm) : 0;
      if (flags < 0) flags = 0;
      awvm::walkerInput(vm, flags);
      Result<bool> r = vm.Frame();
      ASSERT_TRUE(r.ok()) << r.error().message();
      if (!*r) break;
      ASSERT_TRUE(runTo(f, ButtonsOf(flags))) << "game frame " << f << " not reached";
      // The console's music runs in real time and stores its marks in
      // variable 0xF4 at the end of a game frame; the model VM gets them
      // from there before its next frame.
      if (uint8_t m = peek("mus_marks"); m != marks) {
        vm.Vars[0xF4] = int16_t(emu_->ram()[buildruntime::contract::kVarLo + 0xF4] |
                                emu_->ram()[buildruntime::contract::kVarHi + 0xF4] << 8);
        marks = m;
      }
      if (shown.empty()) continue;
      const Shown& s = shown.back();
      Result<Bytes> st = emu_->SaveState();
      ASSERT_TRUE(st.ok());
      Bytes prg = *ReadBlock(*st, kPrgRam), chr = *ReadBlock(*st, kChrRam),
            ex = *ReadBlock(*st, kExRam);
      Bytes pal = *ReadBlock(*st, kPalette);
      int page = peek("last_page"), table = peek("disp_tab");
      const uint8_t* got = prg.data() + 8192 * page;
      Diff d;
      if (page != s.page)
        noteTile(d, 0,
                 "console shows page " + std::to_string(page) + ", model page " +
                     std::to_string(s.page));
      for (int t = 0; t < 240; ++t) {
        std::array<uint8_t, 16> want = tileBytes(s.frame.data(), t), have = tileBytes(got, t);
        const uint8_t* shownTile = chr.data() + 0x1000 * table + 16 * t;
        int wsub = s.frame[size_t(0xF00 + t)] >> 6, hsub = got[0xF00 + t] >> 6;
        int xsub = ex[size_t(32 * (8 + t / 20) + 6 + t % 20)] >> 6;
        if (want != have) {
          int m = 0;
          while (want[size_t(m)] == have[size_t(m)]) m++;
          noteTile(d, t,
                   std::string("pixels: cartridge RAM plane ") + (m >= 8 ? "1" : "0") + " line " +
                       std::to_string(m % 8) + " " + hex(have[size_t(m)]) + ", model " +
                       hex(want[size_t(m)]));
        } else if (wsub != hsub) {
          noteTile(d, t,
                   "sub-palette: cartridge RAM " + std::to_string(hsub) + ", model " +
                       std::to_string(wsub));
        } else if (!std::equal(have.begin(), have.end(), shownTile)) {
          noteTile(d, t,
                   "pattern table " + std::to_string(table) + " differs from the presented page");
        } else if (xsub != wsub) {
          noteTile(d, t,
                   "ExRAM sub-palette " + std::to_string(xsub) + ", model " + std::to_string(wsub));
        }
      }
      if (s.paletteSet) {
        for (int i = 1; i < 16; ++i) {
          if ((i & 3) != 0 && (pal[size_t(i)] & 0x3F) != s.palette[size_t(i)]) {
            noteTile(d, 0,
                     "palette entry " + std::to_string(i) + ": console " + hex(pal[size_t(i)]) +
                         ", model " + hex(s.palette[size_t(i)]));
            break;
          }
        }
      }
      ++compared;
      if (d.bad == 0) {
        ++exact;
      } else if (reported++ < 10) {
        ADD_FAILURE() << plan.game << " part " << plan.part << ": display " << s.display
                      << " (game frame " << f << ", page " << s.page << "): " << d.bad
                      << " tiles differ; first " << d.first;
      }
      // The game's side: pixel values by the colour record of each pixel's
      // palette tag.
      if (!game.empty()) {
        const std::vector<uint8_t>& gp = game.back().page;
        const std::vector<uint8_t>& tags = game.back().tags;
        // The console's picture (its presented page through the palette in
        // the PPU) against the game's.
        auto pit = palettes.find(game.back().part);
        if (s.paletteSet && pit != palettes.end()) {
          Shown console = s;
          std::copy(got, got + 4096, console.frame.begin());
          for (int i = 0; i < 16; ++i) console.palette[size_t(i)] = pal[size_t(i)] & 0x3F;
          fidelity.Add(console, gp, pit->second[size_t(game.back().pal & 31)]);
        }
        int off = 0;
        for (int y = 0; y < 96; ++y) {
          for (int x = 0; x < 160; ++x) {
            int tag = tags[size_t(160 * y + x)];
            if (tag > 31 || s.origin[size_t(160 * y + x)] == nespicture::kBitmap) continue;
            off += (*pic)->GameValue(gp[size_t(160 * y + x)], tag, x, y) !=
                   nespicture::PixelValue(s.frame, x, y);
          }
        }
        gamePixels += off;
        if (off > 160) {
          if (gameBad++ < 10) {
            std::printf("  display %d (game frame %d): %d pixels off the game's colours\n",
                        s.display, f, off);
          }
        }
      }
    }
    std::printf(
        "%s part %d, %d game frames: %d displays compared, %d exact; %d displays with over 160 "
        "pixels off the "
        "game's colours (%ld pixels in all)\n",
        plan.game, plan.part, frames, compared, exact, gameBad, gamePixels);
    std::printf("  colour error (OKLab) of %d displays: mean %.4f, median %.4f; floor %.4f, %.4f\n",
                fidelity.Displays(), fidelity.Mean(), fidelity.Median(), fidelity.FloorMean(),
                fidelity.FloorMedian());
    EXPECT_GT(compared, 0);
    EXPECT_EQ(exact, compared);
    EXPECT_EQ(gameBad, 0)
        << "displays whose pixels stray from the game's colours beyond polygon edges";
  }
};

TEST_F(PictureTest, DemoIntro) { follow({"awdemo", "demo", 16001, 200, 3300}); }
TEST_F(PictureTest, DemoFirstLevel) { follow({"awdemo", "demo", 16002, 100, 1500}); }
TEST_F(PictureTest, FullIntro) { follow({"awfull", "full", 16001, 150, 2900}); }
TEST_F(PictureTest, FullCredits) { follow({"awfull", "full", 16007, 100, 3000}); }
// The demo's first level under the recorded demo input (written into the
// game's variables as the model VM's demo playback does), the hero walking.
TEST_F(PictureTest, DemoFirstLevelRecordedInput) {
  std::string path = DataDir() + "/awdemo/DEMO3.JOY";
  Result<Bytes> joy = ReadFile(path);
  if (!joy.ok()) GTEST_SKIP() << "no " << path;
  auto demo = std::make_shared<awvm::DemoInput>(*joy);
  follow({"awdemo", "demo", 16002, 150, 1500, {}, [demo](int, const awvm::VM&) {
            return demo->Next();
          }});
}

// The walkers' rooms of the full game: checkpoints started through
// variable 0x00 and walked with the walkers' scripted input.
TEST_F(PictureTest, FullWalkers) {
  follow({"awfull", "full", 16003, 60, 110, {{0x00, 20}}, nullptr});
  follow({"awfull", "full", 16004, 60, 240, {{0x00, 41}}, awvm::forward16004Input});
  follow({"awfull", "full", 16004, 60, 150, {{0x00, 39}}, awvm::back16004Input});
  follow({"awfull", "full", 16006, 60, 220, {}, [](int i, const awvm::VM& vm) {
            return i < 4 ? 0 : awvm::run16006Input(i - 4, vm);
          }});
  follow({"awfull", "full", 16005, 60, 300, {}, [](int i, const awvm::VM&) {
            return i < 156 ? 0 : (i / 8) % 2 ? 1 : 128;
          }});
}

TEST_F(PictureTest, FullCodeScreens) { follow({"awfull", "full", 16008, 60, 300}); }

}  // namespace
}  // namespace polycart::emu
