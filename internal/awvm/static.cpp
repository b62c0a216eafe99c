// The static pass: bitmaps and palettes the runs never showed, found by
// walking each part's bytecode without running it, and palette fades.
#include <algorithm>
#include <cstring>
#include <set>

#include "awvm/pagestats.h"
#include "awvm/profiler.h"

namespace polycart::awvm {

namespace {

// Estimates colour statistics for palettes and bitmaps that the played frames did not show, by
// reading each part's bytecode. profileStatic compares a scan of the code with the Profile, then
// lets one PartPass fill the gaps: a walk pairs unseen bitmaps with palettes, render draws an
// approximate page after each palette selection, and fades borrows statistics from a palette
// selected just before. The steps share the PartPass: render fills followers for fades, and added
// gathers the palettes that minimumWeights goes over. Rendering therefore has to precede fades,
// and minimumWeights has to come last.
inline int word(std::span<const uint8_t> c, int at) {
  return (c[size_t(at)] << 8) | c[size_t(at) + 1];
}

// The target of a branching instruction at a, or -1 for other opcodes.
int branchTarget(std::span<const uint8_t> c, int a, int n) {
  // The caller must have checked that all n bytes of the instruction lie inside the code, since
  // word does no bounds check of its own.
  switch (c[size_t(a)]) {
    case awbase::opCall:
    case awbase::opJmp:
      return word(c, a + 1);
    case awbase::opSetVec:
    case awbase::opDbra:
      return word(c, a + 2);
    case awbase::opCondJmp:
      // The operands before the target vary in length, so the target is taken from the last two
      // bytes of the instruction.
      return word(c, a + n - 2);
    default:
      return -1;
  }
}

// The operands of an opSprite read statically; constant is false when x, y
// or the zoom comes from a variable.
struct ConstSprite {
  int off = 0, x = 0, y = 0, zoom = 64;
  bool constant = true;
  bool second = false;  // drawn from the second shape data
};

ConstSprite constSprite(std::span<const uint8_t> code, int pc) {
  int o = code[size_t(pc)];
  int at = pc + 1;
  ConstSprite sp;
  // Offsets are stored halved and wrap at 16 bits: 0x0123 gives 0x0246, and 0x8001 gives 2.
  sp.off = (word(code, at) * 2) & 0xFFFF;
  at += 2;
  if (o & 0x20) {
    // Bit 0x10 extends the one-byte x past 255: a byte of 10 gives 266 with it and 10 without.
    sp.x = code[size_t(at++)] + ((o & 0x10) ? 256 : 0);
  } else if (o & 0x10) {
    // The operand byte is still skipped, so that y and the zoom are read from the right place.
    sp.constant = false;
    at++;
  } else {
    sp.x = int16_t(word(code, at));
    at += 2;
  }
  if (o & 0x08) {
    sp.y = code[size_t(at++)];
  } else if (o & 0x04) {
    sp.constant = false;
    at++;
  } else {
    sp.y = int16_t(word(code, at));
    at += 2;
  }
  // The low two bits choose the zoom: 1 takes it from a variable, 2 from the next byte, while 0
  // and 3 keep the default of 64.
  if ((o & 3) == 1) sp.constant = false;
  if ((o & 3) == 2) sp.zoom = code[size_t(at)];
  sp.second = (o & 3) == 3;
  return sp;
}

// The opSetPalette instructions the scanner's walk reaches, in its order.
std::vector<std::pair<int, int>> listSetPalettes(std::span<const uint8_t> code) {
  // Pairs of instruction address and palette number (0 to 31). An address is listed once, but a
  // palette appears once for each instruction that selects it.
  std::vector<std::pair<int, int>> out;
  std::vector<int> stack{0};
  std::vector<bool> visited(code.size(), false);
  while (!stack.empty()) {
    int a = stack.back();
    stack.pop_back();
    while (a >= 0 && size_t(a) < code.size() && !visited[size_t(a)]) {
      visited[size_t(a)] = true;
      auto [n, ok] = awbase::InstrLen(code, a);
      if (!ok || size_t(a) + size_t(n) > code.size()) break;
      int o = code[size_t(a)];
      int t = branchTarget(code, a, n);
      // The target is stacked before the check for path ends below; otherwise the code behind an
      // opJmp would be lost.
      if (t >= 0) stack.push_back(t);
      if (o == awbase::opSetPalette) out.emplace_back(a, code[size_t(a) + 1] & 0x1F);
      if (o == awbase::opRet || o == awbase::opJmp || o == awbase::opKill) break;
      a += n;
    }
  }
  return out;
}

// The state of one part's pass.
struct PartPass {
  int t = 0;
  Source* data = nullptr;
  Profile* prof = nullptr;
  std::span<const uint8_t> code;
  // Borrowed from profileStatic; it has to be set, with the part loaded, before render is called
  // with draw.
  VM* vm = nullptr;
  // Palettes the scan found that have no positive tile weight in the Profile. The set is not
  // reduced during the pass, so several pages can be recorded for one palette.
  std::set<int> missing;
  // Bitmaps the scan found that had no palette recorded when the pass began.
  std::set<int> unseen;
  // Palettes that got statistics from this pass, whether from a page or from a fade.
  std::set<int> added;
  std::map<int, std::set<int>> followers;  // a -> palettes b after which a is selected
  int* bitmaps = nullptr;

