#ifndef SHOALMARK_SCENE_FISHDETAILCHOICE_H
#define SHOALMARK_SCENE_FISHDETAILCHOICE_H

#include "scene/FishBatch.h"

class vtkRenderer;

// The detail a batch of fish is drawn at, from the size its fish have on the
// screen: the whole surface for a fish of kFullPixels or more across (a fish
// that covers 40 pixels is well above that), the body without the eyes
// (which are then a fraction of a pixel) down to kBodyPixels, and a dot in
// the fish's colour below. While the camera moves, the bodies give way to
// dots; the whole surfaces stay. (Fish of 2 to 3 pixels as dots would
// change some 2.5 % of the pixels of the 20,400-fish scene's first view,
// which leaves room beside the map for its legend; as bodies, 0.06 %.)
//
// A batch's size is that of its largest fish (the sphere around its
// bounds) at the batch's point nearest to the camera, so that no fish of it
// is larger on the screen than the size its detail was chosen for.
class FishDetailChoice
{
public:
  static constexpr double kFullPixels = 6.0;
  static constexpr double kBodyPixels = 2.0;

  // The camera of `renderer` as it is now.
  explicit FishDetailChoice(vtkRenderer* renderer);

  // The diameter in pixels of a sphere of `radius` at the point of `bounds`
  // nearest to the camera; -1 when the bounds lie wholly outside the view.
  double Pixels(const double bounds[6], double radius) const;
  static FishDetail Wanted(double pixels, bool moving);
  // The dots' size for fish of `pixels` across: a square of about the
  // fish's area seen from the side, at least one pixel.
  static float DotSize(double pixels);

private:
  bool parallel = false;
  double eye[3] = {0, 0, 0};
  double direction[3] = {0, 0, -1};
  // Pixels per world unit at depth 1 (perspective) or at any depth.
  double pixelsPerUnit = 1.0;
  double nearest = 1e-6;
  double planes[24] = {};
};

#endif
