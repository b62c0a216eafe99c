// The console's picture, computed: a model of the runtime's drawing (its
// rasteriser, text, fills, copies, scrolls, bitmaps, deferred pages and
// colour records) fed by the model VM's drawing instructions as they
// happen, over the converted ROM's own data (directory, colour blocks,
// shapes, strings, bitmaps). At every display it gives the frame page the
// runtime must present, byte for byte as in cartridge RAM, and the NES
// colours it shows.
#ifndef POLYCART_NESPICTURE_PICTURE_H_
#define POLYCART_NESPICTURE_PICTURE_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "awvm/vm.h"
#include "result/result.h"

namespace polycart::nespicture {

inline constexpr int kWidth = 160;        ///< window pixels across
inline constexpr int kHeight = 96;        ///< window lines
inline constexpr int kLineBytes = 40;     ///< plane 0 of the 20 tiles, then plane 1
inline constexpr int kTilePal = 0xF00;    ///< offset of the tile palettes in a frame page
inline constexpr int kTiles = 240;        ///< 20 x 12 tiles
inline constexpr int kFrameBytes = 4096;  ///< $6000-$6FFF of a cartridge RAM page

/// A frame page as the runtime keeps it at $6000: 96 lines of 40 bytes, then
/// one byte per tile (sub-palette in bits 7-6) at kTilePal.
using FramePage = std::array<uint8_t, kFrameBytes>;

/// Pixel value (0-3) at x, line of a frame page.
int PixelValue(const FramePage& f, int x, int line);
/// Sub-palette (0-3) of the tile holding x, line.
int TileSub(const FramePage& f, int x, int line);

/// Where a pixel of a page last came from.
enum Origin : uint8_t {
  kDrawn = 0,   ///< a fill or a polygon, through the colour records
  kBitmap = 1,  ///< a full-screen bitmap (dithered by the converter)
  kText = 2,    ///< text, through the colour records
};
/// One origin per window pixel, line by line.
using Origins = std::array<uint8_t, kWidth * kHeight>;

/// What one display presents.
struct Shown {
  int display = 0;  ///< displays so far, this one included
  int part = 0;     ///< part index (part number - 16000)
  int page = 0;     ///< game page presented
  FramePage frame{};
  /// The background palette from this frame on (16 NES colour numbers,
  /// sub-palette s value v at 4s + v); entry 0 shows for every value 0.
  std::array<uint8_t, 16> palette{};
  bool paletteSet = false;  ///< false until the game first selects a palette
  /// Where each pixel came from.
  Origins origin{};
  /// The NES colour number of window pixel x, line.
  int Nes(int x, int line) const;
};

/// The runtime's pages and drawing as a hook of the model VM. Give it the
/// ROM the console runs; set OnShown; attach it as the VM's Draw hook before
/// the VM loads its first part.
class Picture final : public awvm::DrawHook {
 public:
  /// Fails when the ROM is too short to hold its directory bank.
  static Result<std::unique_ptr<Picture>> New(Bytes rom);

  std::function<void(const Shown&)> OnShown;

  void PartLoaded(int part) override;
  void Palette(int p) override;
  void SelectPage(int n) override;
  void Fill(int n, int colour) override;
  void Copy(int src, int dst, int vF9) override;
  void Display(int n) override;
  void Text(int number, int column, int row, int colour) override;
  void Shape(bool second, int offset, int x, int y, int zoom) override;
  void Load(int r) override;

  /// Game page p's frame page as it now holds pixels (deferred drawing not
  /// yet done).
  const FramePage& Page(int p) const { return pages_[size_t(p)]; }
  /// Starts from the console's pages and page state just after a part has
  /// loaded (every page then holds its own pixels): the four frame pages,
  /// the front, back and work pages, the palette asked for last and whether
  /// it waits for the next display, and the NES palette shown.
  void Seed(const std::array<FramePage, 4>& pages, int front, int back, int work, int palReq,
            bool palPending, const std::array<uint8_t, 16>& palette, bool paletteSet);
  int Displays() const { return displays_; }
  /// The pixel value game colour c must have at x, line when drawn under
  /// game palette pal, by the current part's colour record of pal (a mixed
  /// colour's second value on odd squares of the checkerboard).
  int GameValue(int c, int pal, int x, int line) const;

 private:
  explicit Picture(Bytes rom);

  struct Rec {
    std::array<uint8_t, 10> b{};
  };

  // ROM access as the runtime maps it.
  uint8_t romAt(int bank, int offset) const;
  uint8_t dirAt(int address) const { return romAt(5, address - 0xA000); }
  uint8_t blockAt(int offset) const;

  int pageOf(int n) const;
  bool hasState(int p) const;
  void beforeChange(int p);
  void materialise(int p);
  void drawOrDefer(const Rec& r);
  void drawRecord(const Rec& r);
  void plainCopy(int s, int d);
  void scrolled(int s, int d, int rows);
  void takeState(int s, int d);
  void fillPage(int p, int colour);
  void copyPixels(int s, int d);
  void scrollPixels(int s, int d, int rows);

  // The colour record wanted now, unpacked.
  void unpack();
  void colourSetup(int colour);

  // The renderer (draw.s).
  int zmul(int a) const;
  void drawShape(int depth);
  void polygon();
  void point(int i, int& x, int& y) const;
  void line(int xl, int xr, int row);
  void span(int lo, int hi, int row, uint8_t origin = kDrawn);
  void flushTiles();
  void drawText(const Rec& r);

  Bytes rom_;
  std::array<FramePage, 4> pages_{};
  std::array<Origins, 4> origin_{};
  std::array<int, 4> kind_{}, arg_{}, scroll_{}, soff_{};
  std::array<std::vector<Rec>, 4> list_;
  int front_ = 2, back_ = 1, work_ = 2;
  int part_ = -1;
  std::array<uint8_t, 8> rec_{};  // the part's directory record
  int recWant_ = 0;
  int palReq_ = 0;
  bool palPend_ = false;
  std::array<uint8_t, 16> shownPal_{};
  bool palSet_ = false;
  int displays_ = 0;

  // Unpacked record and the drawing state.
  std::array<uint8_t, 16> draw_{}, alt_{};
  std::array<std::array<uint8_t, 4>, 16> sw_{};
  int target_ = 0;  // page drawn into
  int sbank_ = 0, soff16_ = 0, sx_ = 0, sy_ = 0, szoom_ = 64, scol_ = 0xFF;
  bool zflag_ = true;
  int pcol_ = 0;
  int bx_ = 0, by_ = 0, npt_ = 0;
  int sptrBank_ = 0, sptrOff_ = 0;  // the polygon's bytes: bank and offset there
  std::array<uint8_t, 4> sw4_{};
  uint8_t ce0_ = 0, co0_ = 0, ce1_ = 0, co1_ = 0, cpal_ = 0;
  int curTr_ = -1, tmin_ = 0, tmax_ = 0;
};

}  // namespace polycart::nespicture

#endif  // POLYCART_NESPICTURE_PICTURE_H_
