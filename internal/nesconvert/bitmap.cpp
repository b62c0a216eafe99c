/*
 * Turns a planar 320 x 200 picture into a 160 x 96 page of 2-bit pixels with a sub-palette number
 * per 8 x 8 tile. ConvertBitmap checks the size, averages source pixels into an RGB image, gives
 * each tile the sub-palette with the smallest summed colour distance, dithers inside those choices
 * and packs the result with PageBytes. The tile choice must finish before dithering starts,
 * because dithering changes the image that both steps read.
 */
#include "nesconvert/bitmap.h"

#include <cmath>
#include <limits>

#include "colourplan/colour.h"

namespace polycart::nesconvert {

using awbase::PySum;
using awbase::RGB;
using colourplan::WeightedDist;

namespace {
constexpr int kBitmapBytes = 32000;
constexpr int kW = 160, kH = 96;
}  // namespace

int BitmapPixel(std::span<const uint8_t> bm, int x, int y) {
  int c = 0;
  for (int m = 0; m < 4; m++) {
    uint8_t byte = bm[8000 * m + 40 * y + x / 8];
    c |= ((byte >> (7 - x % 8)) & 1) << m;
  }
  return c;
}

std::pair<int, bool> BitmapMainColour(std::span<const uint8_t> bm) {
  if (bm.size() < kBitmapBytes) return {0, false};
  std::array<int, 16> count{};
  // Step 7 does not divide the 40-byte row, so the sampled columns shift from row to row; 1143
  // bytes give 9144 pixels.
  for (int i = 0; i < 8000; i += 7) {
    for (int j = 0; j < 8; j++) {
      int c = 0;
      for (int m = 0; m < 4; m++) c |= ((bm[i + 8000 * m] >> j) & 1) << m;
      count[c]++;
    }
  }
  int best = 0;
  // The strict comparison leaves a tie with the lower index.
  for (int c = 1; c < 16; c++)
    if (count[c] > count[best]) best = c;
  return {best, true};
}

Offer DefaultOffer(const std::array<int, 16>& lut, const std::array<RGB, 16>& colours) {
  Offer offer;
  for (int s = 0; s < 4; s++) {
    offer[s].push_back(OfferEntry{0, RGB{}});
    for (int j = 1; j <= 3; j++) {
      std::vector<int> members;
      // lut holds the sub-palette in bits 6-7 and the pixel value in bits 0-1.
      for (int c = 0; c < 16; c++)
        if (lut[c] >> 6 == s && (lut[c] & 3) == j) members.push_back(c);
      if (members.empty()) {
        // A value this sub-palette lacks borrows the colours that sub-palette 0 has for it (lut
        // below 64).
        for (int c = 0; c < 16; c++)
          if ((lut[c] & 3) == j && lut[c] < 64) members.push_back(c);
      }
      // With no colour even there, the value is not offered, which also avoids dividing by zero.
      if (members.empty()) continue;
      std::vector<double> r, g, b;
      for (int c : members) {
        r.push_back(colours[c].R);
        g.push_back(colours[c].G);
        b.push_back(colours[c].B);
      }
      double n = double(members.size());
      offer[s].push_back(OfferEntry{j, RGB{PySum(r) / n, PySum(g) / n, PySum(b) / n}});
    }
  }
  return offer;
}

namespace {

// The first offer entry nearest to the colour, and its distance.
std::pair<const OfferEntry*, double> nearest(const std::vector<OfferEntry>& list, const RGB& c) {
  const OfferEntry* best = nullptr;
  double bestD = std::numeric_limits<double>::infinity();
  for (const OfferEntry& e : list) {
    double d = WeightedDist(c, e.V);
    // A tie keeps the earlier entry. NaN is never less, so a list with only NaN distances gives
    // null and infinity.
    if (d < bestD) {
      bestD = d;
      best = &e;
    }
  }
  return {best, bestD};
}

// The 160 x 96 image: each pixel the mean of its two or three source rows
// by two source columns.
std::vector<RGB> downsample(std::span<const uint8_t> bm, const std::array<RGB, 16>& colours) {
  std::vector<RGB> img(kW * kH);
  std::vector<double> r, g, b;
  for (int i = 0; i < kH; i++) {
    // Row i covers source rows d up to but not including e: row 0 takes 0-1, row 11 takes 22-24.
    int d = int(std::floor(i * 200.0 / 96));
    int e = std::min(200, std::max(d + 1, int(std::floor((i + 1) * 200.0 / 96))));
    for (int j = 0; j < kW; j++) {
      r.clear();
      g.clear();
      b.clear();
      for (int x = 2 * j; x <= 2 * j + 1; x++) {
        for (int y = d; y < e; y++) {
          const RGB& c = colours[BitmapPixel(bm, x, y)];
          r.push_back(c.R);
          g.push_back(c.G);
          b.push_back(c.B);
        }
      }
      double n = double(r.size());
      img[i * kW + j] = RGB{PySum(r) / n, PySum(g) / n, PySum(b) / n};
    }
  }
  return img;
}

}  // namespace

Result<Bytes> ConvertBitmap(std::span<const uint8_t> bm, const std::optional<Offer>& given,
                            const std::array<int, 16>& lut, const std::array<RGB, 16>& colours) {
  if (bm.size() < kBitmapBytes)
    return Errorf("bitmap resource is %d bytes, expected 32000", int(bm.size()));
  std::vector<RGB> img = downsample(bm, colours);
  Offer offer = given ? *given : DefaultOffer(lut, colours);
  // The dither loop falls back on entry 0 of a list, so no list may be empty.
  for (int s = 0; s < 4; s++)
    if (offer[s].empty()) offer[s].push_back(OfferEntry{0, RGB{}});

  std::vector<int> tiles(240);
  std::vector<double> errs(64);
  for (int t = 0; t < 240; t++) {
    int tr = t / 20, tc = t % 20;
    double bestE = std::numeric_limits<double>::infinity();
    for (int s = 0; s < 4; s++) {
      errs.clear();
      for (int y = 8 * tr; y < 8 * tr + 8; y++)
        for (int x = 8 * tc; x < 8 * tc + 8; x++)
          errs.push_back(nearest(offer[s], img[y * kW + x]).second);
      double e = PySum(errs);
      if (s == 0 || e < bestE) {
        bestE = e;
        tiles[t] = s;
      }
    }
  }

  std::vector<std::array<int, 160>> pixels(kH);
  auto spread = [&](int x, int y, double w, const RGB& err) {
    // Error that would leave the image is dropped; y needs no lower check because the calls pass y
    // or y + 1.
    if (x < 0 || x >= kW || y >= kH) return;
    RGB& c = img[y * kW + x];
    // Floyd-Steinberg (weights in sixteenths), damped to 0.75 so that flat
    // areas of a 4-colour tile are not covered in dither noise.
    c.R += w * err.R * 0.0625 * 0.75;
    c.G += w * err.G * 0.0625 * 0.75;
    c.B += w * err.B * 0.0625 * 0.75;
  };
  for (int y = 0; y < kH; y++) {
    for (int x = 0; x < kW; x++) {
      const RGB cur = img[y * kW + x];
      const OfferEntry* e = nearest(offer[tiles[(y / 8) * 20 + x / 8]], cur).first;
      if (!e) e = &offer[tiles[(y / 8) * 20 + x / 8]][0];  // a NaN colour matches nothing
      pixels[y][x] = e->I & 3;
      RGB err{cur.R - e->V.R, cur.G - e->V.G, cur.B - e->V.B};
      // All four targets come later in the scan, so a pixel is matched only after its share of the
      // error has arrived. The weights add up to 16, so with the damping three quarters of the
      // error moves on.
      spread(x + 1, y, 7, err);
      spread(x - 1, y + 1, 3, err);
      spread(x, y + 1, 5, err);
      spread(x + 1, y + 1, 1, err);
    }
  }
  return PageBytes(pixels, tiles);
}

// The low bit of a value goes to byte x / 8 of its row, the high bit 20 bytes further: value 2 at
// x = 9 sets 0x40 in byte 21. Missing rows stay zero.
Bytes PageBytes(const std::vector<std::array<int, 160>>& pixels, const std::vector<int>& tiles) {
  Bytes out(kPageBytes, 0);
  for (int r = 0; r < kH && r < int(pixels.size()); r++) {
    for (int x = 0; x < kW; x++) {
      int v = pixels[r][x];
      int bit = 7 - x % 8;
      out[40 * r + x / 8] |= uint8_t((v & 1) << bit);
      out[40 * r + x / 8 + 20] |= uint8_t(((v >> 1) & 1) << bit);
    }
  }
  for (size_t i = 0; i < tiles.size() && i < 240; i++) out[3840 + i] = uint8_t(tiles[i] << 6);
  return out;
}

}  // namespace polycart::nesconvert
