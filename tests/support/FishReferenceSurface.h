/*
 * Eye cuts a cap from a sphere and colours it, Surface joins a fish's body with both caps and runs
 * them through smoothing, triangulation, subdivision and normals, and Difference compares two such
 * results. Surface reads the body the fish holds at that moment, so the fish must be built first.
 * Numbering is part of the result: Difference matches point i with point i and cell c with cell c,
 * so equal shapes with another point order do not pass.
 */
#ifndef SHOALMARK_TESTS_SUPPORT_FISHREFERENCESURFACE_H
#define SHOALMARK_TESTS_SUPPORT_FISHREFERENCESURFACE_H

// The fish's surface pipeline written out step by step with stock VTK stages
// (eye planes from vtkPlaneSource), as the yardstick for Fish's own pipeline:
// both must give the same points and triangles.

#include "glyph/Fish.h"

#include <vtkAppendPolyData.h>
#include <vtkButterflySubdivisionFilter.h>
#include <vtkCellArray.h>
#include <vtkClipPolyData.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPlaneSource.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>
#include <vtkSmoothPolyDataFilter.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

#include <string>

namespace FishReference {
// Eye 0 is the cap on the -z side (the clip's output), eye 1 on +z (clipped output).
inline vtkSmartPointer<vtkPolyData> Eye(Fish& fish, int eye)
{
  const float h = fish.GetSize() / 2.0f;
  const double side = eye == 0 ? -1.0 : 1.0;
  vtkNew<vtkPlaneSource> planeSource;
  planeSource->SetOrigin(-1.5f * h, 0.0625, 0.0);
  planeSource->SetPoint1(-1.05f * h, 1.0, 0.0);
  planeSource->SetPoint2(-1.05f * h, 0.0, 0.25 * side);
  vtkNew<vtkPlane> plane;
  plane->SetOrigin(planeSource->GetOrigin());
  // Before scaling to unit length the normal is (0.234 * side, -0.1125 * h * side, -0.45 * h). For
  // a positive size its z is negative for both eyes, so the plane's positive side, which the clip
  // keeps as its output, faces -z each time. That is why the two eyes take different outputs
  // below.
  plane->SetNormal(planeSource->GetNormal());

  double centre[3];
  fish.GetEyeCenter(eye, centre);
  vtkNew<vtkSphereSource> sphere;
  sphere->SetRadius(0.17);
  sphere->SetCenter(centre);
  sphere->SetThetaResolution(9);
  sphere->SetPhiResolution(6);
  sphere->LatLongTessellationOn();

  vtkNew<vtkClipPolyData> clip;
  clip->SetInputConnection(sphere->GetOutputPort());
  clip->SetClipFunction(plane);
  clip->SetValue(0.0);
  clip->InsideOutOff();
  clip->GenerateClippedOutputOn();
  clip->Update();

  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->DeepCopy(eye == 0 ? clip->GetOutput() : clip->GetClippedOutput());
  // Colours are set after the clip because the cut adds points of its own. On eye 0 a point at z =
  // -0.25 gets 1 and one at z = -0.2 gets 2.
  vtkNew<vtkFloatArray> colour;
  colour->SetName("fish colour");
  for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i) {
    const double z = out->GetPoint(i)[2];
    const bool pupil = eye == 0 ? z < -0.24 : z > 0.24;
    colour->InsertNextValue(pupil ? 1.0f : 2.0f);
  }
  out->GetPointData()->SetScalars(colour);
  return out;
}

// The final surface for a fish that has been built (its body and colouring
// stand as the build left them).
inline vtkSmartPointer<vtkPolyData> Surface(Fish& fish)
{
  auto body = vtkSmartPointer<vtkPolyData>::New();
  body->DeepCopy(fish.GetData());
  vtkNew<vtkAppendPolyData> append;
  // The order of the inputs fixes the point ids: body first, then eye 0, then eye 1.
  append->AddInputData(body);
  append->AddInputData(Eye(fish, 0));
  append->AddInputData(Eye(fish, 1));
  vtkNew<vtkSmoothPolyDataFilter> smooth;
  smooth->SetInputConnection(append->GetOutputPort());
  smooth->SetNumberOfIterations(100);
  smooth->BoundarySmoothingOn();
  smooth->FeatureEdgeSmoothingOn();
  // Butterfly subdivision accepts triangles only, so strips and the sphere's quads have to be
  // split first.
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputConnection(smooth->GetOutputPort());
  vtkNew<vtkButterflySubdivisionFilter> subdivide;
  subdivide->SetInputConnection(triangles->GetOutputPort());
  // Each level turns one triangle into four, so two levels give 16. The level is shared by the
  // whole class; a surface to compare with must be made at the same level.
  subdivide->SetNumberOfSubdivisions(Fish::GetLevelOfDetail());
  vtkNew<vtkPolyDataNormals> normals;
  normals->SetInputConnection(subdivide->GetOutputPort());
  // Points on edges sharper than the feature angle are duplicated, so the point count can grow
  // here.
  normals->SplittingOn();
  normals->SetFeatureAngle(60.0);
  normals->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->DeepCopy(normals->GetOutput());
  return out;
}

// Empty when both surfaces have the same points and normals (bit for bit)
// and the same triangles; otherwise what differs first.
inline std::string Difference(vtkPolyData* a, vtkPolyData* b)
{
  // Equal counts let the loops below index both surfaces with one i.
  if (a->GetNumberOfPoints() != b->GetNumberOfPoints()) {
    return "point counts " + std::to_string(a->GetNumberOfPoints()) + " and " +
           std::to_string(b->GetNumberOfPoints());
  }
  for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
    double p[3], q[3];
    a->GetPoint(i, p);
    b->GetPoint(i, q);
    if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
      return "point " + std::to_string(i);
    }
  }
  vtkDataArray* na = a->GetPointData()->GetNormals();
  vtkDataArray* nb = b->GetPointData()->GetNormals();
  // Both surfaces may lack normals; the loop below is then skipped.
  if ((na == nullptr) != (nb == nullptr)) {
    return "normals on one surface only";
  }
  for (vtkIdType i = 0; na && i < a->GetNumberOfPoints(); ++i) {
    double p[3], q[3];
    na->GetTuple(i, p);
    nb->GetTuple(i, q);
    if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
      return "normal " + std::to_string(i);
    }
  }
  vtkCellArray* ca = a->GetPolys();
  vtkCellArray* cb = b->GetPolys();
  // The second test also covers cells outside the polygon arrays, such as strips.
  if (ca->GetNumberOfCells() != cb->GetNumberOfCells() ||
      a->GetNumberOfCells() != b->GetNumberOfCells()) {
    return "cell counts differ";
  }
  for (vtkIdType c = 0; c < ca->GetNumberOfCells(); ++c) {
    vtkIdType na, nb;
    const vtkIdType *pa, *pb;
    ca->GetCellAtId(c, na, pa);
    cb->GetCellAtId(c, nb, pb);
    if (na != nb) {
      return "cell " + std::to_string(c);
    }
    // Ids are compared in order, so (0, 1, 2) and (1, 2, 0) count as different.
    for (vtkIdType k = 0; k < na; ++k) {
      if (pa[k] != pb[k]) {
        return "cell " + std::to_string(c);
      }
    }
  }
  return std::string();
}
} // namespace FishReference

#endif
