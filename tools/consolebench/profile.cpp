/*
 * Charges the cycles of each executed instruction to a category and, unless it is interrupt or
 * waiting time, to a routine. ReadTopLabels supplies sorted labels, which the Profiler's
 * constructor spreads over the ROM addresses so that Instruction finds the routine by an array
 * lookup. Code without a label goes through foreign to the last labelled routine. A taken backward
 * branch is passed once to checkLoop, which marks polling loops so that their later cycles count
 * as waiting. The sums live in one Counters, and a later copy minus an earlier one gives a stretch
 * of the run.
 */
#include "profile.h"

#include <algorithm>
#include <fstream>
#include <set>

#include "buildruntime/buildruntime.h"

namespace polycart::consolebench {
namespace {

// Indexed by Category, so the order must follow the enum's. A name left out at the end would leave
// a null pointer.
const char* const kNames[kCategories] = {
    "interpreter",
    "shape walking",
    "polygon set-up",
    "spans",
    "text",
    "fills and copies",
    "materialising pages",
    "presenting",
    "waiting for the upload",
    "waiting for the game's pacing",
    "NMI",
    "upload interrupt",
    "other",
};

// Routines by category. Names not listed count as "other" (the benchmark
// lists those that spent cycles, so that this table can follow the code).
const std::map<std::string, Category>& table() {
  // Built on the first call and kept. Since put assigns, a name listed twice would take the
  // category of the later list.
  static const std::map<std::string, Category> t = [] {
    std::map<std::string, Category> m;
    auto put = [&](Category c, std::initializer_list<const char*> names) {
      for (const char* n : names) m[n] = c;
    };
    put(kInterpreter,
        {"interp_start", "interp_frame", "run_thread",    "run_loop",     "next_y",
         "thread_yield", "thread_stop",  "set_pc",        "map_code",     "map_pair",
         "get_offset",   "op_set",       "op_mov",        "op_add",       "op_sub",
         "op_addc",      "op_and",       "op_or",         "op_shl",       "op_shr",
         "var_zero",     "shift_count",  "op_call",       "op_ret",       "op_jmp",
         "goto_t",       "var_imm",      "read_target",   "op_setvec",    "op_dbra",
         "op_cond",      "op_setpal",    "op_reset",      "op_select",    "op_sound",
         "op_music",     "op_load",      "map_block",     "restore_a000", "unpack_record",
         "page_of",      "map_work",     "op_fill",       "op_copy",      "plain_copy",
         "scrolled",     "take_state",   "draw_or_defer", "op_display",   "op_poly",
         "op_sprite",    "op_text",      "read_var",      "has_state",    "record_next",
         "pat_tables",   "plain_of",     "same_state",    "frame_start"});
    put(kShapeWalk,
        {"draw_record", "draw_placed", "map_shape", "zmul", "zmulz", "draw_shape", "cgroup"});
    put(kPolySetup, {"polygon",   "point",   "slope",   "colour_setup", "page0_a000", "shape_a000",
                     "column",    "pline",   "poly_c",  "poly_c64",     "poly_c64w",  "page0_8000",
                     "page0_up3", "f17u",    "c17",     "sc_look",      "sc_play",    "sc_playl",
                     "sc_rec",    "sc_done", "sc_same", "sc_teq",       "dot_at",     "csetup"});
    put(kSpans, {"line", "clipx", "span", "span_copy", "vrect", "narrow", "vrow", "flush_tiles",
                 "flush17", "dirty_c", "eq_row", "new_j", "eq_chunk", "relabel"});
    put(kText, {"draw_text"});
    put(kFillsCopies,
        {"fill_fast", "fill_mapped", "fill_mapped_page0", "colour_pat", "copy_pixels", "call_cp",
         "scroll_pixels", "scroll_over", "up3_scroll", "load_bitmap", "all_dirty", "copy_c"});
    put(kMaterialise, {"materialise", "materialise_all", "before_change"});
    put(kPresenting, {"present", "wait_shown", "set_palette"});
    // The display instruction's pacing test: its polling loop counts as
    // waiting, the frame count it works out as the interpreter's.
    put(kInterpreter, {"disp_test", "behind", "read_frames", "disp_reset", "input_frame"});
    put(kOther, {"main_loop", "load_part", "stop_sound", "call_util", "reset", "init", "nametable",
                 "read_directory", "jump", "snd_frame", "snd_request", "snd_stop_all",
                 "snd_stop_sfx", "mus_request", "mus_stop", "frame_end", "map_c000", "find"});
    return m;
  }();
  return t;
}

// Bytes of an instruction by its addressing mode.
int length(int op) {
  // checkLoop steps through code by these lengths; a wrong one would make it take operand bytes
  // for opcodes. Modes that are not listed have one operand byte.
  switch (cpu_detail::kModes[op]) {
    case cpu_detail::kImp:
      return 1;
    case cpu_detail::kAbs:
    case cpu_detail::kAbx:
    case cpu_detail::kAby:
    case cpu_detail::kInd:
      return 3;
    default:
      return 2;
  }
}

// True for instructions that write memory (other than the stack's PHA and
// PHP) or leave the loop.
bool writesOrLeaves(int op) {
  switch (op) {
    case 0x81:
    case 0x85:
    case 0x8D:
    case 0x91:
    case 0x95:
    case 0x99:
    case 0x9D:  // STA
    case 0x84:
    case 0x8C:
    case 0x94:
    case 0x86:
    case 0x8E:
    case 0x96:  // STY, STX
    case 0x00:
    case 0x20:
    case 0x40:
    case 0x60:
    case 0x4C:
    case 0x6C:  // BRK JSR RTI RTS JMP
      return true;
    default:
      break;
  }
  // Shifts, rotations, increments and decrements of memory (columns 6 and E
  // outside the loads of $A0-$BF).
  int lo = op & 0x1F;
  // The low five bits are the column: $E6 (INC) and $A6 (LDX) both give $06, and the range test
  // keeps the load out.
  return (lo == 0x06 || lo == 0x0E || lo == 0x16 || lo == 0x1E) && (op < 0xA0 || op >= 0xC0);
}

}  // namespace

const char* CategoryName(int c) { return c >= 0 && c < kCategories ? kNames[c] : "?"; }

namespace {
// A routine's entry; util.bin's body of a routine of fixed.bin, util_NAME,
// shares NAME's.
const Category* lookup(const std::string& routine) {
  auto it = table().find(routine);
  // The full name is tried first, so an entry of its own would win. Otherwise the five characters
  // of "util_" are dropped, and "util_span" finds "span".
  if (it == table().end() && routine.rfind("util_", 0) == 0) it = table().find(routine.substr(5));
  return it == table().end() ? nullptr : &it->second;
}
}  // namespace

Category CategoryOf(const std::string& routine) {
  const Category* c = lookup(routine);
  return c == nullptr ? kOther : *c;
}

bool InTable(const std::string& routine) { return lookup(routine) != nullptr; }

Result<std::vector<Label>> ReadTopLabels(const std::string& dbgfile) {
  std::ifstream in(dbgfile);
  if (!in) return Errorf("cannot read %s", dbgfile.c_str());
  // Lines are "kind<TAB>key=value,key=value,..." (no commas inside values
  // here). A module's top level is a scope without a parent.
  auto fields = [](const std::string& line) {
    // A line such as sym<TAB>name="span",type=lab gives name and type, the name still in its
    // quotes. A line without a tab gives an empty map, and a piece without "=" is dropped.
    std::map<std::string, std::string> f;
    size_t tab = line.find('\t');
    std::string rest = tab == std::string::npos ? "" : line.substr(tab + 1);
    size_t at = 0;
    while (at < rest.size()) {
      size_t comma = rest.find(',', at);
      std::string kv = rest.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      size_t eq = kv.find('=');
      if (eq != std::string::npos) f[kv.substr(0, eq)] = kv.substr(eq + 1);
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    return f;
  };
  // Symbols wait here until the whole file is read, so that their scope can be tested even if its
  // line comes later.
  std::vector<std::string> lines;
  std::set<std::string> roots;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("scope\t", 0) == 0) {
      auto f = fields(line);
      if (f.count("parent") == 0) roots.insert(f["id"]);
    } else if (line.rfind("sym\t", 0) == 0) {
      lines.push_back(line);
    }
  }
  std::vector<Label> out;
  for (const std::string& line : lines) {
    auto f = fields(line);
    // A missing field reads as an empty string here. The length test protects the removal of the
    // two quotes below, and the test of val keeps stoul from throwing on empty text.
    if (f["type"] != "lab" || roots.count(f["scope"]) == 0 || f["name"].size() < 2 ||
        f["val"].empty())
      continue;
    std::string name = f["name"].substr(1, f["name"].size() - 2);  // without the quotes
    // Base 16 accepts the value with or without "0x": 0xE012 becomes 57362.
    out.push_back(Label{name, static_cast<int>(std::stoul(f["val"], nullptr, 16))});
  }
  // The Profiler's constructor goes through the labels once in rising address order and depends on
  // this sort.
  std::sort(out.begin(), out.end(), [](const Label& a, const Label& b) { return a.addr < b.addr; });
  if (out.empty()) return Errorf("%s names no labels", dbgfile.c_str());
  return out;
}

