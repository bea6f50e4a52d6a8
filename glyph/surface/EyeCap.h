#ifndef SHOALMARK_GLYPH_SURFACE_EYECAP_H
#define SHOALMARK_GLYPH_SURFACE_EYECAP_H

#include "glyph/surface/FishMesh.h"

#include <vector>

// One eye of a fish without VTK's pipeline: the cap of a small sphere that
// stands out of the head, cut off by a plane through the head, with the pupil
// (scalar 1) where |z| exceeds 0.24 and the eyeball (2) elsewhere. It gives
// what vtkSphereSource (radius 0.17, resolutions 9 and 6, quads between the
// poles) clipped by vtkClipPolyData (a plane, value 0, a vtkMergePoints
// locator) gives, bit for bit: the same points in the same order, the same
// cells. Like the clip, an eye keeps the points of both halves of the sphere,
// also those its own cells do not use. The sphere's normals, which the clip
// interpolates, are left out: the fish's surface drops them.
//
// One instance per thread; it keeps its scratch space, so that making an eye
// allocates nothing once warm.
class EyeCap
{
public:
  EyeCap();

  // The eye of a fish of half length h around `centre` (Fish::GetEyeCenter):
  // side -1 is the eye on -z, the part of the sphere where its plane's
  // function is above 0 (the clip's output); side +1 the one on +z, the part
  // where its plane's function is at or below 0 (the clipped output). `out`
  // gets points, polygons and scalars; its normals and strips are emptied.
  void Make(float h, const double centre[3], float side, FishMesh& out);

private:
  static constexpr int kSpherePoints = 38;
  static constexpr int kSphereCells = 45;
  static constexpr int kBuckets = 27;

  int Insert(const double x[3], FishMesh& out);
  void ClipCell(const int* cell, int size, bool insideOut, FishMesh& out, FishMesh::Cells* keep);

  double offset_[kSpherePoints][3]; // sphere points less the centre
  int cells_[kSphereCells][4];      // the sphere's cells, triangles then quads
  float sphere_[kSpherePoints][3];  // the sphere of this eye
  float value_[kSpherePoints];      // the plane's function at them
  // The locator: buckets of a 3 x 3 x 3 grid over the sphere's bounds.
  double origin_[3] = {0, 0, 0};
  double factor_[3] = {0, 0, 0};
  int head_[kBuckets];
  std::vector<int> next_;
  // Points already merged: the same vertex, or the same edge cut again (by
  // the neighbouring cell or the other half), gives the same coordinates and
  // so the same point. Edges are stamped with the call they were cut in.
  int vertexPoint_[kSpherePoints];
  int edgePoint_[kSpherePoints * kSpherePoints];
  unsigned edgeStamp_[kSpherePoints * kSpherePoints];
  unsigned stamp_ = 0;
};

#endif
