// glyph/surface/: the fish's surface on plain arrays, built stage by stage as
// VTK's filters build it, bit for bit; this header chains the stages.
#ifndef SHOALMARK_GLYPH_SURFACE_FISHSURFACESTAGES_H
#define SHOALMARK_GLYPH_SURFACE_FISHSURFACESTAGES_H

#include "glyph/surface/ButterflySubdivider.h"
#include "glyph/surface/EyeCap.h"
#include "glyph/surface/FishMesh.h"
#include "glyph/surface/SurfaceNormals.h"
#include "glyph/surface/SurfaceSmoother.h"
#include "glyph/surface/SurfaceTriangulator.h"

// A fish's surface from its 25 body vertices, without VTK's pipeline: the
// body and its two eye caps appended, smoothed, cut into triangles,
// subdivided to the level of detail and given split normals, each stage on
// plain arrays and bit for bit what the VTK filter of the same name gives.
// One instance per thread: the stages keep their scratch arrays from fish to
// fish.
class FishSurfaceStages
{
public:
  // The shared strips over the body vertices; `bodyScalars` gives the body the
  // scalar 0 (without it, the surface carries no scalars, as when VTK appends
  // a body without them to the eyes).
  void Build(const float body[25][3], bool bodyScalars, float h, const double eyeCentre[2][3],
             int detail, FishMesh& out);

  // The body alone at level 0: its strips smoothed, cut into triangles and
  // given split normals. Smoothing, triangles and normals work on connected
  // parts, and the eyes do not touch the body, so this is the body part of
  // Build()'s surface at level 0, triangle for triangle (its points are
  // numbered otherwise, without the eyes').
  void BuildBody(const float body[25][3], bool bodyScalars, FishMesh& out);

  // The body and both eyes, in the order VTK's append gives them.
  void Append(const float body[25][3], bool bodyScalars, const FishMesh& eye0, const FishMesh& eye1,
              FishMesh& out) const;

private:
  EyeCap eyeCap;
  SurfaceSmoother smoother;
  SurfaceTriangulator triangulator;
  ButterflySubdivider subdivider;
  SurfaceNormals normals;
  FishMesh eye[2], appended, smoothed, triangles, subdivided;
};

#endif
