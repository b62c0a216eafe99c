// A model of the game's virtual machine: 64 cooperative threads over a part's
// bytecode, 256 variables, four reduced-resolution pages with palette tags,
// and a recorder that adds every displayed frame to the colour profile.
#ifndef POLYCART_AWVM_VM_H_
#define POLYCART_AWVM_VM_H_

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "awbase/awbase.h"
#include "awvm/profile.h"
#include "awvm/source.h"
#include "result/result.h"

namespace polycart::awvm {

using awbase::IVar;
using awbase::PartRes;
using awbase::ResBytes;

/// The part table: part number -> its resources.
using PartMap = std::map<int, PartRes>;
/// Game strings by number.
using StringMap = std::map<int, std::string>;

/// One NES frame in seconds (1 / 60.0988).
inline constexpr double kNesFrame = 0.016639267339780495;
/// NES frames per second.
inline constexpr double kNesRate = 60.0988;
/// Tag of a pixel whose palette is not settled yet.
inline constexpr uint8_t kUnsettled = 255;

/// Timing state of the playing music module: only far enough to set the
/// music-mark variable 0xF4 at the right moment.
struct Music {
  ResBytes Mod;    ///< the module bytes; null when no music plays
  int Delay = 0;   ///< row delay value
  int Nord = 0;    ///< order-list entries played (at most 128)
  int Order = 0;   ///< current order-list position
  int Row = 0;     ///< current row of the pattern, 0-63
  double Acc = 0;  ///< NES frames not yet consumed by rows

  /// Starts a module at an order position; delay 0 takes the module's own.
  /// A module shorter than its header stops the music instead.
  void Start(ResBytes bytes, int delay, int position);
  /// Advances by a number of NES frames, writing mark cells to vars[0xF4].
  void Advance(std::array<int32_t, 256>& vars, double frames);
};

struct VM;

/// Watches the VM's drawing as the bytecode asks for it, with the
/// instructions' own operands (page numbers unresolved, coordinates as
/// decoded), before the VM carries each out. For models of other renderers
/// of the same game; a hook never changes what the VM does.
class DrawHook {
 public:
  virtual ~DrawHook() = default;
  /// A part was made current (LoadPart).
  virtual void PartLoaded(int part) { (void)part; }
  /// Select palette: the operand's high byte.
  virtual void Palette(int p) { (void)p; }
  /// Select the work page.
  virtual void SelectPage(int n) { (void)n; }
  virtual void Fill(int n, int colour) {
    (void)n;
    (void)colour;
  }
  /// Copy page, with variable 0xF9 (the scroll offset) as it is now.
  virtual void Copy(int src, int dst, int vF9) {
    (void)src;
    (void)dst;
    (void)vF9;
  }
  virtual void Display(int n) { (void)n; }
  virtual void Text(int number, int column, int row, int colour) {
    (void)number;
    (void)column;
    (void)row;
    (void)colour;
  }
  /// A polygon or sprite instruction: shape offset in the polygon data (or
  /// the second polygon data when second is set), position and zoom.
  virtual void Shape(bool second, int offset, int x, int y, int zoom) {
    (void)second;
    (void)offset;
    (void)x;
    (void)y;
    (void)zoom;
  }
  /// Load with a value of 1-16000 (a bitmap, when it names one).
  virtual void Load(int r) { (void)r; }
};

/// Called after every recorded frame with the VM, the shown page's pixels
/// and the shown palette.
using FrameFunc = std::function<void(const VM& vm, std::span<const uint8_t> page, int pal)>;

/// The virtual machine. Copying a VM copies its pages, tags, threads and
/// variables; data, part table, strings, profile and resource bytes are
/// shared (they are never written through a VM).
struct VM {
  const StringMap* Strings = nullptr;  ///< never null after New
  Source* Data = nullptr;
  const PartMap* Parts = nullptr;
  Profile* Prof = nullptr;
  FrameFunc OnFrame;
  DrawHook* Draw = nullptr;  ///< told of every drawing instruction; may be null

