// The runtime's drawing, rule for rule: pages.s (deferred pages, fills,
// copies, scrolls, bitmaps, display) and draw.s (shape walker, polygon
// rasteriser in 16.8 fixed point, spans, tile palettes, text). Integer
// widths are those of the 6502 code: 16-bit coordinates, 24-bit side
// accumulators, 8-bit text positions.
#include "nespicture/picture.h"

#include <algorithm>

#include "awbase/awbase.h"

namespace polycart::nespicture {

namespace {

constexpr int kBank = 8192;
constexpr int kHeader = 16;
// This comes to 384 records.
constexpr int kListMax = 0x0F00 / 10;  // records a page's list holds
constexpr int kXBias = 0x08;           // 1/32 pixel: exact crossings stay on their pixel

// Wraps to 16 bits and extends the sign, so 0xFFFF becomes -1.
int s16(int v) { return int16_t(uint16_t(v)); }
int ytab(int i) { return (i * 123) >> 8; }
// 65536 / j rounded; 0 for 0 and 1.
int recip(int j) { return j < 2 ? 0 : (131072 / j + 1) / 2; }

// One bit plane by two-bit pixel value, with the left pixel of each pair set. Shifted right by
// one, the same byte covers the right pixels.
constexpr uint8_t kPat0[4] = {0x00, 0xAA, 0x00, 0xAA};
constexpr uint8_t kPat1[4] = {0x00, 0x00, 0xAA, 0xAA};

// The font's rows by glyph (codes 32-95): bit 7 the leftmost cell.
struct Font {
  std::array<uint8_t, 256> rows{};
  // A glyph has four rows from index 4 * (code - 32). A code without a glyph keeps zero rows and
  // so draws nothing.
  Font() {
    const auto& glyphs = awbase::Glyphs();
    for (int code = 32; code <= 95; code++) {
      auto it = glyphs.find(uint8_t(code));
      if (it == glyphs.end()) continue;
      for (int y = 0; y < 4; y++)
        for (int x = 0; x < 3; x++)
          if (it->second[size_t(y)][size_t(x)])
            rows[size_t(4 * (code - 32) + y)] |= uint8_t(0x80 >> x);
    }
  }
};

const Font& font() {
  static const Font f;
  return f;
}

// slope: dx x 256 / dy (dy >= 1) as a signed 16.8 value in 24 bits,
// rounded towards zero: by reciprocal up to 255 lines, else by division.
int slope(int dx, int dy) {
  // The sign comes off first and goes back on at the end as 24-bit two's complement, so both
  // directions round alike: -3 over 2 lines gives 0xFFFE80, which is -1.5.
  bool neg = dx < 0;
  int a = (neg ? -dx : dx) & 0xFFFF;
  uint32_t v;
  if (dy < 256) {
    // recip(1) is 0, so a single line can't go through the reciprocal.
    if (dy == 1) {
      v = uint32_t(a) << 8;
    } else {
      // Multiplies by bytes and drops the low byte of dl * rl. For 10 pixels over 4 lines r is
      // 16384, rh is 64 and v is 640, or 2.5 pixels a line.
      int r = recip(dy), dl = a & 255, dh = a >> 8, rl = r & 255, rh = r >> 8;
      v = uint32_t(((dl * rl) >> 8) + dl * rh + dh * rl + 256 * dh * rh) & 0xFFFFFF;
    }
  } else {
    // The 6502's restoring division: 24 quotient bits, a 16-bit remainder.
    uint32_t q = uint32_t(a) << 8;
    uint32_t rem = 0;
    for (int i = 0; i < 24; i++) {
      uint32_t top = (q >> 23) & 1;
      q = (q << 1) & 0xFFFFFF;
      // The remainder stays below dy, which is at most 32767 here, so doubling it fits in 16 bits.
      rem = ((rem << 1) | top) & 0xFFFF;
      if (rem >= uint32_t(dy)) {
        rem -= uint32_t(dy);
        q |= 1;
      }
    }
    v = q;
  }
  if (neg) v = (0x1000000 - v) & 0xFFFFFF;
  return int(v);
}

}  // namespace

// A line is two bit planes of 20 bytes, the first giving bit 0 of the value and the second bit 1.
// The caller must keep x within 0-159 and line within 0-95.
int PixelValue(const FramePage& f, int x, int line) {
  int bit = 7 - (x & 7);
  const uint8_t* l = f.data() + kLineBytes * line;
  return ((l[x >> 3] >> bit) & 1) | (((l[20 + (x >> 3)] >> bit) & 1) << 1);
}

// There is one byte per 8 x 8 tile, 20 to a row, with the palette number in its top two bits.
// Pixel (17, 9) is in tile 20 + 2.
int TileSub(const FramePage& f, int x, int line) {
  return f[size_t(kTilePal + 20 * (line >> 3) + (x >> 3))] >> 6;
}

int Shown::Nes(int x, int line) const {
  int v = PixelValue(frame, x, line);
  // Value 0 is the common background, black in all four palettes.
  if (v == 0) return 0x0F;
  return palette[size_t(4 * TileSub(frame, x, line) + v)];
}

Result<std::unique_ptr<Picture>> Picture::New(Bytes rom) {
  if (rom.size() < size_t(kHeader + 6 * kBank))
    return Errorf("ROM of %d bytes has no directory bank", int(rom.size()));
  return std::unique_ptr<Picture>(new Picture(std::move(rom)));
}

Picture::Picture(Bytes rom) : rom_(std::move(rom)) {}

uint8_t Picture::romAt(int bank, int offset) const {
  // The bank number wraps at 128, and a read past the end of the ROM gives 0xFF.
  size_t at = size_t(kHeader) + size_t(bank & 0x7F) * kBank + size_t(offset);
  return at < rom_.size() ? rom_[at] : 0xFF;
}

uint8_t Picture::blockAt(int offset) const {
  // The part's record holds the block's bank in byte 3 and its address in bytes 4 and 5, low byte
  // first. Banks are addressed from 0xA000, so that is taken off.
  return romAt(rec_[3], (rec_[4] | (rec_[5] << 8)) - 0xA000 + offset);
}

int Picture::pageOf(int n) const {
  // 0xFE and 0xFF name the front and the back page; any other number outside 0-3 falls to page 0.
  if (n < 4) return n;
  if (n == 0xFE) return front_;
  if (n == 0xFF) return back_;
  return 0;
}

void Picture::Seed(const std::array<FramePage, 4>& pages, int front, int back, int work, int palReq,
                   bool palPending, const std::array<uint8_t, 16>& palette, bool paletteSet) {
  pages_ = pages;
  // The given pages are finished pixels, so pending fills, copies and records are dropped; left in
  // place they would later be drawn over them.
  for (auto& o : origin_) o.fill(kDrawn);
  kind_.fill(0);
  scroll_.fill(0);
  for (auto& l : list_) l.clear();
  front_ = front;
  back_ = back;
  work_ = work;
  palReq_ = palReq;
  palPend_ = palPending;
  shownPal_ = palette;
  palSet_ = paletteSet;
}

// --- colour records ---------------------------------------------------------

int Picture::GameValue(int c, int pal, int x, int line) const {
  // The palette's byte picks a 48-byte record: 16 draw values, 16 alternates for cells where x +
  // line is odd, and 16 packed bytes of tile palettes. Record 2 starts at 676 + 96 = 772.
  int base = 676 + 48 * blockAt(pal & 0x1F);
  int v = ((x + line) & 1) ? blockAt(base + 16 + (c & 15)) : blockAt(base + (c & 15));
  return v & 3;
}

void Picture::unpack() {
  int base = 676 + 48 * recWant_;
  for (int c = 0; c < 16; c++) {
    draw_[size_t(c)] = blockAt(base + c);
    alt_[size_t(c)] = blockAt(base + 16 + c);
    int s = blockAt(base + 32 + c);
    // Four two-bit palette numbers, lowest first, are moved to bits 6 and 7, where a tile byte has
    // them: 0xE4 unpacks to 0x00, 0x40, 0x80 and 0xC0.
    for (int j = 0; j < 4; j++) sw_[size_t(c)][size_t(j)] = uint8_t(((s >> (2 * j)) & 3) << 6);
  }
}

void Picture::colourSetup(int colour) {
  // Colour 17 takes its pixels from page 0 and needs no pattern.
  if (colour == 17) return;
  int c = colour & 0x0F;
  cpal_ = draw_[size_t(c)] & 0xC0;
  int a = alt_[size_t(c)] & 3, d = draw_[size_t(c)] & 3;
  uint8_t t0 = kPat0[a], t1 = kPat1[a];
  // The draw value and the alternate form a checkerboard that swaps on odd lines, as in GameValue.
  // With draw value 1 and alternate 2, plane 0 is 0xAA on even lines and 0x55 on odd ones.
  ce0_ = uint8_t((t0 >> 1) | kPat0[d]);
  co0_ = uint8_t((kPat0[d] >> 1) | t0);
  ce1_ = uint8_t((t1 >> 1) | kPat1[d]);
  co1_ = uint8_t((kPat1[d] >> 1) | t1);
  sw4_ = sw_[size_t(c)];
}

// --- instructions -----------------------------------------------------------

void Picture::PartLoaded(int part) {
  // Pending records belong to the old part's colours, so they are drawn before rec_ is replaced.
  for (int p = 1; p < 4; p++) materialise(p);
  // Part 16001 has index 1 and its record at 0xA018. A zero in the record's bank byte marks an
  // absent part and leaves the current one in place.
  int index = (part - 16000) & 0x0F;
  int at = 0xA000 + 16 + 8 * index;
  if (dirAt(at + 3) == 0) return;
  for (int i = 0; i < 8; i++) rec_[size_t(i)] = dirAt(at + i);
  part_ = index;
  recWant_ = blockAt(0);
}

void Picture::Palette(int p) {
  // The palette reaches the screen at the next Display, but recWant_ changes now, so what is drawn
  // next is coloured for the palette to come.
  palReq_ = p & 0xFF;
  palPend_ = true;
  recWant_ = blockAt(palReq_ & 0x1F);
}

void Picture::SelectPage(int n) { work_ = pageOf(n); }

void Picture::Fill(int n, int colour) {
  int p = pageOf(n);
  unpack();
  // Pages that are still pending copies of p need its old pixels, so they are drawn before p
  // changes.
  beforeChange(p);
  if (p == 0) {
    fillPage(0, colour);
    return;
  }
  // For pages 1-3 the fill is just noted. It covers the whole page, so earlier pending records are
  // dropped.
  kind_[size_t(p)] = 1;
  arg_[size_t(p)] = colour;
  list_[size_t(p)].clear();
  scroll_[size_t(p)] = 0;
}

void Picture::Copy(int src, int dst, int vF9) {
  int d = pageOf(dst);
  // vF9 counts only for a source with bit 7 set that isn't 0xFE or 0xFF; other sources are copied
  // unscrolled.
  if (src >= 0xFE) {
    plainCopy(pageOf(src), d);
    return;
  }
  if (!(src & 0x80)) {
    plainCopy(pageOf(src & 0xBF), d);
    return;
  }
  // vF9 is a signed number of game lines, and values beyond -199 to 199 leave the destination as
  // it is.
  int v = vF9 & 0xFFFF, rows;
  if ((v >> 8) == 0) {
    if ((v & 0xFF) >= 200) return;
    rows = ytab(v & 0xFF);
  } else if ((v >> 8) == 0xFF) {
    if ((v & 0xFF) < 0x39) return;
    // 256 game lines are exactly 123 rows, so taking off 123 makes the low byte negative: for
    // -100, or 0xFF9C, ytab(156) is 74 and rows is -49.
    rows = ytab(v & 0xFF) - 123;
  } else {
    return;
  }
  // Scrolls of 0, 1 or 2 lines come to no row and can stay deferred as a plain copy.
  if (rows == 0) {
    plainCopy(src & 3, d);
    return;
  }
  scrolled(src & 3, d, rows);
}

void Picture::Display(int n) {
  if (n == 0xFF) {
    std::swap(front_, back_);
  } else if (n != 0xFE) {
    front_ = pageOf(n);
  }
  // The page's pending work has to be done before its pixels are handed to OnShown.
  materialise(front_);
  if (palPend_) {
    palPend_ = false;
    // The block keeps its palettes from offset 32, 16 bytes each.
    for (int i = 0; i < 16; i++) shownPal_[size_t(i)] = blockAt(32 + 16 * (palReq_ & 0x1F) + i);
    palSet_ = true;
  }
  displays_++;
  if (!OnShown) return;
  Shown s;
  s.display = displays_;
  s.part = part_;
  s.page = front_;
  s.frame = pages_[size_t(front_)];
  s.palette = shownPal_;
  s.paletteSet = palSet_;
  s.origin = origin_[size_t(front_)];
  OnShown(s);
}

void Picture::Text(int number, int column, int row, int colour) {
  Rec r;
  // A record with b[0] at 0 is text to drawRecord; Shape puts its bank there.
  r.b[1] = uint8_t(number);
  r.b[2] = uint8_t(number >> 8);
  r.b[3] = uint8_t(column);
  r.b[5] = uint8_t(row);
  r.b[6] = uint8_t(colour);
  drawOrDefer(r);
}

void Picture::Shape(bool second, int offset, int x, int y, int zoom) {
  Rec r;
  r.b[0] = rec_[second ? 2 : 1];
  r.b[1] = uint8_t(offset);
  r.b[2] = uint8_t(offset >> 8);
  r.b[3] = uint8_t(x);
  r.b[4] = uint8_t(x >> 8);
  r.b[5] = uint8_t(y);
  r.b[6] = uint8_t(y >> 8);
  r.b[7] = uint8_t(zoom);
  r.b[8] = uint8_t(zoom >> 8);
  drawOrDefer(r);
}

void Picture::Load(int r) {
  if (r < 1 || r > 255) return;
  // Page 0 is about to be overwritten, so pages that depend on its pixels are drawn first.
  beforeChange(0);
  int at = rec_[6] | (rec_[7] << 8);
  for (int i = 0; i < 256; i += 2) {
    // The list is pairs of resource number and bank, ended by 0xFF. A resource that isn't listed
    // leaves the page unchanged.
    int res = dirAt(at + i);
    if (res == 0xFF) return;
    if (res == r) {
      int bank = dirAt(at + i + 1);
      for (int k = 0; k < kFrameBytes; k++) pages_[0][size_t(k)] = romAt(bank, k);
      origin_[0].fill(kBitmap);
      return;
    }
  }
}

// --- deferred pages ---------------------------------------------------------

bool Picture::hasState(int p) const {
  // Kind 0 means the page's own pixels, 1 a fill with colour arg_ and 2 a copy of page arg_; the
  // listed records are drawn on top of that.
  return kind_[size_t(p)] != 0 || !list_[size_t(p)].empty() || scroll_[size_t(p)] != 0;
}

void Picture::beforeChange(int p) {
  // Draws out the pages that rely on p's present pixels: pending copies of it and, for page 0,
  // pages with records, since a shape of colour 17 reads page 0.
  for (int q = 3; q >= 1; q--) {
    if (q == p) continue;
    bool copy = kind_[size_t(q)] == 2 && arg_[size_t(q)] == p;
    if (copy || (p == 0 && !list_[size_t(q)].empty())) materialise(q);
  }
}

void Picture::materialise(int p) {
  if (p == 0 || !hasState(p)) return;
  beforeChange(p);
  if (kind_[size_t(p)] == 1) {
    unpack();
    fillPage(p, arg_[size_t(p)]);
  } else if (kind_[size_t(p)] == 2) {
    copyPixels(arg_[size_t(p)], p);
  }
  kind_[size_t(p)] = 0;
  std::vector<Rec> recs;
  recs.swap(list_[size_t(p)]);
  for (const Rec& r : recs) {
    unpack();
    target_ = p;
    drawRecord(r);
  }
  if (scroll_[size_t(p)] != 0) {
    scroll_[size_t(p)] = 0;
    scrollPixels(p, p, soff_[size_t(p)]);
  }
}

void Picture::drawOrDefer(const Rec& r) {
  // Page 0 is drawn at once; pages 1-3 collect records until they are shown or another page needs
  // their pixels.
  int w = work_;
  if (w == 0) {
    beforeChange(0);
    unpack();
    target_ = 0;
    drawRecord(r);
    return;
  }
  // A full list is drawn out first, so the new record starts another list and the drawing order
  // holds.
  if (scroll_[size_t(w)] != 0 || int(list_[size_t(w)].size()) >= kListMax) materialise(w);
  list_[size_t(w)].push_back(r);
}

void Picture::plainCopy(int s, int d) {
  if (s == d) return;
  if (d == 0) {
    materialise(s);
    beforeChange(0);
    copyPixels(s, 0);
    return;
  }
  if (s != 0 && hasState(s)) {
    // Normally d takes over the pending work of s. If s is a pending copy of d, that would make d
    // a copy of itself, so s is drawn out instead.
    if (!(kind_[size_t(s)] == 2 && arg_[size_t(s)] == d)) {
      beforeChange(d);
      takeState(s, d);
      return;
    }
    materialise(s);
  }
  beforeChange(d);
  kind_[size_t(d)] = 2;
  arg_[size_t(d)] = s;
  list_[size_t(d)].clear();
  scroll_[size_t(d)] = 0;
}

// A scroll is done at once: the lines it does not reach keep the
// destination's own pixels.
void Picture::scrolled(int s, int d, int rows) {
  if (s == d) return;
  materialise(s);
  materialise(d);
  beforeChange(d);
  scrollPixels(s, d, rows);
}

void Picture::takeState(int s, int d) {
  // The own pixels of s can't be noted as a fill, so d becomes a copy of s and repeats its records
  // on top. beforeChange draws d before s changes.
  if (kind_[size_t(s)] == 0) {
    kind_[size_t(d)] = 2;
    arg_[size_t(d)] = s;
  } else {
    kind_[size_t(d)] = kind_[size_t(s)];
    arg_[size_t(d)] = arg_[size_t(s)];
  }
  scroll_[size_t(d)] = scroll_[size_t(s)];
  soff_[size_t(d)] = soff_[size_t(s)];
  list_[size_t(d)] = list_[size_t(s)];
}

// --- pixel work ---------------------------------------------------------------

void Picture::fillPage(int p, int colour) {
  // The mask turns fill colours 16 and 17 into plain 0 and 1.
  colourSetup(colour & 0x0F);
  FramePage& f = pages_[size_t(p)];
  for (int l = 0; l < kHeight; l++) {
    uint8_t a = (l & 1) ? co0_ : ce0_, b = (l & 1) ? co1_ : ce1_;
    std::fill_n(f.begin() + kLineBytes * l, 20, a);
    std::fill_n(f.begin() + kLineBytes * l + 20, 20, b);
  }
  std::fill_n(f.begin() + kTilePal, kTiles, cpal_);
  origin_[size_t(p)].fill(kDrawn);
}

void Picture::copyPixels(int s, int d) {
  std::copy_n(pages_[size_t(s)].begin(), kTilePal + kTiles, pages_[size_t(d)].begin());
  origin_[size_t(d)] = origin_[size_t(s)];
}

void Picture::scrollPixels(int s, int d, int rows) {
  FramePage src = pages_[size_t(s)];
  FramePage& dst = pages_[size_t(d)];
  Origins osrc = origin_[size_t(s)];
  for (int l = 0; l < kHeight; l++) {
    // Positive rows move the picture down: line l comes from line l - rows.
    int from = l - rows;
    if (from < 0 || from >= kHeight) continue;
    std::copy_n(src.begin() + kLineBytes * from, kLineBytes, dst.begin() + kLineBytes * l);
    std::copy_n(osrc.begin() + kWidth * from, kWidth, origin_[size_t(d)].begin() + kWidth * l);
  }
  // Tile palettes move by whole tiles of eight lines, rounded to the nearest: 49 rows give 6 tiles
  // and -49 give -6.
  int t = (rows + 4) >> 3;
  for (int r = 0; r < 12; r++) {
    int from = r - t;
    if (from < 0 || from >= 12) continue;
    std::copy_n(src.begin() + kTilePal + 20 * from, 20, dst.begin() + kTilePal + 20 * r);
  }
}

// --- the renderer -------------------------------------------------------------

void Picture::drawRecord(const Rec& r) {
  if (r.b[0] == 0) {
    drawText(r);
    return;
  }
  sbank_ = r.b[0];
  soff16_ = r.b[1] | (r.b[2] << 8);
  sx_ = r.b[3] | (r.b[4] << 8);
  sy_ = r.b[5] | (r.b[6] << 8);
  szoom_ = r.b[7] | (r.b[8] << 8);
  zflag_ = szoom_ == 64;
  // Bit 7 set means that no enclosing group has given a colour.
  scol_ = 0xFF;
  drawShape(0);
}

int Picture::zmul(int a) const {
  // Zoom 64 is actual size. Otherwise the result is a * zoom / 64 cut to 16 bits: 10 at zoom 96
  // gives 15.
  if (zflag_) return a;
  uint32_t p = uint32_t(a) * uint32_t(szoom_);
  return int((p >> 6) & 0xFFFF);
}

void Picture::drawShape(int depth) {
  // Bounds the recursion, also for shape data that refers back to itself.
  if (depth >= 17) return;
  // The offset runs across banks: 0x2345 is offset 0x345 in the bank after sbank_.
  int bank = (soff16_ >> 13) + sbank_;
  int off = soff16_ & 0x1FFF;
  auto byte = [&](int i) { return int(romAt(bank, off + i)); };
  int d = byte(0);
  if (d >= 0xC0) {
    // A colour given by the group wins over the polygon's own low six bits.
    pcol_ = (scol_ & 0x80) ? (d & 0x3F) : scol_;
    sptrBank_ = bank;
    sptrOff_ = off;
    polygon();
    return;
  }
  if ((d & 0x3F) != 2) return;
  // The origin is kept in locals because drawing a child overwrites sx_, sy_ and the other shape
  // members.
  int gx = (sx_ - zmul(byte(1))) & 0xFFFF;
  int gy = (sy_ - zmul(byte(2))) & 0xFFFF;
  // This is the number of children less one, so 0 still draws one.
  int left = byte(3);
  int at = 4;
  while (true) {
    int w = (byte(at) << 8) | byte(at + 1);
    // Child offsets count in units of two bytes. Doubling within 16 bits also drops bit 15, which
    // marks an entry of 6 bytes with a colour instead of 4.
    soff16_ = (w * 2) & 0xFFFF;
    sx_ = (gx + zmul(byte(at + 2))) & 0xFFFF;
    sy_ = (gy + zmul(byte(at + 3))) & 0xFFFF;
    if (w & 0x8000) {
      scol_ = byte(at + 4) & 0x7F;
      at += 6;
    } else {
      scol_ = 0xFF;
      at += 4;
    }
    drawShape(depth + 1);
    if (left-- == 0) break;
  }
}

void Picture::point(int i, int& x, int& y) const {
  int X = romAt(sptrBank_, sptrOff_ + 4 + 2 * i), Y = romAt(sptrBank_, sptrOff_ + 5 + 2 * i);
  x = s16(bx_ + zmul(X)) >> 1;
  int v = (by_ + zmul(Y)) & 0xFFFF;
  int hi = v >> 8, lo = v & 0xFF;
  if (hi == 0) {
    y = ytab(lo);
  } else {
    // The high byte counts whole steps of 256 lines, 123 rows each. For y = -6, or 0xFFFA, this is
    // -123 + 120 = -3.
    int h = int8_t(uint8_t(hi));
    int m = (h < 0 ? -h : h) * 123;
    y = s16((h < 0 ? -m : m) + ytab(lo));
  }
}

void Picture::polygon() {
  auto byte = [&](int i) { return int(romAt(sptrBank_, sptrOff_ + i)); };
  // Shapes wholly outside the 320 x 200 game screen are dropped before a point is read; bit 15 of
  // a coordinate means negative.
  int hw = zmul(byte(1)) >> 1;
  bx_ = (sx_ - hw) & 0xFFFF;
  if (!(bx_ & 0x8000) && bx_ >= 320) return;
  if ((sx_ + hw) & 0x8000) return;
  int hh = zmul(byte(2)) >> 1;
  by_ = (sy_ - hh) & 0xFFFF;
  if (!(by_ & 0x8000) && by_ >= 200) return;
  if ((sy_ + hh) & 0x8000) return;
  int n = byte(3);
  // Odd point counts and counts below 4 draw nothing; counts above 64 are cut to 64.
  if (n & 1) return;
  n >>= 1;
  if (n < 2) return;
  npt_ = n >= 33 ? 64 : 2 * n;
  if (pcol_ == 16) return;
  colourSetup(pcol_);
  int pxa, pyp, pxb, pty0;
  point(0, pxa, pyp);
  int prow = pyp;
  // Two edges are walked at once, pj forward from the first point and pk back from the last, and
  // each step fills the strip between them.
  int pk = npt_ - 1;
  point(pk, pxb, pty0);
  if (pty0 < prow) prow = pty0;
  pk--;
  int pj = 1;
  curTr_ = -1;
  while (pk >= pj) {
    int pxk, unused, ptx, pty;
    point(pk, pxk, unused);
    point(pj, ptx, pty);
    // The forward edge alone sets the height of a step; a negative one ends the polygon.
    int sdy = s16(pty - pyp);
    if (sdy < 0) break;
    if (sdy == 0) {
      if (prow >= 0 && prow < kHeight) line(pxa, pxb, prow);
    } else {
      int sl = slope(s16(ptx - pxa), sdy), sr = slope(s16(pxk - pxb), sdy);
      uint32_t xl = ((uint32_t(pxa) << 8) | kXBias) & 0xFFFFFF;
      uint32_t xr = ((uint32_t(pxb) << 8) | kXBias) & 0xFFFFFF;
      bool finished = false;
      while (true) {
        if (prow >= kHeight) {
          finished = true;
          break;
        }
        // Lines above the screen aren't drawn but still advance both edges; the first line below
        // it ends the polygon.
        if (prow >= 0) line(s16(int(xl >> 8)), s16(int(xr >> 8)), prow);
        prow = s16(prow + 1);
        if (--sdy == 0) break;
        xl = (xl + uint32_t(sl)) & 0xFFFFFF;
        xr = (xr + uint32_t(sr)) & 0xFFFFFF;
      }
      if (finished) break;
    }
    // The next step starts from the exact points, so rounding in the slopes doesn't add up from
    // step to step.
    pxa = ptx;
    pyp = pty;
    pxb = pxk;
    pj++;
    pk--;
  }
  flushTiles();
}

void Picture::line(int xl, int xr, int row) {
  // The edges may have crossed, so the ends are put in order before clipping to 0-159.
  int lo = std::min(xl, xr), hi = std::max(xl, xr);
  if (hi < 0) return;
  if (hi > 159) hi = 159;
  if (lo > 159) return;
  if (lo < 0) lo = 0;
  span(lo, hi, row);
}

void Picture::span(int lo, int hi, int row, uint8_t origin) {
  int t4 = lo >> 3, t5 = hi >> 3, tr = row >> 3;
  // Touched tiles are gathered as one range per tile row and recoloured when the row changes.
  // Callers must flush the last row themselves.
  if (tr != curTr_) {
    flushTiles();
    curTr_ = tr;
    tmin_ = t4;
    tmax_ = t5;
  } else {
    tmin_ = std::min(tmin_, t4);
    tmax_ = std::max(tmax_, t5);
  }
  FramePage& f = pages_[size_t(target_)];
  const FramePage& zero = pages_[0];
  Origins& o = origin_[size_t(target_)];
  for (int x = lo; x <= hi; x++)
    o[size_t(kWidth * row + x)] = pcol_ == 17 ? origin_[0][size_t(kWidth * row + x)] : origin;
  uint8_t p0 = (row & 1) ? co0_ : ce0_, p1 = (row & 1) ? co1_ : ce1_;
  // The masks keep neighbouring pixels: for x 3 to 5 in one byte, 0x1F and 0xFC leave 0x1C.
  uint8_t lmask = uint8_t(0xFF >> (lo & 7)), rmask = uint8_t((0xFF00 >> ((hi & 7) + 1)) & 0xFF);
  for (int b = t4; b <= t5; b++) {
    uint8_t m = 0xFF;
    if (b == t4) m &= lmask;
    if (b == t5) m &= rmask;
    size_t a0 = size_t(kLineBytes * row + b), a1 = a0 + 20;
    uint8_t v0 = p0, v1 = p1;
    if (pcol_ == 17) {
      v0 = zero[a0];
      v1 = zero[a1];
    }
    f[a0] = uint8_t((f[a0] & ~m) | (v0 & m));
    f[a1] = uint8_t((f[a1] & ~m) | (v1 & m));
  }
}

void Picture::flushTiles() {
  if (curTr_ < 0) return;
  FramePage& f = pages_[size_t(target_)];
  for (int t = 20 * curTr_ + tmin_; t <= 20 * curTr_ + tmax_; t++) {
    size_t at = size_t(kTilePal + t);
    // The new palette depends on the one the tile had, through sw4_; colour 17 takes page 0's
    // along with its pixels.
    f[at] = pcol_ == 17 ? pages_[0][at] : sw4_[size_t(f[at] >> 6)];
  }
  curTr_ = -1;
}

void Picture::drawText(const Rec& r) {
  int number = r.b[1] | (r.b[2] << 8);
  int count = dirAt(0xA008) | (dirAt(0xA009) << 8);
  int idx = dirAt(0xA00A) | (dirAt(0xA00B) << 8);
  int addr = -1;
  // Searches the index of 4-byte entries, number then address. An unknown number draws nothing.
  for (int i = 0; i < count; i++, idx += 4) {
    if ((dirAt(idx) | (dirAt(idx + 1) << 8)) == number) {
      addr = dirAt(idx + 2) | (dirAt(idx + 3) << 8);
      break;
    }
  }
  if (addr < 0) return;
  pcol_ = r.b[6] & 0x0F;
  colourSetup(pcol_);
  int column = r.b[3];
  if (column >= 40) return;
  int tx0 = column * 4, tx = tx0, ty = r.b[5];
  curTr_ = -1;
  const Font& fnt = font();
  // The limit ends a text that has no zero byte.
  for (int i = 0; i < 0x10000; i++) {
    int ch = dirAt(addr + i);
    if (ch == 0) return;
    if (ch == 10) {
      tx = tx0;
      // A new line is 8 game lines down, held at 255 so that the position fits in a byte.
      ty = std::min(ty + 8, 255);
      continue;
    }
    if (ch >= 'a' && ch <= 'z') ch -= 0x20;
    int g = (ch - 32) & 0xFF;
    // Codes outside the font are drawn as a space.
    if (g >= 64) g = 0;
    if (tx < 160) {
      int tline = ytab(ty);
      for (int gr = 0; gr < 4 && tline < kHeight; gr++, tline++) {
        int bits = fnt.rows[size_t(4 * g + gr)];
        for (int tpx = tx; bits != 0; tpx++) {
          bool lit = bits & 0x80;
          bits = (bits << 1) & 0xFF;
          if (lit && tpx < 160) {
            span(tpx, tpx, tline, kText);
            // Text recolours its tile after each lit pixel, so no range is left open when the text
            // ends.
            flushTiles();
          }
        }
      }
      tx += 4;
    }
  }
}

}  // namespace polycart::nespicture
