// Test helpers: a bytecode assembler and synthetic parts held in memory.
#ifndef POLYCART_AWVM_VMTEST_H_
#define POLYCART_AWVM_VMTEST_H_

#include <initializer_list>
#include <utility>
#include <vector>

#include "awvm/profiler.h"
#include "awvm/vm.h"

namespace polycart::awvm::vmtest {

/// Assembles bytecode; every method appends one instruction.
struct Asm {
  Bytes b;

  int here() const { return int(b.size()); }
  Asm& raw(std::initializer_list<int> bytes) {
    for (int v : bytes) b.push_back(uint8_t(v));
    return *this;
  }
  Asm& word(int v) { return raw({(v >> 8) & 0xFF, v & 0xFF}); }
  Asm& set(int n, int v) { return raw({0x00, n}).word(v); }
  Asm& mov(int d, int s) { return raw({0x01, d, s}); }
  Asm& add(int d, int s) { return raw({0x02, d, s}); }
  Asm& addc(int n, int v) { return raw({0x03, n}).word(v); }
  Asm& call(int t) { return raw({0x04}).word(t); }
  Asm& ret() { return raw({0x05}); }
  Asm& yield() { return raw({0x06}); }
  Asm& jmp(int t) { return raw({0x07}).word(t); }
  Asm& setvec(int th, int t) { return raw({0x08, th}).word(t); }
  Asm& dbra(int n, int t) { return raw({0x09, n}).word(t); }
  Asm& pal(int p) { return raw({0x0B, p, 0}); }
  Asm& reset(int first, int last, int action) { return raw({0x0C, first, last, action}); }
  Asm& select(int p) { return raw({0x0D, p}); }
  Asm& fill(int p, int c) { return raw({0x0E, p, c}); }
  Asm& copy(int s, int d) { return raw({0x0F, s, d}); }
  Asm& display(int p) { return raw({0x10, p}); }
  Asm& kill() { return raw({0x11}); }
  Asm& text(int num, int col, int row, int c) { return raw({0x12}).word(num).raw({col, row, c}); }
  Asm& sub(int d, int s) { return raw({0x13, d, s}); }
  Asm& andc(int n, int v) { return raw({0x14, n}).word(v); }
  Asm& orc(int n, int v) { return raw({0x15, n}).word(v); }
  Asm& shl(int n, int v) { return raw({0x16, n}).word(v); }
  Asm& shr(int n, int v) { return raw({0x17, n}).word(v); }
  Asm& load(int r) { return raw({0x19}).word(r); }
  Asm& music(int r, int delay, int pos) { return raw({0x1A}).word(r).word(delay).raw({pos}); }
  /// opCine of the shape at byte offset off (even, below 0x10000) at (x, y).
  Asm& cine(int off, int x, int y) {
    return raw({0x80 | ((off >> 9) & 0x7F), (off >> 1) & 0xFF, x, y});
  }
  /// opSprite with 16-bit x and y and zoom 64 from the first shape data.
  Asm& sprite(int off, int x, int y) { return raw({0x40}).word(off / 2).word(x).word(y); }
};

/// A polygon shape: colour, width, height byte and points (x, y).
inline Bytes polygon(int colour, int bw, int bh, std::initializer_list<std::pair<int, int>> pts) {
  Bytes b{uint8_t(0xC0 | colour), uint8_t(bw), uint8_t(bh), uint8_t(pts.size())};
  for (auto [x, y] : pts) {
    b.push_back(uint8_t(x));
    b.push_back(uint8_t(y));
  }
  return b;
}

/// A rectangle polygon of w x h game pixels with its corner at the shape's
/// origin (four points: left side down, right side up).
inline Bytes rect(int colour, int w, int h) {
  return polygon(colour, w, h, {{0, 0}, {0, h}, {w, h}, {w, 0}});
}

/// Synthetic game data: one part 16001 (more can be added) in memory.
struct World {
  MemSource src;
  PartMap parts;
  Profile prof;
  StringMap strings;

  /// Resource 0 is an empty placeholder, so that real resources are never 0.
  World() { src.Add(Bytes{}, 0); }

  /// Adds a part with its bytecode, shapes, optional second shapes and
  /// palette resource (32 palettes; all black when empty).
  void addPart(int pid, Bytes code, Bytes poly = {}, Bytes poly2 = {}, Bytes pal = {}) {
    if (pal.empty()) pal.assign(1024, 0);
    PartRes r;
    r.PID = pid;
    r.Pal = src.Add(std::move(pal), 3);
    r.Code = src.Add(std::move(code), 4);
    r.Poly = src.Add(std::move(poly), 5);
    r.Poly2 = poly2.empty() ? 0 : src.Add(std::move(poly2), 5);
    parts[pid] = r;
  }

  VM vm(std::vector<IVar> init = {}) { return New(src, parts, init, &prof, nullptr, &strings); }

  /// A VM with part pid loaded.
  VM loaded(int pid = 16001, std::vector<IVar> init = {}) {
    VM v = vm(std::move(init));
    auto st = v.LoadPart(pid);
    (void)st;
    return v;
  }
};

/// Runs n frames, failing the test on an error.
inline bool runFrames(VM& vm, int n) {
  for (int i = 0; i < n; i++) {
    auto ok = vm.Frame();
    if (!ok.ok() || !*ok) return false;
  }
  return true;
}

/// The number of pixels of page p with colour c.
inline int countColour(const VM& vm, int p, int c) {
  int n = 0;
  for (uint8_t v : vm.Pages[p]) n += v == c;
  return n;
}

}  // namespace polycart::awvm::vmtest

#endif  // POLYCART_AWVM_VMTEST_H_
