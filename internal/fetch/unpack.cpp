#include "fetch/unpack.h"

#include <algorithm>
#include <string>

namespace polycart::fetch {

namespace {

uint16_t le16(std::span<const uint8_t> b, size_t pos) {
  return static_cast<uint16_t>(b[pos] | (b[pos + 1] << 8));
}

// LZEXE's bit reader: 16-bit little-endian words interleaved with the byte
// stream. A word is fetched as soon as the previous one is used up, before
// any byte that follows it is read, exactly as the original loader does.
class lzBits {
 public:
  explicit lzBits(std::span<const uint8_t> stream) : s_(stream) {
    word_ = le16(s_, 0);
    pos_ = 2;
  }

  /// The next bit, or false with ok() cleared when a refill would run past
  /// the stream.
  bool take(int* bit) {
    *bit = word_ & 1;
    word_ >>= 1;
    if (--left_ == 0) {
      if (s_.size() - pos_ < 2) return false;
      word_ = le16(s_, pos_);
      pos_ += 2;
      left_ = 16;
    }
    return true;
  }

  size_t pos() const { return pos_; }
  size_t remaining() const { return s_.size() - pos_; }
  uint8_t byte() { return s_[pos_++]; }

 private:
  std::span<const uint8_t> s_;
  uint16_t word_ = 0;
  int left_ = 16;
  size_t pos_ = 0;
};

const char kFab[] = "*FAB*";

// Position of the first "*FAB*" in the bytes, or npos.
size_t findFab(std::span<const uint8_t> b) {
  auto it = std::search(b.begin(), b.end(), kFab, kFab + 5);
  return it == b.end() ? std::string::npos : static_cast<size_t>(it - b.begin());
}

}  // namespace

Result<LZEXEImage> UnLZEXE91(std::span<const uint8_t> exe) {
  if (exe.size() < 28 || exe[0] != 'M' || exe[1] != 'Z') {
    return Errorf("not a DOS MZ executable");
  }
  size_t imageStart = size_t{le16(exe, 8)} * 16;
  size_t marker = findFab(exe);
  if (marker == std::string::npos || marker < 247) {
    return Errorf("LZEXE 0.91 marker (*FAB*) not found");
  }
  size_t header = marker - 247;
  LZEXEImage out;
  out.CodeSegment = le16(exe, header + 2);
  size_t streamLen = size_t{le16(exe, header + 8)} * 16;
  if (imageStart + streamLen > exe.size() || streamLen < 2) {
    return Errorf("truncated LZEXE 0.91 stream");
  }
  lzBits in(exe.subspan(imageStart, streamLen));
  Bytes& dst = out.Image;
  int bit = 0;
  auto take = [&](int* b) { return in.take(b); };
  const char* truncatedBits = "LZEXE 0.91 bit stream truncated";

  for (;;) {
    if (!take(&bit)) return Error(truncatedBits);
    if (bit == 1) {
      if (in.remaining() == 0) return Errorf("LZEXE 0.91 literal truncated");
      dst.push_back(in.byte());
      continue;
    }
    size_t length = 0;
    size_t distance = 0;
    if (!take(&bit)) return Error(truncatedBits);
    if (bit == 1) {
      // Long match: 13-bit distance, length in the low three bits of H or
      // in an extra byte.
      if (in.remaining() < 2) return Errorf("LZEXE 0.91 long match truncated");
      unsigned lo = in.byte();
      unsigned hi = in.byte();
      distance = 0x10000 - (0xE000 | ((hi >> 3) << 8) | lo);
      if ((hi & 7) != 0) {
        length = (hi & 7) + 2;
      } else {
        if (in.remaining() == 0) return Errorf("LZEXE 0.91 extended length truncated");
        unsigned n = in.byte();
        if (n == 0) break;
        if (n == 1) continue;  // segment marker
        length = n + 1;
      }
    } else {
      int b1 = 0, b2 = 0;
      if (!take(&b1) || !take(&b2)) return Error(truncatedBits);
      length = static_cast<size_t>(2 * b1 + b2 + 2);
      if (in.remaining() == 0) return Errorf("LZEXE 0.91 short match truncated");
      distance = 0x10000 - (0xFF00 | in.byte());
    }
    if (dst.size() < distance) return Errorf("LZEXE 0.91 back-reference out of range");
    for (size_t i = 0; i < length; i++) dst.push_back(dst[dst.size() - distance]);
  }
  return out;
}

Result<Bytes> UnEXEPACK(std::span<const uint8_t> image, int codeSegment) {
  long long header = static_cast<long long>(codeSegment) * 16;
  if (header < 0 || header + 18 > static_cast<long long>(image.size())) {
    return Errorf("EXEPACK header out of range");
  }
  size_t h = static_cast<size_t>(header);
  bool rb14 = image[h + 14] == 'R' && image[h + 15] == 'B';
  bool rb16 = image[h + 16] == 'R' && image[h + 17] == 'B';
  if (!rb14 && !rb16) return Errorf("EXEPACK signature (RB) not found");
  Bytes out(size_t{le16(image, h + 12)} * 16, 0);

  // The packed stream ends at the header, below any 0xFF padding, and is
  // read backwards; the output is filled from its end.
  long long src = header;
  while (src > 0 && image[static_cast<size_t>(src - 1)] == 0xFF) src--;
  long long dst = static_cast<long long>(out.size());
  for (;;) {
    if (src < 3) return Errorf("EXEPACK stream truncated");
    uint8_t cmd = image[static_cast<size_t>(src - 1)];
    long long count = le16(image, static_cast<size_t>(src - 3));
    if (cmd == 0xB0 || cmd == 0xB1) {
      if (src == 3) return Errorf("EXEPACK fill truncated");
      uint8_t fill = image[static_cast<size_t>(src - 4)];
      if (dst - count < 0) return Errorf("EXEPACK output underflow");
      std::fill(out.begin() + (dst - count), out.begin() + dst, fill);
      src -= 4;
    } else if (cmd == 0xB2 || cmd == 0xB3) {
      long long from = src - 3 - count;
      if (from < 0 || dst - count < 0) return Errorf("EXEPACK copy out of bounds");
      std::copy(image.begin() + from, image.begin() + (src - 3), out.begin() + (dst - count));
      src = from;
    } else {
      return Errorf("unknown EXEPACK command 0x%02X", cmd);
    }
    if (cmd & 1) {
      if (static_cast<long long>(out.size()) < src) return Errorf("EXEPACK prefix exceeds output");
      std::copy(image.begin(), image.begin() + src, out.begin());
      return out;
    }
    dst -= count;
  }
}

}  // namespace polycart::fetch
