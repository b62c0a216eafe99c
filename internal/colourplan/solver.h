// The palette-plan solver: from the tiles the profile saw under one game
// palette, find which pixel value every game colour is drawn with and which
// game colour each of the four sub-palettes shows at each pixel value.
#ifndef POLYCART_COLOURPLAN_SOLVER_H_
#define POLYCART_COLOURPLAN_SOLVER_H_

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "awbase/awbase.h"
#include "awvm/profile.h"
#include "ordmap/ordmap.h"

namespace polycart::colourplan {

/// A finished palette plan of one game palette.
struct Plan {
  int Backdrop = 16;                         ///< game colour at pixel value 0 (16 = black)
  std::array<int, 16> Idx{};                 ///< pixel value of every game colour
  std::array<std::array<int, 4>, 4> Slot{};  ///< [sub-palette][pixel value] -> game colour
  std::array<int, 16> Home{};                ///< sub-palette a tile drawn in the colour uses
  std::array<std::array<int, 16>, 4> Nxt{};  ///< [current sub-palette][colour] -> next one
  double Cost = 0;                           ///< objective value of the plan
  std::array<double, 16> Pres{};             ///< presence of every game colour
  bool operator==(const Plan&) const = default;
};

/// A constraint inherited from a neighbouring palette's plan: the colour
/// keeps pixel value Idx and stays in the sub-palettes Ks, weighted W.
struct staleEnt {
  int Idx = 0;
  std::vector<int> Ks;
  double W = 0;
};

/// Stale constraints by game colour, in insertion order.
using StaleMap = ordmap::Map<int, staleEnt>;

/// The game colours that appear together in one tile, and the weight.
struct colorSet {
  std::vector<int> colors;
  double w = 0;
};

/// A candidate assignment: pixel value per colour and game colour per
/// (sub-palette, pixel value), -1 = unassigned. Column 0 of slot is unused.
struct move {
  std::array<int8_t, 16> idx{};
  std::array<std::array<int8_t, 4>, 4> slot{};
  bool operator==(const move&) const = default;
};

/// A finished search result.
struct cand {
  double cost = 0;
  int b = 16;
  move m;
};

/// The working state of one palette's planning.
struct Solver {
  std::array<awbase::RGB, 16> rgb{};
  std::set<int> zero;
  std::vector<colorSet> sets;
  std::array<double, 16> pres{};
  StaleMap stale;
  std::vector<int> used;
  std::array<bool, 16> inUse{};
  std::array<std::array<double, 17>, 17> D{};

  bool hasStale(int c) const { return stale.Has(c); }

  /// The objective of a candidate with backdrop b; lower is better.
  double cost(int b, const move& m) const;

  /// Greedy construction, optionally starting from a neighbour's plan.
  move greedy(int b, const Plan* seed) const;
  /// First-improvement hill climb from m; the result and its cost.
  std::pair<move, double> climb(int b, const move& m) const;
  /// The whole search: greedy, climb and (unseeded, without stale
  /// constraints) three banded restarts.
  Plan Solve(const Plan* seed) const;
  /// Fills unassigned slots and derives Home and Nxt.
  Plan finish(int b, const move& m) const;

  // Flat copies of sets, zero and stale for the allocation-free cost.
  std::array<bool, 17> isZero{};
  std::vector<uint8_t> setCols;  // colours of all sets, back to back
  std::vector<uint32_t> setEnd;  // end offset of every set in setCols
  struct fastStale {
    int k, idx, ksBegin, ksEnd;
    double w;
  };
  std::vector<fastStale> staleList;
  std::vector<int> staleKs;
};

/// The three lightness bands (lo, hi) of the restarts for n colours.
std::array<std::pair<int, int>, 3> restartBands(int n);

/// Builds the solver of one palette from its tile statistics (mask ->
/// weight, insertion order). The stale map is rescaled in place.
Solver newSolver(const awbase::Palette& rgb, const std::vector<std::pair<int, double>>& tiles,
                 const std::vector<int>& zero, StaleMap& stale);

/// Builds the solver of one palette from the part's statistics of it (only
/// the Tiles are read).
Solver NewSolver(const awbase::Palette& rgb, const awvm::Stats& stats, const std::vector<int>& zero,
                 StaleMap& stale);

/// The NES colour numbers [sub-palette][pixel value] of a finished plan.
std::array<std::array<int, 4>, 4> NesColours(const awbase::Palette& rgb, const Plan& plan);

}  // namespace polycart::colourplan

#endif  // POLYCART_COLOURPLAN_SOLVER_H_
