// Planning every palette of one game part, in an order that lets palettes
// shown one after the other inherit each other's pixel values.
#ifndef POLYCART_COLOURPLAN_PLANPART_H_
#define POLYCART_COLOURPLAN_PLANPART_H_

#include <map>
#include <set>
#include <vector>

#include "awbase/awbase.h"
#include "awvm/profile.h"
#include "colourplan/solver.h"

namespace polycart::colourplan {

/// The order in which PlanPart plans the part's palettes: every palette
/// seen (profiled, or given synthetic statistics, which are added to the
/// profile), the most strongly linked to those already ordered first.
std::vector<int> planOrder(int part, awvm::Profile& profile, const std::set<int>& palettes,
                           const awbase::Palettes& pals);

/// Plans the part's palettes: those the profile saw, and those of the
/// palette set (low 5 bits) with a visible colour, which get synthetic
/// statistics added to the profile. zero: the candidate colours to draw as
/// black. Returns palette number -> plan.
std::map<int, Plan> PlanPart(int part, awvm::Profile& profile, const std::vector<int>& zero,
                             const std::set<int>& palettes, const awbase::Palettes& pals);

}  // namespace polycart::colourplan

#endif  // POLYCART_COLOURPLAN_PLANPART_H_
