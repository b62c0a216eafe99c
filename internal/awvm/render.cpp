// VM rendering: the page model with palette tags, the polygon rasteriser,
// fills, copies and scrolls, the display step and bitmap decoding (text is
// in text.cpp).
#include <algorithm>
#include <cstring>

#include "awvm/pagestats.h"
#include "awvm/vm.h"

namespace polycart::awvm {

namespace {

// Every shape node visited by one top-level draw counts against this; groups
// that refer to themselves would otherwise multiply without end. The game's
// largest draw visits under a thousand nodes.
constexpr int kShapeBudget = 1 << 16;

}  // namespace

// Operands above 3 other than 254 and 255 fall back to page 0, so 200 means page 0. There is no
// lower bound: n must not be negative.
int VM::pageOf(int n) const {
  if (n < 4) return n;
  if (n == 254) return Front;
  if (n == 255) return Back;
  return 0;
}

// Gives each tag still at 255 the palette that Want holds now, which may differ from Want at the
// time the pixel was drawn.
void VM::settle(int page) {
  if (!unsettled_[page]) return;
  unsettled_[page] = false;
  const uint64_t want = broadcast(uint8_t(Want));
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL, kHigh = 0x8080808080808080ULL;
  uint8_t* tags = Tags[page].data();
  for (int i = 0; i < kPageSize; i += 8) {
    uint64_t x = load64(tags + i);
    // Bit 7 of each byte of `hit` is set exactly where the byte is 255.
    uint64_t y = ~x;
    // y is 0 just where the tag is 255. Adding 0x7F to its low seven bits sets bit 7 unless they
    // are all 0, and cannot carry into the next byte (0x7F + 0x7F = 0xFE). Tag 3: y = 0xFC, 0x7C +
    // 0x7F = 0xFB, no hit. Tag 255: 0 + 0x7F = 0x7F, hit 0x80.
    uint64_t hit = ~(((y & kLow7) + kLow7) | y) & kHigh;
    if (hit == 0) continue;
    uint64_t mask = (hit >> 7) * 0xFF;
    x = (x & ~mask) | (want & mask);
    std::memcpy(tags + i, &x, sizeof x);
  }
}

void VM::settleAll() {
  for (int p = 0; p < 4; p++) settle(p);
}

void VM::opFillPage(int p, int colour) {
  // A write to page 0 is the moment when pending tags on all pages take the current Want.
  if (p == 0) settleAll();
  std::memset(Pages[p].data(), colour & 0x0F, kPageSize);
  uint8_t tag = p == 0 ? uint8_t(Want) : kUnsettled;
  std::memset(Tags[p].data(), tag, kPageSize);
  unsettled_[p] = p != 0;
  Psub[p] = false;
}

void VM::opCopy(int src, int dst) {
  int d = pageOf(dst);
  if (d == 0) settleAll();
  if (src < 254 && (src & 0x80)) {
    int s = src & 3;
    if (s == d) return;
    int dy = Vars[0xF9];
    if (dy < -199 || dy > 199) return;
    // Rows that the scroll does not cover stay in d with their tags, so both pages are settled,
    // not just the source as in a plain copy.
    settle(s);
    settle(d);
    int off = pageRow(dy);
    for (int i = 0; i < kPageH; i++) {
      int r = i + off;
      if (r < 0 || r >= kPageH) continue;
      std::memcpy(&Pages[d][size_t(r * kPageW)], &Pages[s][size_t(i * kPageW)], kPageW);
      std::memcpy(&Tags[d][size_t(r * kPageW)], &Tags[s][size_t(i * kPageW)], kPageW);
    }
    return;
  }
  int s;
  if (src == 254) {
    s = Front;
  } else if (src == 255) {
    s = Back;
  } else {
    s = src & 0xBF;
    if (s > 3) s = 0;
  }
  if (s == d) return;
  settle(s);
  Pages[d] = Pages[s];
  Tags[d] = Tags[s];
  unsettled_[d] = false;
  Psub[d] = Psub[s];
}

void VM::opDisplay(int p) {
  if (p == 255) {
    std::swap(Front, Back);
  } else if (p != 254) {
    Front = p < 4 ? p : 0;
  }
  Vars[0xF7] = 0;
  double x = frameLength();
  if (PalReq != -1) {
    CurPal = PalReq & 0x1F;
    PalReq = -1;
  }
  // recordInto reads tags as palette numbers and would count 255 as stale, so the page is settled
  // first. A requested palette is already in CurPal by now, which books this frame under it.
  settle(Front);
  record(x);
  Clock += x;
  Music.Advance(Vars, x * kNesRate);
}

Status VM::loadBitmap(int r) {
  auto bytes = Data->Load(r);
  if (!bytes.ok()) return bytes.error();
  if (!*bytes || (*bytes)->empty()) return Ok();
  settleAll();
  Pages[0] = DecodeBitmap(**bytes);
  Psub[0] = false;
  Tags[0].assign(kPageSize, uint8_t(Want));
  unsettled_[0] = false;
  if (Prof) {
    BMKey k{Part, r};
    // The first load of a bitmap in a part decides its palette; later loads do not replace it.
    if (!Prof->Bitmaps.Has(k)) Prof->Bitmaps.Set(k, Want);
  }
  return Ok();
}

std::vector<uint8_t> DecodeBitmap(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> page(kPageSize, 0);
  if (bytes.size() < 32000) return page;
  for (int i = 0; i < kPageH; i++) {
    // Page row 0 samples source row 1 and page row 95 samples row 198 (197 + 1), so the index
    // stays below 200.
    int a = int(i * 200.0 / 96) + 1;
    for (int j = 0; j < kPageW; j++) {
      int sx = 2 * j;
      size_t at = size_t(a * 40 + sx / 8);
      int bit = 7 - sx % 8;
      int c = 0;
      for (int m = 0; m < 4; m++) c |= ((bytes[size_t(m * 8000) + at] >> bit) & 1) << m;
      page[size_t(i * kPageW + j)] = uint8_t(c);
    }
  }
  return page;
}

void VM::opCine(int o) {
  int a = b();
  int x = b();
  int y = b();
  // The opcode's top bit is shifted out: opcode 0x80 with a = 4 gives 0x10008, masked to offset 8.
  int offset = (((o << 8) | a) * 2) & 0xFFFF;
  if (y > 199) {
    x += y - 199;
    y = 199;
  }
  if (Draw) Draw->Shape(false, offset, x, y, 64);
  drawShape(Poly ? std::span<const uint8_t>(*Poly) : std::span<const uint8_t>(), offset, x, y, 64,
            0xFF, 0);
}

void VM::opSprite(int o) {
  int offset = (w() * 2) & 0xFFFF;
  int x, y;
  // Operands come in the order x, y, zoom, and the opcode bits choose their form. 0x7B reads x as
  // a byte plus 256, y as a byte and uses the second shapes; 0x55 takes all three from variables.
  if (o & 0x20) {
    x = b() + ((o & 0x10) ? 256 : 0);
  } else if (o & 0x10) {
    x = Vars[b()];
  } else {
    x = int16_t(w());
  }
  if (o & 0x08) {
    y = b();
  } else if (o & 0x04) {
    y = Vars[b()];
  } else {
    y = int16_t(w());
  }
  int zoom = 64;
  const ResBytes* src = &Poly;
  switch (o & 3) {
    case 1:
      zoom = uint16_t(Vars[b()]);
      break;
    case 2:
      zoom = b();
      break;
    case 3:
      src = &Poly2;
      break;
    default:
      break;
  }
  if (Draw) Draw->Shape(src == &Poly2, offset, x, y, zoom);
  drawShape(*src ? std::span<const uint8_t>(**src) : std::span<const uint8_t>(), offset, x, y, zoom,
            0xFF, 0);
}

void VM::drawShape(std::span<const uint8_t> data, int offset, int x, int y, int zoom, int colour,
                   int depth) {
  if (offset < 0 || size_t(offset) >= data.size() || depth > 16) return;
  if (depth == 0) shapeBudget_ = kShapeBudget;
  // Once the draw's own budget is gone, the || leaves frameShapes_ untouched, so a self-referring
  // group costs the frame at most 65536 nodes.
  if (--shapeBudget_ < 0 || --frameShapes_ < 0) return;
  int d = data[size_t(offset)];
  if (d >= 0xC0) {
    fillPolygon(data, offset + 1, x, y, zoom, (colour & 0x80) ? (d & 0x3F) : colour);
    return;
  }
  if ((d & 0x3F) != 2) return;
  size_t p = size_t(offset) + 1;
  if (p + 3 > data.size()) return;
  int ox = data[p], oy = data[p + 1], count = data[p + 2];
  p += 3;
  int64_t z = zoom;
  for (int e = 0; e <= count; e++) {
    if (p + 4 > data.size()) return;
    int wv = (data[p] << 8) | data[p + 1];
    int cx = data[p + 2], cy = data[p + 3];
    p += 4;
    int child = 0xFF;
    if (wv & 0x8000) {
      if (p + 2 > data.size()) return;
      // With bit 7 clear this colour replaces the polygon's own, while the default 0xFF keeps it.
      // A child that is itself a group ignores the value.
      child = data[p] & 0x7F;
      p += 2;
    }
    int nx = int(x + (z * cx >> 6) - (z * ox >> 6));
    int ny = int(y + (z * cy >> 6) - (z * oy >> 6));
    drawShape(data, (wv * 2) & 0xFFFF, nx, ny, zoom, child, depth + 1);
  }
}

void VM::fillSpan(int row, int lo, int hi, int colour, uint8_t tag) {
  size_t at = size_t(row * kPageW + lo);
  size_t n = size_t(hi - lo + 1);
  if (colour == 17) {
    if (Work == 0) return;
    std::memcpy(&Pages[Work][at], &Pages[0][at], n);
    std::memcpy(&Tags[Work][at], &Tags[0][at], n);
    // The copied tags may be unsettled, so the flag has to travel with them, or settle() would
    // skip this page.
    if (unsettled_[0]) unsettled_[Work] = true;
    return;
  }
  std::memset(&Pages[Work][at], colour & 0x0F, n);
  std::memset(&Tags[Work][at], tag, n);
}

void VM::fillPolygon(std::span<const uint8_t> data, int p, int x, int y, int zoom, int colour) {
  size_t at = size_t(p);
  if (at + 3 > data.size()) return;
  int bw = data[at], bh = data[at + 1], n = data[at + 2];
  int64_t z = zoom;
  int64_t hw = z * bw >> 7;
  if (x - hw > 319 || x + hw < 0) return;
  int64_t hh = z * bh >> 7;
  if (y - hh > 199 || y + hh < 0) return;
  // The bounds test uses the full n, not the 64 points kept: 70 points with the last one cut short
  // draw nothing.
  if ((n & 1) || n < 4 || at + 3 + size_t(n) * 2 > data.size()) return;
  int m = std::min(n, 64);
  std::array<int, 64> px, py;
  const uint8_t* pts = &data[at + 3];
  for (int i = 0; i < m; i++) {
    int64_t gx = x + (z * pts[2 * i] >> 6) - hw;
    int64_t gy = y + (z * pts[2 * i + 1] >> 6) - hh;
    px[size_t(i)] = int(gx >> 1);
    // Scales 200 game lines to 96 page rows, rounding down: y 75 gives 9225 >> 8 = 36.
    py[size_t(i)] = int((gy * 123) >> 8);
  }
  if (colour == 16) return;
  if (Work == 0) settleAll();
  uint8_t tag = Work == 0 ? uint8_t(Want) : kUnsettled;
  if (Work != 0 && colour != 17) unsettled_[Work] = true;
  int row = std::min(py[0], py[size_t(m - 1)]);
  // j walks along one side from the first point, k along the other from the last. Row heights come
  // from j's side alone, so k's side is stretched to the same rows.
  int j = 1, k = m - 2, left = m;
  while (left != 2) {
    int dy = py[size_t(j)] - py[size_t(j - 1)];
    if (dy < 0) break;
    int ax = px[size_t(j - 1)], adx = px[size_t(j)] - ax;
    int bx = px[size_t(k + 1)], bdx = px[size_t(k)] - bx;
    // A flat pair still draws one row, though row does not advance. Otherwise the end row is left
    // out: from row 36 with dy 24, rows 36 to 59 are filled.
    int rows = std::max(dy, 1);
    for (int l = 0; l < rows; l++) {
      int r = row + l;
      if (r < 0 || r >= kPageH) continue;
      double t = dy == 0 ? 0.0 : double(l) / double(dy);
      int xa = int(ax + adx * t);
      int xb = int(bx + bdx * t);
      int lo = std::max(std::min(xa, xb), 0);
      int hi = std::min(std::max(xa, xb), kPageW - 1);
      if (hi < lo) continue;
      fillSpan(r, lo, hi, colour, tag);
    }
    row += dy;
    j++;
    k--;
    left -= 2;
  }
}

}  // namespace polycart::awvm
