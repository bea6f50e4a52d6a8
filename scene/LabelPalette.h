#ifndef SHOALMARK_SCENE_LABELPALETTE_H
#define SHOALMARK_SCENE_LABELPALETTE_H

#include <array>

// The colours of the texts of a labels set (or of a cluster set with texts):
// a qualitative palette that colour-blind viewers can tell apart, Okabe and
// Ito's for up to 8 texts, ColorBrewer's "Paired" for more (repeating after
// 12). A text's colour depends only on its index among the set's texts and
// how many texts the set has, so the same text has the same colour on the
// fish, the terrain, the map view and in the legend.
class LabelPalette
{
public:
  using Rgb = std::array<double, 3>;

  // The colour of text `index` of a set of `texts` texts, each in [0, 1].
  static Rgb Colour(int index, int texts);
  // The colour of what carries no label (a node without tuples, a
  // prototype fish): a neutral grey.
  static Rgb Neutral();
  // A lighter shade of a colour (halfway to white), for the ground under
  // fish drawn in the full colours: a fish stands out from a node of its own
  // label.
  static Rgb Tint(const Rgb& colour);
  // The colour of a fish without a label (a node's prototype, a tuple whose
  // value names no label): a darker grey, apart from the neutral ground.
  static Rgb Unlabelled();
  // The most texts that get distinct colours.
  static int DistinctColours(int texts);
};

#endif