// The right operand must be the earlier copy, as the sums are unsigned and would wrap below zero.
Counters Counters::operator-(const Counters& o) const {
  Counters d = *this;
  for (int i = 0; i < kCategories; ++i) d.cat[i] -= o.cat[i];
  // The later copy can be longer, because foreign adds routines during the run. Those entries
  // started from zero after the earlier copy, so they stay as they are.
  for (size_t i = 0; i < d.routine.size() && i < o.routine.size(); ++i)
    d.routine[i] -= o.routine[i];
  for (size_t i = 0; i < d.calls.size() && i < o.calls.size(); ++i) d.calls[i] -= o.calls[i];
  for (size_t i = 0; i < d.at.size() && i < o.at.size(); ++i) d.at[i] -= o.at[i];
  d.presents -= o.presents;
  return d;
}

uint64_t Counters::total() const {
  uint64_t t = 0;
  for (uint64_t v : cat) t += v;
  return t;
}

// Only a reference to prg is kept, so the caller's vector must outlive the Profiler and keep its
// size. The labels are used only here and must be sorted by address.
Profiler::Profiler(const std::vector<uint8_t>& prg, const std::vector<Label>& labels, WaitVars vars,
                   int present)
    : prg_(prg), vars_(std::move(vars)) {
  routineAt_.assign(prg.size(), -1);
  entryAt_.assign(prg.size(), -1);
  wait_.assign(prg.size(), 0);
  checked_.assign(prg.size(), 0);
  // Index 0 takes the code between the start of a placed range and its first label.
  names_.push_back("(before the first label)");
  cats_.push_back(kOther);
  int last = static_cast<int>(prg.size()) - 8192;
  // Each label runs to the next one of its bank.
  auto place = [&](int lo, int hi, int base) {
    int cur = 0;
    size_t i = 0;
    for (int a = lo; a < hi; ++a) {
      // Labels below lo are passed over, as they belong to another range. Where several labels
      // share an address, the last one gets the code and the calls.
      while (i < labels.size() && labels[i].addr <= a) {
        if (labels[i].addr >= lo) {
          names_.push_back(labels[i].name);
          cats_.push_back(CategoryOf(labels[i].name));
          cur = static_cast<int>(names_.size()) - 1;
          entryAt_[static_cast<size_t>(base + (labels[i].addr - lo))] = static_cast<int16_t>(cur);
        }
        ++i;
      }
      routineAt_[static_cast<size_t>(base + (a - lo))] = static_cast<int16_t>(cur);
    }
  };
  place(0x8000, 0xA000, 0);
  // upload3.bin (ROM bank 4) holds code linked for $A000 + kUp3Offset at the end.
  place(0xA000 + buildruntime::kUp3Offset, 0xC000, 4 * 8192 + buildruntime::kUp3Offset);
  // util.bin's code linked for $C000 lies in its bank at the same offset.
  auto c =
      std::find_if(labels.begin(), labels.end(), [](const Label& l) { return l.addr >= 0xC000; });
  // The search found the first label at or above $C000; if that is already in $E000-$FFFF, there
  // is no such code and utilC_ stays 8192.
  if (c != labels.end() && c->addr < 0xE000) {
    utilC_ = c->addr - 0xC000;
    // Must follow the placing of $8000, whose routines it overwrites in the tail of bank 0. A
    // first label at $D800 gives utilC_ = $1800 and claims offsets $1800 to $1FFF.
    place(c->addr, 0xE000, utilC_);
  }
  place(0xE000, 0x10000, last);
  // This counts from the start of the last bank, so present has to be an address in $E000-$FFFF.
  presentRom_ = last + (present - 0xE000);
  // Sized once all labels are placed; from then on foreign lengthens routine and calls together
  // with names_.
  c_.routine.assign(names_.size(), 0);
  c_.calls.assign(names_.size(), 0);
  c_.at.assign(prg.size(), 0);
}