  void follow(int a, int b) { followers[a].insert(b); }

  // A bitmap's bytes; a load failure counts as none.
  awbase::ResBytes loadBitmap(int r) {
    auto bytes = data->Load(r);
    if (!bytes.ok() || !*bytes || (*bytes)->empty()) return nullptr;
    return *bytes;
  }

  void bitmapWalk();
  std::pair<std::vector<uint8_t>, int> render(int start, int b, bool draw);
  void drawOnVM(std::vector<uint8_t>& page, const std::function<void()>& draw);
  void fades(const std::set<int>& palettes, std::set<int> known);
  void minimumWeights(const awbase::Palettes& rgb);
};

void PartPass::bitmapWalk() {
  // Each entry is an address and the palette current there, with -1 for none selected yet; loads
  // reached with -1 are passed over.
  std::vector<std::pair<int, int>> stack{{0, -1}};
  // The palette is part of the key, so code shared by several palettes is walked once under each
  // of them, and loops still end.
  std::set<std::pair<int, int>> visited;
  while (!stack.empty()) {
    auto [a, cp] = stack.back();
    stack.pop_back();
    while (a >= 0 && size_t(a) < code.size() && !visited.count({a, cp})) {
      auto [n, ok] = awbase::InstrLen(code, a);
      if (!ok || size_t(a) + size_t(n) > code.size()) break;
      visited.insert({a, cp});
      int o = code[size_t(a)];
      int t = branchTarget(code, a, n);
      if (t >= 0) stack.emplace_back(t, cp);
      if (o == awbase::opSetPalette) {
        cp = code[size_t(a) + 1] & 0x1F;
      } else if (o == awbase::opLoad && cp != -1) {
        int r = word(code, a + 1);
        BMKey k{this->t, r};
        // unseen keeps its entries, so the second test makes the first palette win: a bitmap
        // reached under 3 and later under 5 stays with 3.
        if (unseen.count(r) && !prof->Bitmaps.Has(k)) {
          if (auto bytes = loadBitmap(r)) {
            prof->Bitmaps.Set(k, cp);
            ++*bitmaps;
            if (missing.count(cp)) {
              // A quarter second: the weight of a picture shown briefly, so an
              // unseen bitmap gets colours without outweighing what was seen.
              recordStaticPage(*prof, this->t, cp, DecodeBitmap(*bytes), 0.25);
              added.insert(cp);
            }
          }
        }
      }
      if (o == awbase::opJmp || o == awbase::opRet || o == awbase::opKill) break;
      a += n;
    }
  }
}

// Draws on the VM's page 0 as if page were the page shown, then takes the
// pixels back.
void PartPass::drawOnVM(std::vector<uint8_t>& page, const std::function<void()>& draw) {
  // Page 0 of the VM serves as scratch space, so its former content is lost. Both copies need page
  // to hold kPageSize bytes.
  std::memcpy(vm->Pages[0].data(), page.data(), kPageSize);
  vm->Work = 0;
  vm->resetFrameShapes();
  draw();
  std::memcpy(page.data(), vm->Pages[0].data(), kPageSize);
}

std::pair<std::vector<uint8_t>, int> PartPass::render(int start, int b, bool draw) {
  // Follows one path from start, not taking conditional branches, until the picture counts as
  // finished. The score adds 10 for a bitmap and 1 for each fill, text or shape, so 0 means that
  // nothing was drawn. Without draw the walk still records followers and bitmap palettes.
  std::vector<uint8_t> page(kPageSize, 0);
  int score = 0;
  std::vector<int> ret;
  int depth = 0;
  std::set<std::pair<int, int>> visited;
  int pc = start;
  const int len = int(code.size());
  for (int taken = 0; pc >= 0 && pc < len && taken < 250; taken++) {
    // An address met again at the same call depth ends the walk, which stops loops; the limit of
    // 250 instructions bounds the rest.
    if (!visited.insert({pc, depth}).second) break;
    auto [n, ok] = awbase::InstrLen(code, pc);
    if (!ok || pc + n > len) break;
    int next = pc + n;
    int o = code[size_t(pc)];
    if (o == awbase::opCall) {
      // With eight calls open, a further call is stepped over and the walk goes on behind it.
      if (depth < 8) {
        ret.push_back(next);
        depth++;
        pc = word(code, pc + 1);
        continue;
      }
    } else if (o == awbase::opRet) {
      if (depth == 0) break;
      pc = ret.back();
      ret.pop_back();
      depth--;
      continue;
    } else if (o == awbase::opJmp) {
      pc = word(code, pc + 1);
      continue;
    } else if (o == awbase::opYield) {
      // A palette selected right after the yield replaces b on the next frame, so it is noted as a
      // follower of b before the walk ends.
      if (next + 1 < len && code[size_t(next)] == awbase::opSetPalette) {
        int a = code[size_t(next) + 1] & 0x1F;
        if (a != b) follow(a, b);
      }
      break;
    } else if (o == awbase::opSetPalette) {
      // Whatever is drawn from here on belongs to the newly selected palette, so the page of b
      // ends here.
      int a = code[size_t(pc) + 1] & 0x1F;
      if (a != b) follow(a, b);
      break;
    } else if (o == awbase::opKill) {
      break;
    } else if (o == awbase::opFillPage) {
      if (draw) {
        std::memset(page.data(), code[size_t(pc) + 2] & 0x0F, kPageSize);
        score++;
      }
    } else if (o == awbase::opLoad) {
      int r = word(code, pc + 1);
      if (data->IsBitmap(r)) {
        if (auto bytes = loadBitmap(r)) {
          BMKey k{t, r};
          // An existing pairing is kept, so a palette recorded by the runs or by bitmapWalk is not
          // overwritten.
          if (!prof->Bitmaps.Has(k)) {
            prof->Bitmaps.Set(k, b);
            ++*bitmaps;
          }
          if (draw) {
            // The bitmap replaces the whole page, including what was drawn before it.
            page = DecodeBitmap(*bytes);
            score += 10;
          }
        }
      }
    } else if (o == awbase::opDrawString) {
      if (draw) {
        drawOnVM(page, [&] {
          vm->Psub[0] = false;
          vm->drawText(word(code, pc + 1), code[size_t(pc) + 3], code[size_t(pc) + 4],
                       code[size_t(pc) + 5]);
        });
        score++;
      }
    } else if (o >= 0x80) {
      if (draw) {
        int off = ((((o & 0x7F) << 8) | code[size_t(pc) + 1]) * 2) & 0xFFFF;
        int x = code[size_t(pc) + 2], y = code[size_t(pc) + 3];
        // A y above 199 carries its excess over to x: x 250 with y 210 becomes x 261 with y 199.
        if (y > 199) {
          x += y - 199;
          y = 199;
        }
        std::span<const uint8_t> poly =
            vm->Poly ? std::span<const uint8_t>(*vm->Poly) : std::span<const uint8_t>();
        drawOnVM(page, [&] { vm->drawShape(poly, off, x, y, 64, 0xFF, 0); });
        score++;
      }
    } else if (o >= 0x40) {
      if (draw) {
        ConstSprite sp = constSprite(code, pc);
        const awbase::ResBytes& src = sp.second ? vm->Poly2 : vm->Poly;
        // A sprite placed or scaled by a variable is left out and adds no score, since its values
        // are unknown without running the script.
        if (sp.constant && src && !src->empty()) {
          drawOnVM(page, [&] { vm->drawShape(*src, sp.off, sp.x, sp.y, sp.zoom, 0xFF, 0); });
          score++;
        }
      }
    }
    pc = next;
  }
  return {std::move(page), score};
}

void PartPass::fades(const std::set<int>& palettes, std::set<int> known) {
  // Repeats until a round adds nothing, so chains resolve: with 3 known, 4 following 3 and 5
  // following 4, both get statistics. Each palette enters known once, which ends the loop.
  for (bool grew = true; grew;) {
    grew = false;
    std::vector<int> candidates;
    for (int q : palettes) {
      if (!known.count(q)) candidates.push_back(q);
    }
    for (int q : candidates) {
      std::vector<int> preds;
      auto f = followers.find(q);
      if (f != followers.end()) {
        for (int p : f->second) {
          if (known.count(p)) preds.push_back(p);
        }
      }
      if (preds.empty()) continue;
      auto seconds = [&](int p) {
        auto s = prof->Pals.Get(PartPal{t, p});
        return s ? s->Seconds : 0.0;
      };
      int best = preds[0];
      for (size_t i = 1; i < preds.size(); i++) {
        // The predecessor with the most recorded time wins; on a tie the lowest number stays, as
        // the set is in ascending order.
        if (seconds(best) < seconds(preds[i])) best = preds[i];
      }
      std::shared_ptr<Stats> s = prof->Pals.Get(PartPal{t, best});
      if (!s) s = std::make_shared<Stats>();
      // A fade lasts a few frames: 0.1 s of the seen palette's statistics.
      double scale = 0.1 / std::max(s->Seconds, 0.000001);
      Stats& nq = prof->PalStats(t, q);
      nq.Seconds += 0.1;
      nq.Frames += 1;
      for (size_t c = 0; c < 16; c++) nq.Pix[c] = s->Pix[c] * scale + nq.Pix[c];
      for (uint16_t k : s->Tiles) {
        double& v = nq.Tiles.Ref(k);
        v = s->Tiles.At(k) * scale + v;
      }
      // The same scaled pixels are also booked under the change from best to q.
      Pix16& l = prof->Stale.Ref(StaleKey{t, best, q});
      for (size_t c = 0; c < 16; c++) l[c] = s->Pix[c] * scale + l[c];
      known.insert(q);
      added.insert(q);
      grew = true;
    }
  }
}

void PartPass::minimumWeights(const awbase::Palettes& rgb) {
  for (int a : added) {
    Stats& w = prof->PalStats(t, a);
    // 5 % of the palette's time (at least 0.01 s) for each visible colour
    // (luma 20 or more) that no frame showed, so that it gets a slot at all.
    double d = std::max(0.05 * w.Seconds, 0.01);
    // Keeps the index within the 32 palettes of rgb.
    if (a < 0 || a > 31) continue;
    for (size_t c = 0; c < 16; c++) {
      const awbase::RGB& col = rgb[size_t(a)][c];
      if (0.299 * col.R + 0.587 * col.G + 0.114 * col.B >= 20 && w.Pix[c] == 0) {
        // The key has only the bit of colour c set. With 0.25 s recorded, d is 0.0125, so the key
        // gains 0.0125 and the pixel weight 0.05.
        w.Tiles.Ref(uint16_t(1u << c)) += d;
        w.Pix[c] += 4 * d;
      }
    }
  }
}

}  // namespace

Status profileStatic(Source& data, const PartMap& parts, const std::vector<IVar>& init,
                     Profile& profile, const StringMap* strings, const Logf& log) {
  int palCount = 0, bitmapCount = 0;
  for (const auto& [t, res] : parts) {
    auto code = data.Load(res.Code);
    if (!code.ok()) return code.error();
    auto pal = data.Load(res.Pal);
    if (!pal.ok()) return pal.error();
    awbase::Palettes rgb = awbase::ReadPalettes(**pal);
    awbase::ScanOut scan = awbase::ScanBytecode(**code);

    // Palettes of this part with real tile weight; an entry whose tiles sum to zero does not count
    // as seen.
    std::set<int> live;
    for (const PartPal& k : profile.Pals) {
      if (k.Part != t) continue;
      const auto& s = profile.Pals.At(k);
      if (!s) continue;
      std::vector<double> tiles;
      tiles.reserve(s->Tiles.Len());
      for (uint16_t m : s->Tiles) tiles.push_back(s->Tiles.At(m));
      if (awbase::PySum(tiles) > 0) live.insert(k.Pal);
    }
    PartPass pass;
    pass.t = t;
    pass.data = &data;
    pass.prof = &profile;
    // The span points into the bytes held by code, which stay alive for this iteration.
    pass.code = **code;
    pass.bitmaps = &bitmapCount;
    for (int p : scan.Palettes) {
      if (!live.count(p)) pass.missing.insert(p);
    }
    for (int r : scan.Resources) {
      if (data.IsBitmap(r) && !profile.Bitmaps.Has(BMKey{t, r})) pass.unseen.insert(r);
    }
    if (pass.missing.empty() && pass.unseen.empty()) continue;

    // No frame is run on this VM; it supplies the part's shape data and the drawing routines for
    // render.
    VM vm = New(data, parts, init, &profile, nullptr, strings);
    POLYCART_RETURN_IF_ERROR(vm.LoadPart(t));
    pass.vm = &vm;
    auto setpals = listSetPalettes(pass.code);
    // Runs before the rendering because the first pairing of a bitmap stays, so the palette found
    // by this walk takes precedence over the one render would set.
    if (!pass.unseen.empty()) pass.bitmapWalk();
    for (auto [pc, p] : setpals) {
      bool draw = pass.missing.count(p) != 0;
      // The walk starts behind the three-byte palette instruction. Palettes already seen are
      // walked too, without drawing, because fades needs their followers.
      auto [page, score] = pass.render(pc + 3, p, draw);
      if (!draw || score <= 0) continue;
      std::array<bool, 16> values{};
      int distinct = 0;
      for (uint8_t v : page) {
        if (!values[v & 0x0F]) {
          values[v & 0x0F] = true;
          distinct++;
        }
      }
      // A page of a single colour is discarded; its palette can still get statistics from fades.
      if (distinct > 1) {
        recordStaticPage(profile, t, p, page, 0.25);
        pass.added.insert(p);
      }
    }
    // Palettes with statistics, from the runs or from the pages above, are the ones fades may
    // borrow from.
    std::set<int> known = live;
    known.insert(pass.added.begin(), pass.added.end());
    pass.fades(scan.Palettes, known);
    pass.minimumWeights(rgb);
    palCount += int(pass.added.size());
  }
  if ((palCount != 0 || bitmapCount != 0) && log) {
    log(Sprintf("  colour profile, static rooms/fades: +%d palettes, +%d bitmaps", palCount,
                bitmapCount));
  }
  return Ok();
}

}  // namespace polycart::awvm
