// The second half of a conversion: everything after the parts are packed.
#include "nesconvert/tables.h"

#include <algorithm>
#include <map>

#include "nesconvert/music.h"
#include "result/file.h"
#include "sfx/dpcm.h"
#include "sfx/sfx.h"

namespace polycart::nesconvert {

namespace {

using awbase::kPartBase;
using awbase::kTypeMusic;
using awbase::kTypeSound;

// Low byte first, so 0x1234 is stored as 34 12. Bits above the sixteenth are dropped.
void put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

/// A sound resource the tables may use: a sound entry below 255.
bool soundEntry(const conversion& c, int s) { return s < 255 && c.isType(s, kTypeSound); }

}  // namespace

// Scans the bytecode of each packed part and merges the music, sound and string numbers found, so
// a resource used by several parts is handled once by the writers below. Code that can't be loaded
// ends the conversion.
Result<usedSets> gatherSets(conversion& c) {
  usedSets out;
  for (const pres& p : c.parts) {
    auto code = c.data->Load(p.res.Code);
    if (!code.ok()) return code.error();
    awbase::ScanOut scan = awbase::ScanBytecode(**code);
    out.modules.insert(scan.Modules.begin(), scan.Modules.end());
    out.sounds.insert(scan.SoundRes.begin(), scan.SoundRes.end());
    out.strings.insert(scan.Strings.begin(), scan.Strings.end());
  }
  return out;
}

// Converts each music module, places it in banks of its own and lists it in a table of three-byte
// entries: number, low byte first, then first bank. The set keeps the entries in ascending order.
// Numbers of another type and empty modules are passed over, but a failed load or conversion is
// returned as an error.
Status writeMusic(conversion& c, const std::set<int>& modules) {
  Bytes table;
  for (int m : modules) {
    if (!c.isType(m, kTypeMusic)) continue;
    auto mod = c.data->Load(m);
    if (!mod.ok()) return mod.error();
    if ((*mod)->empty()) continue;
    auto converted = ConvertMusic(**mod);
    if (!converted.ok()) return converted.error();
    // Place would spend a whole bank on an empty block, and the log line below reads the first
    // byte.
    if (converted->empty()) continue;
    int bank = c.rom.Place("mus:" + std::to_string(m), *converted);
    put16(table, m);
    table.push_back(static_cast<uint8_t>(bank));
    c.log(Sprintf("  music %d: %d orders, %zu bytes as square-wave notes", m, (*converted)[0],
                  converted->size()));
  }
  // The end mark is two bytes wide like the number field it stands in for. It is written even
  // without any music, so the directory then points to a table holding just the mark.
  table.push_back(0xFF);
  table.push_back(0xFF);
  auto addr = c.dir.Append(table);
  if (!addr.ok()) return addr.error();
  c.dir.Put16(dir::kMusicTable, *addr);
  return Ok();
}

// Builds a table of sound records, each starting with the resource number. A sound for which
// BuildScript finds a match gets a record pointing to a script in the directory; the others are
// offered to ConvertSound, and those it yields nothing for are left out. Unlike music, a sound
// that fails to load is skipped without ending the conversion.
Status writeSounds(conversion& c, const std::set<int>& sounds) {
  Bytes table;
  std::map<Bytes, int> scripts;  // script bytes -> address
  int multi = 0, scriptBytes = 0;
  for (int s : sounds) {
    if (!soundEntry(c, s)) continue;
    auto sound = c.data->Load(s);
    if (!sound.ok()) continue;
    sfx::ScriptMatch m = sfx::BuildScript(s, **sound);
    if (m.found) {
      Bytes script(m.script.begin(), m.script.end());
      // Sounds with identical script bytes share one copy, so space in the directory is spent once
      // and scriptBytes counts it once.
      auto it = scripts.find(script);
      int addr = 0;
      if (it != scripts.end()) {
        addr = it->second;
      } else {
        // Scripts go into the directory during the loop, ahead of the table, because each record
        // needs its script's final address.
        auto a = c.dir.Append(script);
        if (!a.ok()) return a.error();
        addr = *a;
        scripts.emplace(script, addr);
        scriptBytes += static_cast<int>(script.size());
      }
      table.push_back(static_cast<uint8_t>(s));
      table.push_back(0x00);
      table.push_back(m.mode);
      put16(table, addr);
      multi++;
      continue;
    }
    if (auto rec = sfx::ConvertSound(**sound)) {
      table.push_back(static_cast<uint8_t>(s));
      table.insert(table.end(), rec->begin(), rec->end());
    }
  }
  // Taken before the end mark is added: three records of 5 bytes make 15 and give 3. The division
  // relies on the converted records being as long as the script ones.
  size_t entries = table.size() / 5;
  // A single byte can end the table because soundEntry lets no number of 255 or above through.
  table.push_back(0xFF);
  auto addr = c.dir.Append(table);
  if (!addr.ok()) return addr.error();
  c.dir.Put16(dir::kSoundTable, *addr);
  if (entries > 0) {
    c.log(
        Sprintf("  sound effects: %zu resources analysed (%d multi-voice, %zu B table + %d B "
                "scripts)",
                entries, multi, table.size(), scriptBytes));
  }
  return Ok();
}

// Turns UTF-8 into zero-terminated ASCII with one question mark per character outside ASCII. The
// bytes C3 A9 form one valid sequence and give a single mark, while E0 80 80 is not valid and
// gives three, one for each byte.
Bytes asciiText(const std::string& text) {
  Bytes out;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    uint8_t b = s[i];
    if (b < 0x80) {
      out.push_back(b);
      i++;
      continue;
    }
    // The length of a valid sequence starting here, or 1 for a byte that
    // starts none (it then counts as one character of its own).
    size_t len = 1;
    uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      // Some lead bytes narrow the range of the byte after them; this one rules out three-byte
      // forms of characters that fit in two.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    }
    // The length test guards the loop against reading past the end. A lead byte cut off at the end
    // of the text counts as a lone byte.
    bool valid = len > 1 && i + len <= n;
    for (size_t k = 1; valid && k < len; k++) {
      uint8_t cb = s[i + k];
      // Only the first byte after the lead has the narrowed range; later ones may be anything from
      // 0x80 to 0xBF.
      uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (cb < l || cb > h) valid = false;
    }
    out.push_back('?');
    i += valid ? len : 1;
  }
  out.push_back(0x00);
  return out;
}

