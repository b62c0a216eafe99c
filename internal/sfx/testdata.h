// Helpers shared by the sfx tests: synthetic sound resources and the real
// game data.
#ifndef POLYCART_SFX_TESTDATA_H_
#define POLYCART_SFX_TESTDATA_H_

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "awbase/awbase.h"
#include "result/result.h"

namespace polycart::sfx::testdata {

/// A sound resource: 8-byte header (loop word at 2) and n samples of f(k).
inline Bytes Sound(size_t n, const std::function<double(size_t)>& f, bool loop = false) {
  Bytes b(8, 0);
  if (loop) b[3] = 1;
  for (size_t k = 0; k < n; k++) {
    long v = std::lround(f(k));
    v = std::max(-128L, std::min(127L, v));
    b.push_back(static_cast<uint8_t>(static_cast<int8_t>(v)));
  }
  return b;
}

/// A sine of amplitude a at hz, sampled at 10559 Hz.
inline std::function<double(size_t)> Sine(double hz, double a) {
  return [=](size_t k) { return a * std::sin(2 * 3.141592653589793 * hz * k / 10559.0); };
}

/// The game data folder (POLYCART_DATA or ../shared/data from the source).
inline std::string DataRoot() {
  const char* env = std::getenv("POLYCART_DATA");
  return env ? env : std::string(POLYCART_SOURCE_DIR) + "/../shared/data";
}

/// Opens one data set ("awfull", "awdemo"); null when it is absent.
inline std::unique_ptr<awbase::Data> Open(const std::string& set) {
  auto d = awbase::OpenData(DataRoot() + "/" + set);
  if (!d.ok()) return nullptr;
  return std::move(d).value();
}

}  // namespace polycart::sfx::testdata

#endif  // POLYCART_SFX_TESTDATA_H_
