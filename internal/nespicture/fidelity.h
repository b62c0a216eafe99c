// How far a shown picture is from the game's: per-pixel distances in OKLab
// between the NES colours shown and the game's colours.
#ifndef POLYCART_NESPICTURE_FIDELITY_H_
#define POLYCART_NESPICTURE_FIDELITY_H_

#include <span>
#include <vector>

#include "awbase/awbase.h"
#include "colourplan/colour.h"
#include "nespicture/picture.h"

namespace polycart::nespicture {

/// The distance between two OKLab colours.
double LabDistance(const colourplan::Lab& x, const colourplan::Lab& y);

/// NES colour number n (taken modulo 64) in OKLab.
colourplan::Lab NesLab(int n);

/// The OKLab distance between a game colour and NES colour number n.
double Distance(const awbase::RGB& game, int n);

/// The OKLab distance between a game colour and its nearest NES colour
/// (the converter's candidates and black): the floor of any picture.
double FloorDistance(const awbase::RGB& game);
double FloorDistance(const colourplan::Lab& game);

/// Errors of many displays: means and medians of the shown picture's error
/// and of the floor.
class Fidelity {
 public:
  /// Adds one display: the frame shown (its palette must be set), the game's
  /// page (160 x 96 colour indices) and the game palette it is shown under.
  void Add(const Shown& shown, std::span<const uint8_t> page, const awbase::Palette& palette);
  int Displays() const { return displays_; }
  double Mean() const;
  double Median() const;
  double FloorMean() const;
  double FloorMedian() const;

 private:
  static constexpr int kBins = 2000;  // 0.0005 wide, up to 1
  static double median(const std::vector<double>& h, double n);
  int displays_ = 0;
  double pixels_ = 0, err_ = 0, floor_ = 0;
  std::vector<double> hErr_ = std::vector<double>(kBins), hFloor_ = std::vector<double>(kBins);
};

}  // namespace polycart::nespicture

#endif  // POLYCART_NESPICTURE_FIDELITY_H_