// Finds or creates the routine index for unlabelled code run on behalf of last_, one for each pair
// of caller and 8 KB bank. ROM address $6000 is bank 3 and is named "caller > upload2.bin"; a
// negative address counts as RAM. names_, cats_, routine and calls must grow together, since
// Instruction uses one index for them.
int Profiler::foreign(int rom) {
  int bank = rom >= 0 ? rom >> 13 : -1;
  auto key = std::make_pair(last_, bank);
  auto it = foreign_.find(key);
  if (it != foreign_.end()) return it->second;
  std::string where = bank < 0                 ? "RAM"
                      : bank >= 1 && bank <= 4 ? "upload" + std::to_string(bank - 1) + ".bin"
                                               : "bank " + std::to_string(bank);
  names_.push_back(names_[static_cast<size_t>(last_)] + " > " + where);
  cats_.push_back(cats_[static_cast<size_t>(last_)]);
  c_.routine.push_back(0);
  c_.calls.push_back(0);
  int r = static_cast<int>(names_.size()) - 1;
  foreign_[key] = r;
  return r;
}

std::vector<std::string> Profiler::loops(int kind) const {
  std::vector<std::string> out;
  // Names come in the order the loops were found, and a routine with two loops of this kind
  // appears twice.
  for (const auto& [rom, k] : loops_) {
    if (k == kind) out.push_back(names_[static_cast<size_t>(routineAt_[static_cast<size_t>(rom)])]);
  }
  return out;
}

