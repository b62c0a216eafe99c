// DPCM samples: trim, resample, filter and delta-encode the hero sounds,
// then pack the distinct encodings into banks, longest first.
#include "sfx/dpcm.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>

#include "sfx/sfx.h"

namespace polycart::sfx {
namespace {

constexpr double kPi = 3.141592653589793;
// Resampled signals longer than this many bits are faded out and cut so
// that the sample stays within 4081 bytes.
constexpr size_t kMaxBits = 32584;
constexpr size_t kFadeBits = 256;

const HeroDPCMSpec kHeroRows[] = {
    {9, "Ferrari rev & tire skid", 11190, 12, 0x40},
    {10, "Thunderclap / lightning explosion", 11188, 12, 0x40},
    {14, "Earthquake / thunder roll", 5104, 13, 0x40},
    {15, "Heavy boom / teleport thud", 1950, 13, 0x40},
    {45, "Lester death scream", 7684, 13, 0x80},
    {48, "Black Beast roar", 13374, 12, 0x40},
    {62, "Colossal beast crash", 8622, 13, 0x40},
    {75, "Water splash", 5094, 13, 0x40},
    {82, "Alien laser pistol shot", 4130, 13, 0x40},
    {86, "Disintegration laser blast", 11330, 12, 0x40},
    {87, "Shield-buster plasma blast", 5420, 13, 0x40},
    {90, "Crumbling rock / door smash", 8100, 13, 0x40},
    {93, "Heavy plasma door blast", 5640, 13, 0x40},
    {100, "Alien guard hit grunt", 2724, 13, 0x80},
    {103, "Metal cage crash", 4848, 13, 0x40},
    {107, "Shattering glass cascade", 20934, 11, 0x40},
    {108, "Water splash (alias 0x4B)", 5094, 13, 0x40},
    {111, "Alien teleporter ray", 17500, 12, 0x40},
    {112, "Alien voice: A-LES-TA!", 3472, 13, 0x80},
    {113, "Alien voice: NO!", 2532, 13, 0x80},
    {114, "Alien voice: MOO-CHA-NA!", 6538, 13, 0x80},
    {115, "Alien voice: MAI-TU-BA!", 9682, 12, 0x80},
    {116, "Rockfall / explosive blast", 9264, 13, 0x40},
    {117, "Alien guard dying scream", 4886, 13, 0x80},
    {122, "Struggle gasp", 5240, 13, 0x80},
    {136, "Cave creature groan / roar", 9340, 13, 0x40},
    {140, "Tank cannon explosion", 17432, 12, 0x40},
    {142, "Tank plasma blast", 16328, 12, 0x40},
};

const std::map<int, HeroDPCMSpec>& heroByRes() {
  static const std::map<int, HeroDPCMSpec> byRes = [] {
    std::map<int, HeroDPCMSpec> m;
    for (const HeroDPCMSpec& row : kHeroRows) m[row.Res] = row;
    return m;
  }();
  return byRes;
}

using Digest = std::array<uint8_t, 32>;

Digest sha256(const Bytes& data) {
  Digest d{};
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), d.data(), &len, EVP_sha256(), nullptr);
  return d;
}

struct uniqueBlob {
  Digest hash;
  Bytes data;
  std::vector<const DPCMSample*> samples;
  int bank = 0;
  uint8_t addr64 = 0;
  bool placed = false;
};

int roundUp64(int n) { return (n + 63) / 64 * 64; }

// First fit over the existing banks, else a new bank while the limit allows.
void place(uniqueBlob& blob, std::vector<DPCMBank>& banks, int firstBank, int bankLimit) {
  int len = static_cast<int>(blob.data.size());
  int span = roundUp64(len);
  for (DPCMBank& bank : banks) {
    int off = roundUp64(bank.Used);
    if (off + len > kDPCMBankSize) continue;
    std::copy(blob.data.begin(), blob.data.end(), bank.Buf.begin() + off);
    bank.Used = std::min(off + span, kDPCMBankSize);
    blob.bank = bank.Num;
    blob.addr64 = static_cast<uint8_t>(off / 64);
    blob.placed = true;
    return;
  }
  if (static_cast<int>(banks.size()) >= bankLimit) return;
  DPCMBank bank;
  bank.Num = firstBank + static_cast<int>(banks.size());
  bank.Buf.assign(kDPCMBankSize, 0x55);
  std::copy(blob.data.begin(), blob.data.end(), bank.Buf.begin());
  bank.Used = std::min(span, kDPCMBankSize);
  blob.bank = bank.Num;
  blob.addr64 = 0;
  blob.placed = true;
  banks.push_back(std::move(bank));
}

}  // namespace

