// The NES colour model: the master palette, the candidate colours the
// planner may choose, OKLab over sRGB, and the ranked candidate list.
#ifndef POLYCART_COLOURPLAN_COLOUR_H_
#define POLYCART_COLOURPLAN_COLOUR_H_

#include <array>
#include <cstdint>
#include <vector>

#include "awbase/awbase.h"

namespace polycart::colourplan {

using awbase::RGB;

/// The NES master palette as (R, G, B) integers 0..255, by colour number.
extern const std::array<std::array<uint8_t, 3>, 64> nesRGB;

/// nesRGB[n] as an RGB of floats.
RGB NesColour(int n);

/// An OKLab triple.
struct Lab {
  double L = 0, a = 0, b = 0;
};

/// One ranked candidate: distance D (smaller is better), colour number I.
struct choice {
  double D = 0;
  int I = 0;
};

/// The colour numbers the planner may choose, ascending (54 numbers).
const std::vector<int>& nesCandidates();

/// The OKLab value of every candidate, by colour number (other slots zero).
const std::array<Lab, 64>& nesLab();

/// One sRGB component (0..255) in linear light.
double lin(double c);

/// An RGB colour (components 0..255) in OKLab.
Lab oklab(double r, double g, double b);

/// Every candidate once, best first, for the colour with lightness weight w.
/// The first entry is reported as 0x0F when its colour is black.
std::vector<choice> NesChoices(const RGB& colour, double w);

/// The colour number of NesChoices(colour, 0.7)'s first entry, without
/// building the list.
int BestNes(const RGB& colour);

/// The weighted squared RGB distance 3 dR^2 + 4 dG^2 + 2 dB^2, summed as
/// ((dG dG) 4 + (dR dR) 3) + (dB dB) 2.
inline double WeightedDist(const RGB& x, const RGB& y) {
  double dr = x.R - y.R, dg = x.G - y.G, db = x.B - y.B;
  return ((dg * dg) * 4 + (dr * dr) * 3) + (db * db) * 2;
}

}  // namespace polycart::colourplan

#endif  // POLYCART_COLOURPLAN_COLOUR_H_
