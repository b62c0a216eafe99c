#include "bytekiller/bytekiller.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace polycart::bytekiller {

namespace {

const char kTruncated[] = "ByteKiller stream is truncated";
const char kCorrupt[] =
    "ByteKiller stream is corrupt: a reference points past the end of the output";

// No code yields more than 256 bytes for fewer than 23 bits, so a stream of
// L bytes (at most 8L bits) can never unpack to more than this many bytes.
// A larger announced size would run out of bits anyway; refusing it up front
// keeps a few bytes of bad input from allocating gigabytes.
int64_t maxOutput(size_t inputLen) { return static_cast<int64_t>(inputLen) * 8 * 256 / 23 + 256; }

// The 32 bits of x in reverse order.
uint32_t reverse32(uint32_t x) {
  x = (x >> 1 & 0x55555555u) | (x & 0x55555555u) << 1;
  x = (x >> 2 & 0x33333333u) | (x & 0x33333333u) << 2;
  x = (x >> 4 & 0x0F0F0F0Fu) | (x & 0x0F0F0F0Fu) << 4;
  x = (x >> 8 & 0x00FF00FFu) | (x & 0x00FF00FFu) << 8;
  return x >> 16 | x << 16;
}

uint32_t be32(std::span<const uint8_t> d, size_t p) {
  return uint32_t(d[p]) << 24 | uint32_t(d[p + 1]) << 16 | uint32_t(d[p + 2]) << 8 | d[p + 3];
}

}  // namespace

Result<Decompressor> Decompressor::New(std::span<const uint8_t> input) {
  if (input.size() < 4) return Error(kTruncated);
  Decompressor d(input);
  uint32_t unpacked = be32(input, input.size() - 4);
  if (unpacked > maxOutput(input.size())) return Error(kTruncated);
  d.size = unpacked;
  d.dst.assign(unpacked, 0);
  d.dstPos = int64_t(unpacked) - 1;
  d.srcPos = int64_t(input.size()) - 8;
  if (!d.fetch(&d.crc) || !d.fetch(&d.bits)) return Error(kTruncated);
  d.crc ^= d.bits;
  return d;
}

bool Decompressor::fetch(uint32_t* word) {
  int64_t p = srcPos;
  srcPos = p - 4;
  if (p < 0 || p + 4 > int64_t(data.size())) return false;
  *word = be32(data, size_t(p));
  return true;
}

int Decompressor::nextBit() {
  int carry = bits & 1;
  bits >>= 1;
  if (bits != 0) return carry;
  uint32_t w;
  if (!fetch(&w)) {
    if (!err) err = Error(kTruncated);
    bits = 0x80000000u;
    return carry;
  }
  crc ^= w;
  bits = (w >> 1) | 0x80000000u;
  return w & 1;
}

uint32_t Decompressor::getBits(int n) {
  // Takes as many bits at a time as the reservoir holds below its sentinel;
  // the first bit taken is the most significant, so each chunk is reversed.
  // A refill goes through nextBit, which fetches the next word.
  uint32_t v = 0;
  while (n > 0) {
    int avail = bits == 0 ? 0 : 31 - std::countl_zero(bits);
    if (avail == 0) {
      v = (v << 1) | uint32_t(nextBit());
      n--;
      continue;
    }
    int k = std::min(n, avail);
    uint32_t chunk = bits & ((1u << k) - 1);
    bits >>= k;
    v = (v << k) | (reverse32(chunk) >> (32 - k));
    n -= k;
  }
  return v;
}

void Decompressor::copyLiteral(int n, int add) {
  int64_t count = int64_t(getBits(n)) + add + 1;
  int64_t before = size;
  size -= count;
  if (size < 0) {
    count = before;
    size = 0;
  }
  for (int64_t i = 0; i < count; i++) dst[size_t(dstPos - i)] = uint8_t(getBits(8));
  dstPos -= count;
}

void Decompressor::copyReference(int n, int64_t count) {
  int64_t before = size;
  size -= count;
  if (size < 0) {
    count = before;
    size = 0;
  }
  int64_t offset = getBits(n);
  // The source lies above the byte being written; the highest source byte
  // of the run is the first one, at dstPos + offset.
  if (dstPos + offset >= int64_t(dst.size())) {
    if (!err) err = Error(kCorrupt);
    size = 0;
    return;
  }
  for (int64_t i = 0; i < count; i++) {
    dst[size_t(dstPos - i)] = dst[size_t(dstPos - i + offset)];
  }
  dstPos -= count;
}

Decompressor::Outcome Decompressor::Run() {
  // Decoding stops at the first recorded error: once the bits have run out
  // the result is that error whatever follows.
  while (size > 0 && !err) {
    if (nextBit() == 1) {
      switch (getBits(2)) {
        case 0:
          copyReference(9, 3);
          break;
        case 1:
          copyReference(10, 4);
          break;
        case 2: {
          int64_t count = int64_t(getBits(8)) + 1;
          copyReference(12, count);
          break;
        }
        default:
          copyLiteral(8, 8);
          break;
      }
    } else if (nextBit() == 1) {
      copyReference(8, 2);
    } else {
      copyLiteral(3, 0);
    }
  }
  Outcome o;
  o.out = std::move(dst);
  o.checkOk = crc == 0;
  o.err = std::move(err);
  return o;
}

Result<Bytes> Decompress(std::span<const uint8_t> input) {
  auto d = Decompressor::New(input);
  if (!d.ok()) return d.error();
  Decompressor::Outcome o = d->Run();
  if (o.err) return *o.err;
  if (!o.checkOk) return Error("ByteKiller decompression CRC mismatch!");
  return std::move(o.out);
}

}  // namespace polycart::bytekiller