// Appends the texts first, collecting number and address of each, and then appends that index of
// four-byte entries. The index has no end mark, so its length is given by the count stored beside
// it.
Status writeStrings(conversion& c, const std::set<int>& used) {
  auto strings = LoadStrings(*c.cfg);
  if (!strings.ok()) return strings.error();
  Bytes index;
  int count = 0;
  for (const auto& [num, text] : *strings) {
    // An empty set switches the filter off: all strings are then written, not none.
    if (!used.empty() && !used.count(num)) continue;
    auto addr = c.dir.Append(asciiText(text));
    if (!addr.ok()) return addr.error();
    put16(index, num);
    put16(index, *addr);
    count++;
  }
  // The position has to be read after the last text and before the index is appended, as it is the
  // index's start address.
  c.dir.Put16(dir::kStringIndex, c.dir.Here());
  auto addr = c.dir.Append(index);
  if (!addr.ok()) return addr.error();
  c.dir.Put16(dir::kStringCount, count);
  return Ok();
}

// Each entry takes three bytes: the low byte of the variable's number, then its value, low byte
// first.
Status writeInitialVars(conversion& c) {
  // The count is one byte: a longer list would silently lose its tail.
  if (c.cfg->InitialVars.size() > 255) {
    return Errorf("too many initial variables: %zu (at most 255)", c.cfg->InitialVars.size());
  }
  Bytes table;
  for (const awbase::IVar& v : c.cfg->InitialVars) {
    table.push_back(static_cast<uint8_t>(v.K));
    put16(table, v.V);
  }
  c.dir.Put16(dir::kVarTable, c.dir.Here());
  auto addr = c.dir.Append(table);
  if (!addr.ok()) return addr.error();
  c.dir.Put8(dir::kVarCount, static_cast<int>(c.cfg->InitialVars.size()));
  return Ok();
}

