/*
 * Builds the conversion report as JSON text by plain string appending, without a JSON library, so
 * key order, blanks and line feeds are fixed here. JSON writes the outer object and calls
 * writePart for each part; writePart in turn uses field for single numbers and writeIntList for
 * arrays. Every helper appends to the same string, so the order of the calls is the order of the
 * text.
 */
#include "nesconvert/report.h"

#include <string>

namespace polycart::nesconvert {

void writeIntList(std::string& out, const std::vector<int>& list, int indent) {
  if (list.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  for (size_t i = 0; i < list.size(); i++) {
    out.append(static_cast<size_t>(indent + 1), ' ');
    out += std::to_string(list[i]);
    if (i + 1 < list.size()) out += ",";
    out += "\n";
  }
  out.append(static_cast<size_t>(indent), ' ');
  out += "]";
}

namespace {

// Ends its line with a comma, so it must be followed by another member. The key goes in unescaped
// and has to be valid inside JSON quotes.
void field(std::string& out, const char* key, int v) {
  out += "   \"";
  out += key;
  out += "\": ";
  out += std::to_string(v);
  out += ",\n";
}

void writePart(std::string& out, const PartReport& p) {
  out += "  \"" + std::to_string(p.Pid) + "\": {\n";
  field(out, "colour_plans", p.ColourPlans);
  field(out, "bytecode", p.Bytecode);
  field(out, "polygons", p.Polygons);
  field(out, "polygons2", p.Polygons2);
  field(out, "bitmaps", p.Bitmaps);
  field(out, "sounds_ignored", p.SoundsIgnored);
  field(out, "music_ignored", p.MusicIgnored);
  out += "   \"unreadable_at\": ";
  // An indent of 3 puts values behind four blanks and the closing bracket under its key.
  writeIntList(out, p.UnreadableAt, 3);
  out += ",\n   \"lut\": ";
  writeIntList(out, std::vector<int>(p.Lut.begin(), p.Lut.end()), 3);
  out += "\n  }";
}

}  // namespace

Bytes JSON(const Report& r) {
  std::string out = "{\n \"parts\": ";
  if (r.Parts.empty()) {
    out += "{}";
  } else {
    out += "{\n";
    for (size_t i = 0; i < r.Parts.size(); i++) {
      writePart(out, r.Parts[i]);
      if (i + 1 < r.Parts.size()) out += ",";
      out += "\n";
    }
    out += " }";
  }
  out += ",\n \"banks\": {\n";
  out += "  \"used\": " + std::to_string(r.BanksUsed) + ",\n";
  out += "  \"rom_kb\": " + std::to_string(r.RomKB) + ",\n";
  out += "  \"data_banks\": " + std::to_string(r.DataBanks);
  // With both counts at zero neither key is written, so a reader must accept their absence.
  if (r.DPCMSamples > 0 || r.DPCMBanks > 0) {
    out += ",\n  \"dpcm_samples\": " + std::to_string(r.DPCMSamples);
    out += ",\n  \"dpcm_banks\": " + std::to_string(r.DPCMBanks);
  }
  out += "\n }\n}";
  return Bytes(out.begin(), out.end());
}

}  // namespace polycart::nesconvert
