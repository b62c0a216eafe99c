// Drives the libretro core: loading it, answering its environment
// questions, handing it the joypad and collecting its pictures.
#include "emu.h"

#include <dlfcn.h>
#include <libretro.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "result/file.h"

#ifndef POLYCART_EMU_CORE
// Used when the build does not define the core's path; DefaultCorePath falls back on it when the
// environment names none.
#define POLYCART_EMU_CORE ""
#endif

namespace polycart::emu {
namespace {

// The entry points of the core that the harness calls.
struct Core {
  // The signatures must match the libretro API exactly, because sym casts whatever address it
  // finds to the member's type without a check.
  void (*init)();
  void (*set_environment)(retro_environment_t);
  void (*set_video_refresh)(retro_video_refresh_t);
  void (*set_audio_sample)(retro_audio_sample_t);
  void (*set_audio_sample_batch)(retro_audio_sample_batch_t);
  void (*set_input_poll)(retro_input_poll_t);
  void (*set_input_state)(retro_input_state_t);
  void (*set_controller_port_device)(unsigned, unsigned);
  bool (*load_game)(const retro_game_info*);
  void (*unload_game)();
  void (*run)();
  size_t (*serialize_size)();
  bool (*serialize)(void*, size_t);
  bool (*unserialize)(const void*, size_t);
  void* (*get_memory_data)(unsigned);
  size_t (*get_memory_size)(unsigned);
};

// Global because libretro callbacks carry no context pointer.
Core* g_core = nullptr;
// The path g_core was loaded from, set together with it, so that loadCore can turn down a second,
// different core.
std::string g_core_path;
// True from a successful load_game until the Emulator is destroyed.
bool g_open = false;
uint16_t g_buttons = 0;
// This and g_audio point into the open Emulator's members. While they are null the callbacks drop
// what the core delivers.
std::vector<uint32_t>* g_picture = nullptr;
Audio* g_audio = nullptr;
std::string g_dir;  // system and save directory handed to the core

// Core options: the full 256 × 240 picture and a fixed palette, so that
// pictures do not change with the core's defaults.
const char* variable(const char* key) {
  // A key that is not listed gives null, which environment reports as unanswered.
  if (std::strcmp(key, "nestopia_overscan_v") == 0) return "disabled";
  if (std::strcmp(key, "nestopia_overscan_h") == 0) return "disabled";
  if (std::strcmp(key, "nestopia_palette") == 0) return "canonical";
  if (std::strcmp(key, "nestopia_blargg_ntsc_filter") == 0) return "disabled";
  if (std::strcmp(key, "nestopia_nospritelimit") == 0) return "disabled";
  if (std::strcmp(key, "nestopia_favored_system") == 0) return "ntsc";
  if (std::strcmp(key, "nestopia_audio_type") == 0) return "stereo";
  return nullptr;
}

void logPrintf(enum retro_log_level level, const char* fmt, ...) {
  // The variable's mere presence silences the log, even when it is set to an empty value.
  if (level < RETRO_LOG_WARN || std::getenv("POLYCART_EMU_QUIET") != nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  std::fputs("nestopia: ", stderr);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}

// The type behind data depends on cmd, so each case casts it for itself. The result tells the core
// whether the request was met.
bool environment(unsigned cmd, void* data) {
  switch (cmd) {
    // Version 0 makes the core announce its options through SET_VARIABLES and read them by
    // GET_VARIABLE, the one way handled here.
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
      *static_cast<unsigned*>(data) = 0;
      return true;
    // Acknowledged without reading data: the option values are fixed in variable and the picture
    // size is bounded in videoRefresh.
    case RETRO_ENVIRONMENT_SET_VARIABLES:
    case RETRO_ENVIRONMENT_SET_GEOMETRY:
    case RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO:
    case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
    case RETRO_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS:
      return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
      auto* var = static_cast<retro_variable*>(data);
      var->value = var->key != nullptr ? variable(var->key) : nullptr;
      return var->value != nullptr;
    }
    // The options cannot change during a run, so the core never needs to read them again.
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
      *static_cast<bool*>(data) = false;
      return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
      static_cast<retro_log_callback*>(data)->log = logPrintf;
      return true;
    // Saying yes lets the core fetch all buttons at once with RETRO_DEVICE_ID_JOYPAD_MASK, which
    // inputState answers.
    case RETRO_ENVIRONMENT_GET_INPUT_BITMASKS:
      return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
      // Any other format is refused because videoRefresh reads each pixel as 32 bits.
      return *static_cast<const retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
    // The core receives a pointer into g_dir, so that string must not change once the callback is
    // installed.
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
      *static_cast<const char**>(data) = g_dir.c_str();
      return true;
    default:
      return false;
  }
}

void videoRefresh(const void* data, unsigned width, unsigned height, size_t pitch) {
  if (data == nullptr || g_picture == nullptr) return;  // frame duplication
  // Clearing first leaves black at the right and bottom when the core's picture is smaller than
  // 256 × 240; the loop bounds crop a larger one.
  g_picture->assign(static_cast<size_t>(kWidth) * kHeight, 0);
  for (unsigned y = 0; y < height && y < static_cast<unsigned>(kHeight); ++y) {
    // pitch is in bytes and may exceed width * 4, so the row is found by byte address before the
    // cast.
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(data) + y * pitch);
    // The top byte of an XRGB pixel is undefined; masking it off keeps it out of Checksum.
    for (unsigned x = 0; x < width && x < static_cast<unsigned>(kWidth); ++x) {
      (*g_picture)[y * kWidth + x] = row[x] & 0xFFFFFF;
    }
  }
}

void audioSample(int16_t left, int16_t right) {
  if (g_audio == nullptr) return;
  g_audio->push_back(left);
  g_audio->push_back(right);
}
// frames counts stereo pairs, so 800 frames append 1600 values. All are reported as consumed even
// when they are dropped, so the core does not offer them again.
size_t audioBatch(const int16_t* data, size_t frames) {
  if (g_audio != nullptr && data != nullptr)
    g_audio->insert(g_audio->end(), data, data + 2 * frames);
  return frames;
}
// Nothing to fetch: RunFrame stores the buttons before the core runs.
void inputPoll() {}

int16_t inputState(unsigned port, unsigned device, unsigned, unsigned id) {
  if (port != 0 || device != RETRO_DEVICE_JOYPAD) return 0;
  // The mask has the same bit order as the ids, so it goes out unchanged.
  if (id == RETRO_DEVICE_ID_JOYPAD_MASK) return static_cast<int16_t>(g_buttons);
  // A single button: id 8 (A) with the mask 0x100 gives 1. The bound keeps the shift within the 16
  // bits of the mask.
  return id < 16 ? (g_buttons >> id) & 1 : 0;
}

// Looks up one entry point; out is written only when the name exists.
template <typename F>
Status sym(void* lib, const char* name, F* out) {
  void* p = dlsym(lib, name);
  if (p == nullptr) return Errorf("core lacks %s", name);
  *out = reinterpret_cast<F>(p);
  return Ok();
}

// Loads the library once; later calls must name the same path.
Status loadCore(const std::string& path) {
  if (g_core != nullptr) {
    if (path != g_core_path)
      return Errorf("a different core is already loaded: %s", g_core_path.c_str());
    return Ok();
  }
  // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a run, and RTLD_LOCAL
  // keeps the core's symbols out of later lookups.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return Errorf("load core %s: %s", path.c_str(), dlerror());
  // Held locally until every step has succeeded: a missing entry point frees the table and leaves
  // g_core null.
  auto core = std::make_unique<Core>();
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_init", &core->init));
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_set_environment", &core->set_environment));
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_set_video_refresh", &core->set_video_refresh));
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_set_audio_sample", &core->set_audio_sample));
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_set_audio_sample_batch", &core->set_audio_sample_batch));
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_set_input_poll", &core->set_input_poll));
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_set_input_state", &core->set_input_state));
  POLYCART_RETURN_IF_ERROR(
      sym(lib, "retro_set_controller_port_device", &core->set_controller_port_device));
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_load_game", &core->load_game));
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_unload_game", &core->unload_game));
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_run", &core->run));
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_serialize_size", &core->serialize_size));
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_serialize", &core->serialize));
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_unserialize", &core->unserialize));
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_get_memory_data", &core->get_memory_data));
  POLYCART_RETURN_IF_ERROR(sym(lib, "retro_get_memory_size", &core->get_memory_size));
  // The core keeps its save files here; a private temporary folder keeps it
  // away from the source tree.
  char tmpl[] = "/tmp/polycart-emu-XXXXXX";
  // mkdtemp replaces the X's in tmpl with the name it created, hence the writable array.
  if (mkdtemp(tmpl) == nullptr) return Errorf("make core directory: %s", std::strerror(errno));
  g_dir = tmpl;
  // libretro wants the environment callback before retro_init. g_dir is already set, since the
  // core may ask for its directories from here on.
  core->set_environment(environment);
  core->init();
  core->set_video_refresh(videoRefresh);
  core->set_audio_sample(audioSample);
  core->set_audio_sample_batch(audioBatch);
  core->set_input_poll(inputPoll);
  core->set_input_state(inputState);
  // The table is given up to the global for the rest of the process; closing an Emulator does not
  // free it.
  g_core = core.release();
  g_core_path = path;
  return Ok();
}

}  // namespace