namespace {

// Collects the sounds that have a row in the DPCM lookup, which takes both the number and the
// bytes of the resource. A sample that fails to encode is logged and left out, so one bad sound
// doesn't end the conversion.
std::vector<sfx::DPCMSample> encodeSamples(conversion& c, const std::set<int>& sounds) {
  std::vector<sfx::DPCMSample> samples;
  for (int s : sounds) {
    if (!soundEntry(c, s)) continue;
    auto sound = c.data->Load(s);
    if (!sound.ok()) continue;
    auto row = sfx::LookupHeroDPCM(s, **sound);
    if (!row) continue;
    auto sample =
        sfx::EncodeHeroDPCM(row->Res, row->Name, row->Expected, row->MaxRate, row->Flags, **sound);
    if (!sample.ok()) {
      c.log(Sprintf("  dpcm 0x%02X skipped: %s", s, sample.error().message().c_str()));
      continue;
    }
    samples.push_back(std::move(*sample));
  }
  return samples;
}

void logDPCM(const conversion& c, const sfx::DPCMPack& pack) {
  int payload = 0;
  for (const sfx::DPCMEntry& e : pack.entries) payload += e.Bytes;
  std::string skipped = pack.dropped > 0 ? Sprintf(", %d skipped for ROM cap", pack.dropped) : "";
  c.log(Sprintf("  DPCM hero SFX: %zu samples in %zu banks (%d B payload%s)", pack.entries.size(),
                pack.banks.size(), payload, skipped.c_str()));
  for (const sfx::DPCMEntry& e : pack.entries) {
    // Addr64 counts steps of 64 bytes from 0xC000, so a value of 3 is shown as $C0C0.
    c.log(Sprintf("    0x%02X %-30s bank=%2d off=$%04X len=%4d B rate=$%02X (%.0f Hz) flags=$%02X",
                  e.Res, e.Name.c_str(), e.Bank, 0xC000 + 64 * e.Addr64, e.Bytes, e.Rate,
                  sfx::DMCRate(e.Rate), e.Flags));
  }
}

}  // namespace

// Packs the encoded samples into banks after the ones already taken and writes their table to the
// directory. The table is written in every case; with the option off, no samples or no room it
// consists of the end mark alone.
Status writeDPCM(conversion& c, const std::set<int>& sounds) {
  std::vector<sfx::DPCMEntry> entries;
  if (c.cfg->DPCMSFX) {
    std::vector<sfx::DPCMSample> samples = encodeSamples(c, sounds);
    int first = std::max(c.rom.nextBank, kFirstDataBank);
    // Number 127 stays free for the fixed bank of the largest ROM. With first at 100 the packer is
    // offered 27 banks, 100 to 126. As it may use up all of them, other data needs its banks
    // before this step.
    if (127 - first > 0 && !samples.empty()) {
      sfx::DPCMPack pack = sfx::PackDPCM(samples, first, 127 - first);
      for (sfx::DPCMBank& b : pack.banks) c.rom.banks[b.Num] = b.Buf;
      // Moving the counter on makes assembly count these banks when it chooses the ROM size.
      c.rom.nextBank = first + static_cast<int>(pack.banks.size());
      c.dpcmBanks = static_cast<int>(pack.banks.size());
      logDPCM(c, pack);
      entries = std::move(pack.entries);
    }
  }
  Bytes table;
  for (const sfx::DPCMEntry& e : entries) {
    table.push_back(static_cast<uint8_t>(e.Res));
    table.push_back(static_cast<uint8_t>(e.Bank));
    table.push_back(e.Addr64);
    table.push_back(e.Len16);
    // Flags keep the upper four bits and the rate the lower four: flags 0x40 with rate 0x0F give
    // 0x4F.
    table.push_back(static_cast<uint8_t>((e.Flags & 0xF0) | (e.Rate & 0x0F)));
  }
  table.push_back(0xFF);
  auto addr = c.dir.Append(table);
  if (!addr.ok()) return addr.error();
  c.dir.Put16(dir::kDPCMTable, *addr);
  c.report.DPCMSamples = static_cast<int>(entries.size());
  return Ok();
}

