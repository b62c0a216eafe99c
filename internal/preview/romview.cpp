/*
 * Decodes the directory tables from the ROM's bytes on each call and keeps only a span, so the
 * caller must keep the bytes alive. Directory reads go through Dir to At, which gives 0 outside a
 * bank or the file. The list walks end at a marker or at the window's end.
 */
#include "preview/romview.h"

#include "sfx/script.h"

namespace polycart::preview {

namespace {

constexpr int kHeader = 16;
constexpr int kBank = 8192;
constexpr int kWindow = 0xA000;
constexpr int kDirBank = 5;

}  // namespace

int RomView::Banks() const {
  // The size check keeps the unsigned subtraction from wrapping on a file shorter than the header.
  return file_.size() < kHeader ? 0 : static_cast<int>((file_.size() - kHeader) / kBank);
}

uint8_t RomView::At(int bank, int offset) const {
  if (bank < 0 || offset < 0 || offset >= kBank) return 0;
  size_t i = kHeader + static_cast<size_t>(bank) * kBank + static_cast<size_t>(offset);
  return i < file_.size() ? file_[i] : 0;
}

Bytes RomView::Block(int bank, int offset, int n) const {
  Bytes out;
  out.reserve(static_cast<size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; i++) {
    int o = offset + i;
    // From offset 8190, four bytes are the last two of this bank and the first two of the next.
    out.push_back(At(bank + o / kBank, o % kBank));
  }
  return out;
}

uint8_t RomView::Dir(int addr) const { return At(kDirBank, addr - kWindow); }

std::vector<PartRecord> RomView::Parts() const {
  std::vector<PartRecord> out;
  for (int i = 0; i < 16; i++) {
    int a = kWindow + 16 + 8 * i;
    PartRecord r;
    r.Part = 16000 + i;
    r.CodeBank = Dir(a);
    r.PolyBank = Dir(a + 1);
    r.Poly2Bank = Dir(a + 2);
    r.PalBank = Dir(a + 3);
    r.ColAddr = Dir16(a + 4);
    r.BmpAddr = Dir16(a + 6);
    if (r.PalBank != 0) out.push_back(r);  // byte 3 is never 0 for a converted part
  }
  return out;
}

std::vector<BitmapEntry> RomView::Bitmaps(const PartRecord& p) const {
  std::vector<BitmapEntry> out;
  // Reads past the window give 0, never the 0xFF marker, so the address bound is what ends an
  // unterminated list.
  for (int a = p.BmpAddr; a >= kWindow && a + 1 < kWindow + kBank && Dir(a) != 0xFF; a += 2)
    out.push_back({Dir(a), Dir(a + 1)});
  return out;
}

int RomView::BlockNes(const PartRecord& p, int pal, int s, int v) const {
  // Palette 1, sub-palette 2, value 3 is byte 32 + 16 + 8 + 3 = 59 of the block.
  return At(p.PalBank, p.ColAddr - kWindow + 32 + 16 * (pal & 31) + 4 * (s & 3) + (v & 3)) & 0x3F;
}

std::vector<SoundEntry> RomView::Sounds() const {
  std::vector<SoundEntry> out;
  for (int a = Dir16(kWindow + 144); a >= kWindow && a + 4 < kWindow + kBank && Dir(a) != 0xFF;
       a += 5) {
    SoundEntry e;
    e.Res = Dir(a);
    if (Dir(a + 2) & 0x80) {
      e.Script = true;
      e.Mode = Dir(a + 2);
      // The script's items up to its end byte.
      for (int s = Dir16(a + 3); s < kWindow + kBank;) {
        uint8_t op = Dir(s);
        int n = sfx::ScriptOperands(op);
        // An unknown opcode has no length to step over, so the script ends there.
        if (n < 0) break;
        for (int i = 0; i <= n; i++) e.ScriptBytes.push_back(Dir(s + i));
        if (op == sfx::opEnd) break;
        s += n + 1;
      }
    } else {
      for (int i = 0; i < 4; i++) e.Tone[static_cast<size_t>(i)] = Dir(a + 1 + i);
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<MusicEntry> RomView::Music() const {
  std::vector<MusicEntry> out;
  // Resource numbers take two bytes here, so the end marker does too.
  for (int a = Dir16(kWindow + 12); a >= kWindow && a + 2 < kWindow + kBank && Dir16(a) != 0xFFFF;
       a += 3)
    out.push_back({Dir16(a), Dir(a + 2)});
  return out;
}

std::vector<DPCMEntry> RomView::DPCM() const {
  std::vector<DPCMEntry> out;
  for (int a = Dir16(kWindow + 162); a >= kWindow && a + 4 < kWindow + kBank && Dir(a) != 0xFF;
       a += 5) {
    // The last byte holds two fields: 0x4F gives flags 0x40 and rate 15.
    out.push_back(
        {Dir(a), Dir(a + 1), Dir(a + 2), Dir(a + 3), Dir(a + 4) & 0xF0, Dir(a + 4) & 0x0F});
  }
  return out;
}

}  // namespace polycart::preview