double DMCRate(int rateIdx) { return kCPUClock / kDMCPeriod[std::clamp(rateIdx, 0, 15)]; }

const std::vector<HeroDPCMSpec>& HeroDPCMTable() {
  static const std::vector<HeroDPCMSpec> rows(std::begin(kHeroRows), std::end(kHeroRows));
  return rows;
}

bool HeroRowFits(const HeroDPCMSpec& row, std::span<const uint8_t> bytes) {
  if (bytes.size() < kMinSound) return false;
  if (row.Expected > 0) {
    long long diff = static_cast<long long>(bytes.size()) - row.Expected;
    if (std::llabs(diff) > LengthTolerance(row.Expected)) return false;
  }
  return SoundPeak(bytes) >= 4;
}

std::optional<HeroDPCMSpec> LookupHeroDPCM(int res, std::span<const uint8_t> bytes) {
  auto it = heroByRes().find(res);
  if (it == heroByRes().end() || !HeroRowFits(it->second, bytes)) return std::nullopt;
  return it->second;
}

Result<std::vector<double>> extractActivePCM(std::span<const uint8_t> bytes) {
  if (bytes.size() < kMinSound) return Errorf("dpcm: sound resource too short");
  size_t count = bytes.size() - 8;
  std::vector<double> x(count);
  double peak = 0;
  for (size_t k = 0; k < count; k++) {
    x[k] = static_cast<int8_t>(bytes[8 + k]) * 0.0078125;
    peak = std::max(peak, std::fabs(x[k]));
  }
  if (peak < 0.03125) return Errorf("dpcm: sound resource is silent");
  double threshold = std::max(0.015625, 0.03 * peak);
  size_t start = 0;
  while (start < count && std::fabs(x[start]) < threshold) start++;
  size_t stop = count;
  for (size_t k = count; k-- > start;) {
    if (std::fabs(x[k]) >= threshold) {
      stop = k + 1;
      break;
    }
  }
  size_t lo = start >= 8 ? start - 8 : 0;
  size_t hi = std::min(stop + 16, count);
  std::vector<double> out(x.begin() + lo, x.begin() + hi);
  double mean = 0;
  for (double v : out) mean += v;
  mean /= static_cast<double>(out.size());
  for (double& v : out) v -= mean;
  return out;
}

std::vector<double> resampleSinc(const std::vector<double>& x, double sourceRate,
                                 double targetRate) {
  if (x.empty()) return {};
  double ratio = targetRate / sourceRate;
  long long m = std::max(1LL, std::llround(static_cast<double>(x.size()) * ratio));
  double c = 0.9, h = 4;
  if (ratio < 1) {
    c = 0.88 * ratio;
    h = 4 / ratio;
  }
  long long last = static_cast<long long>(x.size()) - 1;
  std::vector<double> y(static_cast<size_t>(m));
  for (long long i = 0; i < m; i++) {
    double t = static_cast<double>(i) / ratio;
    long long lo = std::max(0LL, static_cast<long long>(std::floor(t - h)));
    long long hi = std::min(static_cast<long long>(std::ceil(h + t)), last);
    double acc = 0, wsum = 0;
    for (long long j = lo; j <= hi; j++) {
      double d = static_cast<double>(j) - t;
      double a = c * d;
      double s = std::fabs(a) < 1e-8 ? 1 : std::sin(kPi * a) / (kPi * a);
      double u = d / h;
      if (std::fabs(u) >= 1) continue;
      double w = s * ((std::cos(kPi * u) + 1) * 0.5);
      acc = x[static_cast<size_t>(j)] * w + acc;
      wsum = wsum + w;
    }
    y[static_cast<size_t>(i)] = wsum > 0 ? acc / wsum : 0;
  }
  return y;
}