std::string DefaultCorePath() {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("POLYCART_NESTOPIA"); env != nullptr && *env != 0) return env;
  return POLYCART_EMU_CORE;
}

Result<std::unique_ptr<Emulator>> Emulator::Open(const std::string& core_path, const Bytes& rom) {
  if (g_open) return Errorf("another emulator is open");
  if (!PathExists(core_path))
    return Errorf("no emulator core at %s (run tools/emu/setup.sh)", core_path.c_str());
  POLYCART_RETURN_IF_ERROR(loadCore(core_path));
  std::unique_ptr<Emulator> emu(new Emulator());
  emu->picture_.assign(static_cast<size_t>(kWidth) * kHeight, 0);
  // Set before load_game so that callbacks made during loading have a target. The Emulator lives
  // on the heap, so the addresses hold when the unique_ptr moves.
  g_picture = &emu->picture_;
  g_audio = &emu->audio_;
  // Buttons left from an earlier Emulator must not reach this one.
  g_buttons = 0;
  retro_game_info info{};
  // Only a name for the core; the ROM itself is passed in memory.
  info.path = "polycart.nes";
  info.data = rom.data();
  info.size = rom.size();
  if (!g_core->load_game(&info)) {
    g_picture = nullptr;
    g_audio = nullptr;
    return Errorf("the core did not accept the ROM");
  }
  g_core->set_controller_port_device(0, RETRO_DEVICE_JOYPAD);
  g_open = true;
  return emu;
}