std::map<int, int> skipMap(const Config& cfg) {
  std::map<int, int> m;
  if (cfg.SkipIntro) m[cfg.SkipIntro->From] = cfg.SkipIntro->To;
  // These pairs are stored second, so one with the same starting part replaces the intro skip.
  for (const auto& [from, to] : cfg.SkipParts) m[from] = to;
  return m;
}

// Fills the fixed fields at the start of the directory. The skip table has one byte for each of 16
// parts, holding the target's offset from kPartBase, or 0xFF for no skip; a skip from the part at
// offset 0 to the one at offset 1 stores 1 in slot 0.
Status writeHeaderAndSkips(conversion& c) {
  Directory& d = c.dir;
  d.Put8(0, 'P');
  d.Put8(1, 'L');
  d.Put8(2, 'C');
  d.Put8(3, 'T');
  d.Put8(dir::kFirstPart, c.firstPart - kPartBase);
  d.Put8(dir::kFirstSkipFrom, 0xFF);
  d.Put8(dir::kFirstSkipTo, 0xFF);
  for (int i = 0; i < 16; i++) d.Put8(dir::kSkipTable + i, 0xFF);
  for (const auto& [x, y] : skipMap(*c.cfg)) {
    // Both ends must be packed parts before the subtraction below, or the offset could fall
    // outside the table.
    for (int part : {x, y}) {
      if (!c.partMap.count(part)) return Errorf("skip_parts: part %d is not in the data", part);
    }
    // Included parts are all within 16000-16015: packing checked them.
    d.Put8(dir::kSkipTable + (x - kPartBase), y - kPartBase);
    // Offsets run from 0 to 15, so 0xFF can only mean that nothing is stored yet. The map is
    // sorted, which makes the first skip the one with the lowest starting part.
    if (d.Get8(dir::kFirstSkipFrom) == 0xFF) {
      d.Put8(dir::kFirstSkipFrom, x - kPartBase);
      d.Put8(dir::kFirstSkipTo, y - kPartBase);
    }
  }
  return Ok();
}

// Has to run last, since it takes the directory and the banks as they stand. Without a path no
// file is written, and the image is still kept in the conversion.
Status writeImage(conversion& c, const std::string* outPath,
                  const nesruntime::RuntimeBanks& runtime) {
  RuntimeImage rt{runtime.Util,
                  runtime.Fixed,
                  {runtime.Upload[0], runtime.Upload[1], runtime.Upload[2], runtime.Upload[3]}};
  auto img = AssembleImage(c.rom, c.dir.bytes(), c.palBanks, rt);
  if (!img.ok()) return img.error();
  // Written before the report is filled in, so a failed write returns with these report fields and
  // the kept image unchanged.
  if (outPath) POLYCART_RETURN_IF_ERROR(WriteFileAtomic(*outPath, img->file));
  int dataBanks = c.rom.nextBank - kFirstDataBank;
  c.report.BanksUsed = img->used;
  c.report.RomKB = img->total * 8;
  c.report.DataBanks = dataBanks;
  c.report.DPCMBanks = c.dpcmBanks;
  c.log(Sprintf("  %d of %d banks used (%d KB ROM), %d data banks", img->used, img->total,
                img->total * 8, dataBanks));
  c.image = std::move(img->file);
  return Ok();
}

}  // namespace polycart::nesconvert
