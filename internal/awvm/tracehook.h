// A drawing hook that forwards every call to another and prints it, one
// indented line a call, while its caller says so: for chasing where a model
// of the picture parts from the game's.
#ifndef POLYCART_INTERNAL_AWVM_TRACEHOOK_H_
#define POLYCART_INTERNAL_AWVM_TRACEHOOK_H_

#include <functional>
#include <optional>
#include <string>

#include "awvm/vm.h"

namespace polycart::awvm {

class TraceHook final : public DrawHook {
 public:
  /// note() is asked before each call is printed: nullopt prints nothing,
  /// a string is printed after the call's line (empty for nothing more).
  TraceHook(DrawHook* to, std::function<std::optional<std::string>()> note)
      : to_(to), note_(std::move(note)) {}
  void PartLoaded(int part) override;
  void Palette(int p) override;
  void SelectPage(int n) override;
  void Fill(int n, int colour) override;
  void Copy(int src, int dst, int vF9) override;
  void Display(int n) override;
  void Text(int number, int column, int row, int colour) override;
  void Shape(bool second, int offset, int x, int y, int zoom) override;
  void Load(int resource) override;

 private:
  void say(const char* format, ...) __attribute__((format(printf, 2, 3)));
  DrawHook* to_;
  std::function<std::optional<std::string>()> note_;
};

}  // namespace polycart::awvm

#endif  // POLYCART_INTERNAL_AWVM_TRACEHOOK_H_
