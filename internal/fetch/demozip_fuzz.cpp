// Fuzz target: demo archives, extracted into a private temporary folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fetch/demo.h"

namespace {

// A folder made once for the whole run and removed at exit.
struct fuzzDir {
  std::string path;
  fuzzDir() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "polycart-zipfuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
  }
  ~fuzzDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzDir dir;
  auto st = polycart::fetch::ExtractDemoZip(std::span<const uint8_t>(data, size), dir.path + "/out",
                                            "", [](const std::string&) {});
  (void)st;
  // Names from the archive never leave the output folder.
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
    if (e.path().filename() != "out") __builtin_trap();
  }
  return 0;
}