// Decides whether the backward branch at rom closes a polling loop, by decoding the bytes from its
// target up to the branch. The loop must be short, stay in one bank, neither write memory nor
// leave, and read one of the variables in vars_.
void Profiler::checkLoop(int rom, uint16_t pc) {
  // Set before the tests, so that a rejected branch is not decoded again each time it is taken.
  checked_[static_cast<size_t>(rom)] = 1;
  // The displacement counts from the next instruction: at pc $C012 a byte of $F9 (-7) gives $C00D,
  // so the loop starts 5 bytes before rom.
  int target = pc + 2 + static_cast<int8_t>(prg_[static_cast<size_t>(rom) + 1]);
  int start = rom - (pc - target);
  // ROM and CPU addresses run in step only within a bank, so a start in another bank is given up.
  if (pc - target > 32 || (start >> 13) != (rom >> 13)) return;
  int kind = 0;
  int at = start;
  while (at < rom) {
    int op = prg_[static_cast<size_t>(at)];
    if (kCycles[op] == 0 || writesOrLeaves(op)) return;
    int len = length(op);
    // Immediate values and branch displacements are not addresses and could match a variable by
    // chance.
    if (len >= 2 && cpu_detail::kModes[op] != cpu_detail::kImm &&
        cpu_detail::kModes[op] != cpu_detail::kRel) {
      // The low byte comes first: operand bytes $12 $03 mean $0312. Indexed modes are compared by
      // their base address.
      int addr = prg_[static_cast<size_t>(at) + 1] |
                 (len == 3 ? prg_[static_cast<size_t>(at) + 2] << 8 : 0);
      if (std::count(vars_.upload.begin(), vars_.upload.end(), addr)) kind = 1;
      // If the loop reads variables of both kinds, the last matching read decides.
      if (std::count(vars_.pacing.begin(), vars_.pacing.end(), addr)) kind = 2;
    }
    at += len;
  }
  // Decoding must land exactly on the branch; otherwise the bytes were not read as the
  // instructions that run. Kind 0 means no watched variable was read.
  if (at != rom || kind == 0) return;
  loops_.emplace_back(start, kind);
  // The end rom + 2 includes the branch's own two bytes, so that its cycles count as waiting too.
  for (int a = start; a < rom + 2; ++a) wait_[static_cast<size_t>(a)] = static_cast<uint8_t>(kind);
}

void Profiler::Instruction(int rom, uint16_t pc, int opcode, int cycles, Level level) {
  // Interrupts return before last_ is touched, so unlabelled code they break into is still charged
  // to its real caller afterwards.
  if (level == kNmi) {
    c_.cat[kNmiHandler] += static_cast<uint64_t>(cycles);
    return;
  }
  if (level == kIrq) {
    c_.cat[kUploadIrq] += static_cast<uint64_t>(cycles);
    return;
  }
  int r = rom >= 0 ? routineAt_[static_cast<size_t>(rom)] : -1;
  if (r >= 0) {
    last_ = r;
  } else {
    r = foreign(rom);
  }
  if (rom == presentRom_) ++c_.presents;
  // Counts each execution of the instruction at the label, so a jump back to the label from inside
  // the routine counts as well.
  if (rom >= 0 && entryAt_[static_cast<size_t>(rom)] >= 0)
    ++c_.calls[static_cast<size_t>(entryAt_[static_cast<size_t>(rom)])];
  // Waiting cycles go to the category alone, so the routine sums can come to less than total().
  // The passes before a loop is recognised stay with its routine.
  if (rom >= 0 && wait_[static_cast<size_t>(rom)] != 0) {
    c_.cat[wait_[static_cast<size_t>(rom)] == 1 ? kWaitUpload : kWaitPacing] +=
        static_cast<uint64_t>(cycles);
    return;
  }
  c_.routine[static_cast<size_t>(r)] += static_cast<uint64_t>(cycles);
  if (rom >= 0 && routineAt_[static_cast<size_t>(rom)] >= 0)
    c_.at[static_cast<size_t>(rom)] += static_cast<uint64_t>(cycles);
  c_.cat[cats_[static_cast<size_t>(r)]] += static_cast<uint64_t>(cycles);
  // A taken backward branch: is it a polling loop?
  if (rom >= 0 && (opcode & 0x1F) == 0x10 && cycles >= 3 && !checked_[static_cast<size_t>(rom)] &&
      static_cast<int8_t>(prg_[static_cast<size_t>(rom) + 1]) < 0) {
    checkLoop(rom, pc);
  }
}

}  // namespace polycart::consolebench