Result<DPCMSample> encodeActiveDPCM(const std::vector<double>& x, int rateIdx, double sourceRate) {
  double rate = DMCRate(rateIdx);
  std::vector<double> y = resampleSinc(x, sourceRate, rate);
  if (y.empty()) return Errorf("dpcm: empty resampled buffer");
  if (y.size() > kMaxBits) {
    for (size_t k = 0; k < kFadeBits; k++) {
      y[kMaxBits - kFadeBits + k] *=
          (1 + std::cos((static_cast<double>(k) * kPi) * 0.00390625)) * 0.5;
    }
    y.resize(kMaxBits);
  }
  double fc = std::min(5200.0, 0.42 * rate);
  double q = std::exp((-6.283185307179586 * fc) / rate);
  double s = 0;
  double peak = 0;
  for (double& v : y) {
    s = s + (v - s) * (1 - q);
    v = s;
    peak = std::max(peak, std::fabs(v));
  }
  if (peak < 1e-6) return Errorf("dpcm: silent after resampling");

  size_t nb = (y.size() + 23) / 8;
  size_t L = std::min<size_t>(255, (nb + 14) / 16);
  DPCMSample out;
  out.RateIdx = rateIdx;
  out.Data.assign(16 * L + 1, 0);
  int level = 64;
  double gain = 50 / peak;
  for (size_t k = 0; k < 8 * out.Data.size(); k++) {
    double target = k < y.size() ? std::clamp(y[k] * gain + 64, 2.0, 125.0) : 64;
    if (target > level) {
      out.Data[k / 8] |= static_cast<uint8_t>(1 << (k % 8));
      if (level <= 125) level += 2;
    } else if (level >= 2) {
      level -= 2;
    }
  }
  return out;
}

Result<DPCMSample> EncodeHeroDPCM(int res, const std::string& name, int /*expected*/, int maxRate,
                                  uint8_t flags, std::span<const uint8_t> bytes) {
  Result<std::vector<double>> x = extractActivePCM(bytes);
  if (!x.ok()) return x.error();
  double duration = static_cast<double>(x->size()) / kSampleRate;
  int i = maxRate >= 1 && maxRate <= 15 ? maxRate : 12;
  for (; i >= 0; i--) {
    double bits = std::ceil(DMCRate(std::min(i, 15)) * duration);
    if ((static_cast<long long>(bits) + 71) / 8 <= kDPCMMaxBytes) break;
  }
  if (i < 0) i = 0;
  Result<DPCMSample> sample = encodeActiveDPCM(*x, i, kSampleRate);
  if (!sample.ok()) return sample.error();
  sample->Res = res;
  sample->Name = name;
  sample->Flags = flags;
  return sample;
}

DPCMPack PackDPCM(const std::vector<DPCMSample>& samples, int firstBank, int bankLimit) {
  DPCMPack pack;
  if (samples.empty() || bankLimit <= 0) {
    pack.dropped = static_cast<int>(samples.size());
    return pack;
  }
  std::vector<uniqueBlob> blobs;
  std::map<Digest, size_t> byHash;
  for (const DPCMSample& s : samples) {
    if (s.Data.empty() || s.Data.size() > static_cast<size_t>(kDPCMMaxBytes)) {
      pack.dropped++;
      continue;
    }
    Digest h = sha256(s.Data);
    auto it = byHash.find(h);
    if (it != byHash.end()) {
      blobs[it->second].samples.push_back(&s);
      continue;
    }
    byHash[h] = blobs.size();
    blobs.push_back({h, s.Data, {&s}});
  }
  std::stable_sort(blobs.begin(), blobs.end(), [](const uniqueBlob& a, const uniqueBlob& b) {
    if (a.data.size() != b.data.size()) return a.data.size() > b.data.size();
    return a.samples[0]->Res < b.samples[0]->Res;
  });
  for (uniqueBlob& blob : blobs) {
    place(blob, pack.banks, firstBank, bankLimit);
    if (!blob.placed) {
      pack.dropped += static_cast<int>(blob.samples.size());
      continue;
    }
    int len = static_cast<int>(blob.data.size());
    for (const DPCMSample* s : blob.samples) {
      pack.entries.push_back({s->Res, s->Name, blob.bank, blob.addr64,
                              static_cast<uint8_t>((len - 1) / 16), s->RateIdx, s->Flags, len});
    }
  }
  std::stable_sort(pack.entries.begin(), pack.entries.end(),
                   [](const DPCMEntry& a, const DPCMEntry& b) { return a.Res < b.Res; });
  return pack;
}

}  // namespace polycart::sfx
