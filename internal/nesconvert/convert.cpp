/*
 * Carries one conversion object through a fixed sequence of steps, where a returned error ends the
 * run. The parts that load are chosen first, an optional colour profile is taken over them, and
 * then each part is packed: its resources and converted bitmaps go to ROM banks, and a directory
 * record ties the banks and addresses together. The shared tables and the image follow.
 * convertInto holds that order; the two public entry points differ in whether they pass it an
 * output path and in what they move out of the object afterwards.
 */
#include "nesconvert/convert.h"

#include <algorithm>
#include <optional>
#include <set>

#include "awvm/profiler.h"
#include "awvm/vm.h"
#include "nesconvert/bitmap.h"
#include "nesconvert/colourblock.h"
#include "nesconvert/colourmap.h"
#include "nesconvert/tables.h"

namespace polycart::nesconvert {

std::vector<awbase::PartRes> sortedPartRes(const std::map<int, awbase::PartRes>& parts) {
  std::vector<awbase::PartRes> out;
  for (const auto& [pid, r] : parts) {
    awbase::PartRes pr = r;
    // The map key decides the part number, replacing on the copy whatever PID the entry carried;
    // the caller's map is not changed.
    pr.PID = pid;
    out.push_back(pr);
  }
  std::stable_sort(out.begin(), out.end(), [](const awbase::PartRes& a, const awbase::PartRes& b) {
    return a.PID < b.PID;
  });
  return out;
}

// Does no sorting of its own: the ascending order rests on Resources being a container that
// iterates in order.
std::vector<int> sortedScanResources(const awbase::ScanOut& scan) {
  return std::vector<int>(scan.Resources.begin(), scan.Resources.end());
}

// The range test comes before the index, so a negative number or one past the last entry answers
// false instead of reading outside Entries.
bool conversion::isType(int num, int type) const {
  return num >= 0 && static_cast<size_t>(num) < data->Entries.size() &&
         data->Entries[static_cast<size_t>(num)].Type == type;
}

namespace {

using awbase::kPartBase;
using awbase::kTypeBitmap;

std::string lutRepr(const std::array<int, 16>& lut) {
  std::string s = "[";
  for (size_t i = 0; i < lut.size(); i++) {
    if (i > 0) s += ", ";
    s += std::to_string(lut[i]);
  }
  return s + "]";
}

// For example {18, 300} becomes "0x0012, 0x012C"; an empty list gives an empty string.
std::string hexList(const std::vector<int>& xs) {
  std::string s;
  for (size_t i = 0; i < xs.size(); i++) {
    if (i > 0) s += ", ";
    s += Sprintf("0x%04X", xs[i]);
  }
  return s;
}

/// Loads a part's resources in order; the first failure leaves it out.
Status loadPart(awbase::Data& data, const awbase::PartRes& r) {
  for (int num : {r.Pal, r.Code, r.Poly}) {
    auto res = data.Load(num);
    if (!res.ok()) return res.error();
  }
  // Zero in Poly2 means the part has no second polygon resource, a rule packPart follows as well.
  if (r.Poly2 != 0) {
    auto res = data.Load(r.Poly2);
    if (!res.ok()) return res.error();
  }
  return Ok();
}

// A part that fails to load is logged and skipped, not fatal. parts keeps the packing order and
// partMap serves lookups by number; both must hold the same parts, so they are filled together.
Status chooseParts(conversion& c) {
  for (const awbase::PartRes& r : sortedPartRes(PartTable(*c.cfg))) {
    Status st = loadPart(*c.data, r);
    if (!st.ok()) {
      c.log(Sprintf("  part %d left out: %s", r.PID, st.error().message().c_str()));
      continue;
    }
    c.parts.push_back({r.PID, r});
    c.partMap[r.PID] = r;
  }
  if (c.parts.empty()) return Error("no complete part found");
  // Without a configured first part the lowest number that loaded is taken: if 16000 is left out
  // and 16001 loads, the start is 16001.
  c.firstPart = c.cfg->HasFirstPart ? c.cfg->FirstPart : c.parts.front().pid;
  // A configured first part may be unknown or among those left out above, so it has to be checked
  // before the profiler starts from it.
  if (!c.partMap.count(c.firstPart)) {
    return Errorf("first part %d is not in the data", c.firstPart);
  }
  return Ok();
}

Status runProfile(conversion& c) {
  auto strings = LoadStrings(*c.cfg);
  if (!strings.ok()) return strings.error();
  awvm::FrameFunc onFrame;
  if (c.progress) {
    // Only watches: the profile does not depend on it.
    int frames = 0;
    onFrame = [&c, frames](const awvm::VM& vm, std::span<const uint8_t>, int) mutable {
      if (++frames % 500 == 0) {
        c.status(Sprintf("profiling colours: part %d, %.0f s played", vm.Part, vm.Clock));
      }
    };
  }
  c.status("profiling colours");
  awvm::DataSource src(*c.data);
  auto prof = awvm::RunProfile(src, c.partMap, c.firstPart, c.cfg->InitialVars, &*strings,
                               c.cfg->ProfileDemo3, c.cfg->ProfileWalkers, c.cfg->ProfileSeconds,
                               onFrame, c.logf);
  if (!prof.ok()) return prof.error();
  c.profile = std::move(*prof);
  return Ok();
}

Result<std::optional<int>> mainColour(conversion& c, const awbase::ScanOut& scan) {
  return PartMainColour(*c.data, scan);
}

struct placedBlock {
  int bank = 0;
  int addr = 0;
};

/// Puts a colour block in the directory bank (small conversions) or the
/// first palette bank with room, opening a new one when none has.
placedBlock placeColourBlock(conversion& c, const Bytes& block) {
  if (c.parts.size() <= 3) {
    // An address of 0 means the directory did not take the block, and the search goes on in the
    // palette banks.
    if (int addr = c.dir.TryColourBlock(block); addr != 0) return {kDirBank, addr};
  }
  for (palBank& pb : c.palBanks) {
    // First fit, with an exact fit allowed. With 0x300 bytes used, a 0x200 byte block is copied to
    // offset 0x300, gets address kWindowBase + 0x300 and leaves used at 0x500.
    if (pb.used + static_cast<int>(block.size()) <= kBankSize) {
      std::copy(block.begin(), block.end(), pb.buf.begin() + pb.used);
      int addr = kWindowBase + pb.used;
      pb.used += static_cast<int>(block.size());
      return {pb.num, addr};
    }
  }
  palBank pb;
  pb.num = c.rom.nextBank++;
  pb.buf.assign(kBankSize, 0xFF);
  size_t n = std::min<size_t>(block.size(), kBankSize);
  std::copy_n(block.begin(), n, pb.buf.begin());
  pb.used = static_cast<int>(block.size());
  c.palBanks.push_back(std::move(pb));
  // pb was moved from on the line before, so the number is read from the stored bank.
  return {c.palBanks.back().num, kWindowBase};
}

/// What a part's bitmaps need from its colour planning.
struct bitmapInputs {
  int part = 0;
  // The pointers here and below borrow packPart's locals, which outlive the call to packBitmaps;
  // nothing is owned.
  const awbase::ScanOut* scan = nullptr;
  const PartColourMap* colours = nullptr;
  const awbase::Palettes* palettes = nullptr;
  const std::map<int, colourplan::Plan>* plans = nullptr;
};

/// The offer of a planned palette: pixel values 0..3 of each sub-palette
/// with the colours the plan puts there (black for the backdrop slot).
Offer planOffer(const colourplan::Plan& plan, const awbase::Palette& pal) {
  Offer offer;
  for (int s = 0; s < 4; s++) {
    for (int j = 0; j < 4; j++) {
      int idx = plan.Slot[s][j];
      // An index outside 0 to 15 marks a slot without a palette colour. A row of {-1, 3, 7, 12}
      // offers black for pixel value 0 and palette colours 3, 7 and 12 for values 1 to 3.
      awbase::RGB v = (idx >= 0 && idx < 16) ? pal[idx] : awbase::RGB{0, 0, 0};
      offer[s].push_back({j, v});
    }
  }
  return offer;
}

bool allBlack(const awbase::Palette& pal) {
  return std::all_of(pal.begin(), pal.end(),
                     [](const awbase::RGB& c) { return c == awbase::RGB{}; });
}

/// Converts and places the part's bitmaps; returns the bitmap list.
Result<Bytes> packBitmaps(conversion& c, const bitmapInputs& in) {
  Bytes list;
  for (int b : sortedScanResources(*in.scan)) {
    // Numbers are stored as one byte and 0xFF ends the list, so 254 is the highest resource that
    // can be listed.
    if (!c.isType(b, kTypeBitmap) || b >= 255) continue;
    auto bytes = c.data->Load(b);
    // A bitmap that fails to load or is empty is left off the list without stopping the part,
    // whereas a failed conversion below does stop it.
    if (!bytes.ok() || (*bytes)->empty()) continue;
    std::optional<int> pal;
    if (c.profile) {
      if (const int* p = c.profile->Bitmaps.Find(awvm::BMKey{in.part, b}))
        pal = ShownBitmapPalette(*c.profile, in.part, *p, *in.palettes);
    }
    Result<Bytes> converted = Bytes();
    // The key continues with the colours used: bitmap 18 converted for palette 5 becomes
    // "bmp:18:5", while the static mapping appends "lut:" and the table's values.
    std::string key = Sprintf("bmp:%d:", b);
    // Game palettes are 0-31; a profile entry outside that gets no offer.
    bool known = pal && *pal >= 0 && *pal < 32;
    // The end iterator stands for "no plan" in both cases, an unusable palette number and a
    // palette the plans do not cover. Testing known first also keeps the empty optional from being
    // dereferenced.
    auto plan = known ? in.plans->find(*pal) : in.plans->end();
    if (plan != in.plans->end()) {
      const awbase::Palette& gamePal = (*in.palettes)[static_cast<size_t>(*pal)];
      converted =
          ConvertBitmap(**bytes, planOffer(plan->second, gamePal), in.colours->Lut, gamePal);
      key += std::to_string(*pal);
    } else {
      converted = ConvertBitmap(**bytes, std::nullopt, in.colours->Lut, in.colours->Avg);
      key += "lut:";
      for (int v : in.colours->Lut) key += Sprintf(",%d", v);
    }
    if (!converted.ok()) return converted.error();
    int bank = c.rom.Place(key, *converted);
    c.bitmaps.push_back({in.part, b, bank, plan != in.plans->end() ? *pal : -1});
    list.push_back(static_cast<uint8_t>(b));
    list.push_back(static_cast<uint8_t>(bank));
  }
  // The end mark is written even when no bitmap was listed. Bitmaps 18 in bank 4 and 19 in bank 5
  // give 18, 4, 19, 5, 0xFF.
  list.push_back(0xFF);
  return list;
}

// Palettes that share a record count once: 32 equal records give 1.
int distinctRecords(const std::array<int, 32>& records) {
  return static_cast<int>(std::set<int>(records.begin(), records.end()).size());
}

Result<awbase::ResBytes> load(conversion& c, int num) { return c.data->Load(num); }

Status packPart(conversion& c, const pres& pr) {
  const int p = pr.pid;
  const awbase::PartRes& r = pr.res;
  // The difference later selects the part's slot in the directory, so it is checked before
  // anything is placed.
  if (p - kPartBase < 0 || p - kPartBase > 15) {
    return Errorf("part %d is outside 16000-16015", p);
  }
  auto code = load(c, r.Code);
  if (!code.ok()) return code.error();
  awbase::ScanOut scan = awbase::ScanBytecode(**code);
  auto main = mainColour(c, scan);
  if (!main.ok()) return main.error();
  auto palRes = load(c, r.Pal);
  if (!palRes.ok()) return palRes.error();
  awbase::Palettes palettes = awbase::ReadPalettes(**palRes);
  PartColourMap colours = PartColours(scan.Palettes, *main, palettes);
  ColourBlockOut cb = ColourBlock(p, c.profile ? &*c.profile : nullptr, scan.TextColour,
                                  scan.TextOrder, c.logf, scan.Palettes, palettes, colours);

  PartRecord rec;
  // The key depends on the resource number alone, so parts that share a resource ask for it under
  // the same key; the "res:" prefix keeps raw data apart from converted bitmaps.
  rec.CodeBank = c.rom.Place("res:" + std::to_string(r.Code), **code);
  auto poly = load(c, r.Poly);
  if (!poly.ok()) return poly.error();
  rec.PolyBank = c.rom.Place("res:" + std::to_string(r.Poly), **poly);
  size_t poly2Size = 0;
  if (r.Poly2 != 0) {
    auto poly2 = load(c, r.Poly2);
    if (!poly2.ok()) return poly2.error();
    rec.Poly2Bank = c.rom.Place("res:" + std::to_string(r.Poly2), **poly2);
    poly2Size = (*poly2)->size();
  }
  placedBlock blk = placeColourBlock(c, cb.Block);
  rec.PalBank = blk.bank;
  rec.ColAddr = blk.addr;

  auto list = packBitmaps(c, {p, &scan, &colours, &palettes, &cb.Plans});
  if (!list.ok()) return list.error();
  // The list has to be in the directory before the record is set, because the record stores its
  // address.
  auto bmpAddr = c.dir.Append(*list);
  if (!bmpAddr.ok()) return bmpAddr.error();
  rec.BmpAddr = *bmpAddr;
  c.dir.SetPartRecord(p - kPartBase, rec);

  PartReport pr2;
  pr2.Pid = p;
  pr2.ColourPlans = distinctRecords(cb.Records);
  pr2.Bytecode = static_cast<int>((*code)->size());
  pr2.Polygons = static_cast<int>((*poly)->size());
  pr2.Polygons2 = static_cast<int>(poly2Size);
  // Takes off the end mark and halves the rest, as each bitmap has two bytes: a 5 byte list means
  // 2 bitmaps.
  pr2.Bitmaps = static_cast<int>((list->size() - 1) / 2);
  pr2.SoundsIgnored = scan.Sounds;
  pr2.MusicIgnored = scan.Music;
  // The report and the warning below show at most the first four places; with 7 bad ones, 4 are
  // kept.
  size_t nBad = std::min<size_t>(scan.Bad.size(), 4);
  pr2.UnreadableAt.assign(scan.Bad.begin(), scan.Bad.begin() + static_cast<std::ptrdiff_t>(nBad));
  pr2.Lut = colours.Lut;
  c.report.Parts.push_back(pr2);

  c.log(Sprintf("  part %d: bytecode %d B, polygons %d B, polygons2 %d B, %d bitmaps, lut %s", p,
                pr2.Bytecode, pr2.Polygons, pr2.Polygons2, pr2.Bitmaps, lutRepr(pr2.Lut).c_str()));
  if (scan.Sounds != 0 || scan.Music != 0) {
    c.log(
        Sprintf("    %d sound and %d music calls: synthesised pulse/triangle sfx and "
                "square-wave music",
                scan.Sounds, scan.Music));
  }
  if (!scan.Bad.empty()) {
    c.log("    warning: bytecode not decodable at " + hexList(pr2.UnreadableAt));
  }
  return Ok();
}

Status packParts(conversion& c) {
  // The fill mark must be set before the first packPart, since each part adds its bitmap list, and
  // possibly its colour block, to the directory.
  c.dir.setFill(dir::kTableArea);
  for (size_t i = 0; i < c.parts.size(); i++) {
    c.status(Sprintf("packing part %d (%zu of %zu)", c.parts[i].pid, i + 1, c.parts.size()));
    POLYCART_RETURN_IF_ERROR(packPart(c, c.parts[i]));
  }
  return Ok();
}

Status writeTables(conversion& c) {
  auto sets = gatherSets(c);
  if (!sets.ok()) return sets.error();
  c.status("converting music");
  POLYCART_RETURN_IF_ERROR(writeMusic(c, sets->modules));
  c.status("converting sound effects");
  POLYCART_RETURN_IF_ERROR(writeSounds(c, sets->sounds));
  POLYCART_RETURN_IF_ERROR(writeStrings(c, sets->strings));
  POLYCART_RETURN_IF_ERROR(writeInitialVars(c));
  c.status("encoding DPCM samples");
  // Uses the same sound set as writeSounds, so both work from one gathering of the parts' needs.
  POLYCART_RETURN_IF_ERROR(writeDPCM(c, sets->sounds));
  return writeHeaderAndSkips(c);
}

}  // namespace

namespace {

/// Both forms of the conversion: without outPath the ROM stays in memory.
Status convertInto(conversion& c, const std::string& dataDir, const std::string* outPath,
                   const Config& cfg, const Logf& logf, const nesruntime::RuntimeBanks& runtime,
                   const Progress& progress) {
  // Only a pointer to the caller's config is kept, so cfg must live as long as the steps below use
  // it.
  c.cfg = &cfg;
  c.logf = logf;
  c.progress = progress;
  auto data = awbase::OpenData(dataDir);
  if (!data.ok()) return data.error();
  c.data = std::move(*data);
  POLYCART_RETURN_IF_ERROR(chooseParts(c));
  // When this is skipped the profile stays empty, and packBitmaps then converts each bitmap
  // through the static lookup table.
  if (cfg.ColourPlans) POLYCART_RETURN_IF_ERROR(runProfile(c));
  POLYCART_RETURN_IF_ERROR(packParts(c));
  POLYCART_RETURN_IF_ERROR(writeTables(c));
  if (outPath) c.status("writing " + *outPath);
  return writeImage(c, outPath, runtime);
}

}  // namespace

Result<Report> Convert(const std::string& dataDir, const std::string& outPath, const Config& cfg,
                       const Logf& logf, const nesruntime::RuntimeBanks& runtime,
                       const Progress& progress) {
  conversion c;
  POLYCART_RETURN_IF_ERROR(convertInto(c, dataDir, &outPath, cfg, logf, runtime, progress));
  return std::move(c.report);
}

Result<Converted> ConvertInMemory(const std::string& dataDir, const Config& cfg, const Logf& logf,
                                  const nesruntime::RuntimeBanks& runtime,
                                  const Progress& progress) {
  conversion c;
  POLYCART_RETURN_IF_ERROR(convertInto(c, dataDir, nullptr, cfg, logf, runtime, progress));
  return Converted{std::move(c.report), std::move(c.image), std::move(c.bitmaps)};
}

Result<std::optional<int>> PartMainColour(awbase::Data& data, const awbase::ScanOut& scan) {
  if (!scan.FillOrder.empty()) {
    int held = scan.FillOrder.front();
    auto count = [&scan](int col) {
      auto it = scan.Fills.find(col);
      return it == scan.Fills.end() ? 0 : it->second;
    };
    for (size_t i = 1; i < scan.FillOrder.size(); i++) {
      // The strict comparison keeps the earlier colour on a tie: order 5, 2, 9 with counts 3, 4, 4
      // yields 2. A colour without an entry in Fills counts as 0.
      if (count(scan.FillOrder[i]) > count(held)) held = scan.FillOrder[i];
    }
    return std::optional<int>(held);
  }
  for (int b : sortedScanResources(scan)) {
    if (b < 0 || b >= static_cast<int>(data.Entries.size()) ||
        data.Entries[static_cast<size_t>(b)].Type != kTypeBitmap)
      continue;
    auto bytes = data.Load(b);
    if (!bytes.ok()) return bytes.error();
    if ((*bytes)->empty()) continue;
    auto [colour, ok] = BitmapMainColour(**bytes);
    if (ok) return std::optional<int>(colour);
    // The first non-empty bitmap settles the matter; if it has no main colour, later bitmaps are
    // not tried.
    return std::optional<int>();
  }
  return std::optional<int>();
}

int ShownBitmapPalette(const awvm::Profile& profile, int part, int wanted,
                       const awbase::Palettes& palettes) {
  // The range test guards the index that follows it. An out-of-range number is handed back
  // unchanged, and packBitmaps then treats it as having no plan.
  if (wanted < 0 || wanted >= 32 || !allBlack(palettes[static_cast<size_t>(wanted)])) return wanted;
  int best = wanted;
  double bestSeconds = 0;
  for (const awvm::StaleKey& k : profile.Stale) {
    if (k.Part != part || k.Under != wanted || k.Shown == wanted) continue;
    if (k.Shown < 0 || k.Shown >= 32 || allBlack(palettes[static_cast<size_t>(k.Shown)])) continue;
    const awvm::Pix16& pix = profile.Stale.At(k);
    double seconds = awbase::PySum(pix);
    // Starting from 0 with a strict comparison, an entry needs some time to win and the first one
    // wins a tie: palettes 3, 7 and 9 with 2.0, 5.5 and 5.5 give 7. With no winner the black
    // palette itself is returned.
    if (seconds > bestSeconds) best = k.Shown, bestSeconds = seconds;
  }
  return best;
}

}  // namespace polycart::nesconvert