  std::array<int32_t, 256> Vars{};
  std::array<std::vector<uint8_t>, 4> Pages;  ///< 4 pages of kPageSize colour bytes
  /// Palette tag of every pixel of each page. Only drawing writes kUnsettled:
  /// settling skips pages it has not marked.
  std::array<std::vector<uint8_t>, 4> Tags;
  int Front = 2, Back = 1, Work = 2;
  std::array<bool, 4> Psub{};
  int PalReq = -1;
  int Want = 0;
  int CurPal = 0;
  awvm::Music Music;
  double Clock = 0;
  int Part = -1;
  int ReqPart = -1;
  ResBytes Code, Poly, Poly2;
  std::array<int32_t, 64> PC{};
  std::array<int32_t, 64> ReqPC{};
  std::array<uint8_t, 64> State{};
  std::array<uint8_t, 64> ReqState{};
  int ip = 0;
  /// Instructions a thread may run in one frame without yielding before it
  /// is ended. Fuzzing lowers it to keep single inputs fast.
  int MaxSteps = 200000;
  /// Shape nodes all draws of one frame may visit; the rest of the frame's
  /// shapes are skipped. The game stays far below it (about 30000 at most);
  /// it bounds the work of malformed shape data. Fuzzing lowers it.
  int FrameShapes = 1 << 20;

  /// Makes the part current: loads its code and shapes, resets the threads
  /// (thread 0 at offset 0) and notes the part in the profile.
  Status LoadPart(int part);

  /// Runs one game frame. False when the run cannot go on (a part switch to
  /// a part outside the table).
  Result<bool> Frame();

  /// Draws a shape of data at (x, y) in game coordinates (exposed for the
  /// static renderer and tests).
  void drawShape(std::span<const uint8_t> data, int offset, int x, int y, int zoom, int colour,
                 int depth);
  /// Draws string number at a text column and row (exposed likewise).
  void drawText(int number, int column, int row, int colour);
  /// Gives the drawing that follows the whole frame budget of shape nodes
  /// (Frame does this itself; static rendering calls it per page).
  void resetFrameShapes() { frameShapes_ = FrameShapes; }
  /// Replaces unsettled tags of every page with Want.
  void settleAll();
  /// Replaces unsettled tags of one page with Want.
  void settle(int page);
  /// False when the page surely holds no unsettled tag (for checks).
  bool mayHoldUnsettled(int page) const { return unsettled_[page]; }

 private:
  friend VM New(Source&, const PartMap&, const std::vector<IVar>&, Profile*, FrameFunc,
                const StringMap*);

  enum class Flow { Continue, Yield, Stop };

  Status runThread(int i);
  Result<Flow> step(int o);
  void opCine(int o);
  void opSprite(int o);
  void fillPolygon(std::span<const uint8_t> data, int p, int x, int y, int zoom, int colour);
  void fillSpan(int row, int lo, int hi, int colour, uint8_t tag);
  void opFillPage(int page, int colour);
  void opCopy(int src, int dst);
  void opDisplay(int p);
  Status loadBitmap(int r);
  void record(double x);
  void recordInto(Profile& prof, double x);
  int pageOf(int n) const;
  double frameLength() const;
  int instrLen(int pos) const;

  uint8_t b() { return code_[ip++]; }
  int w() {
    int v = (code_[ip] << 8) | code_[ip + 1];
    ip += 2;
    return v;
  }

  const uint8_t* code_ = nullptr;
  int codeLen_ = 0;
  std::array<bool, 4> unsettled_{};  // page may hold kUnsettled tags
  int shapeBudget_ = 0;              // shape nodes left in the current draw
  int frameShapes_ = 0;              // shape nodes left in the current frame
  static StringMap noStrings_;
};

/// A new VM: variables 0 except 0x3C = 23100, then the initial settings in
/// order (signed 16-bit values); pages and tags zero; all threads inactive.
/// strings may be null (no strings).
VM New(Source& data, const PartMap& parts, const std::vector<IVar>& init, Profile* prof,
       FrameFunc onFrame, const StringMap* strings);

/// A 160 x 96 page decoded from a full-screen bitmap (all colour 0 when the
/// bitmap is shorter than 32000 bytes).
std::vector<uint8_t> DecodeBitmap(std::span<const uint8_t> bytes);

/// Frame length in seconds for a value of variable 0xFF.
double FrameLength(int32_t vFF);

}  // namespace polycart::awvm

#endif  // POLYCART_AWVM_VM_H_