Emulator::~Emulator() {
  // Unloading comes first, while the callback targets still exist; the members are destroyed after
  // this body.
  g_core->unload_game();
  g_picture = nullptr;
  g_audio = nullptr;
  g_open = false;
}

void Emulator::RunFrame(uint16_t buttons) {
  // Must precede run, which asks for the buttons through inputState and fills picture_ and audio_
  // through the other callbacks before it returns.
  g_buttons = buttons;
  g_core->run();
  ++frames_;
}

uint8_t* Emulator::ram() {
  return static_cast<uint8_t*>(g_core->get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
}

Result<Bytes> Emulator::SaveState() {
  // The size is asked for at each save rather than remembered.
  Bytes state(g_core->serialize_size());
  if (!g_core->serialize(state.data(), state.size()))
    return Errorf("the core could not save its state");
  return state;
}

Status Emulator::LoadState(const Bytes& state) {
  // Only the machine goes back: frames_, picture_ and audio_ keep their values until the next
  // frame runs.
  if (!g_core->unserialize(state.data(), state.size()))
    return Errorf("the core rejected the state");
  return Ok();
}

Status WriteWav(const std::string& path, const Audio& audio) {
  Bytes out;
  // Appends the low n bytes of v, lowest first, as RIFF requires whatever the host's byte order.
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Two bytes per value: one second is 96000 values, so 192000 bytes.
  uint32_t data = static_cast<uint32_t>(audio.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data header make 36.
  put(36 + data, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);  // PCM
  put(2, 2);  // stereo
  put(kAudioRate, 4);
  // Bytes per second, then bytes per stereo pair (4) and bits per value (16).
  put(kAudioRate * 4, 4);
  put(4, 2);
  put(16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  for (int16_t s : audio) put(static_cast<uint16_t>(s), 2);
  return WriteFileAtomic(path, out);
}

uint64_t Checksum(const Picture& picture) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (uint32_t px : picture) {
    // Pixels are hashed by shifts, low byte first (blue, green, red, zero), so the result is the
    // same on any host. The product wraps modulo 2^64, as FNV-1a intends.
    for (int i = 0; i < 4; ++i) {
      h ^= (px >> (8 * i)) & 0xFF;
      h *= 0x100000001b3ULL;
    }
  }
  return h;
}

}  // namespace polycart::emu
