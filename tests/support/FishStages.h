#ifndef SHOALMARK_TESTS_SUPPORT_FISHSTAGES_H
#define SHOALMARK_TESTS_SUPPORT_FISHSTAGES_H

// The fish surface pipeline of FishReferenceSurface.h with every stage's
// output kept, the yardstick for the direct (VTK-free) stages: each direct
// stage, given the mesh the VTK stage before it made, must give what the VTK
// stage gives, bit for bit. Also random fish to run them on.

#include "glyph/Fish.h"
#include "glyph/surface/FishMesh.h"
#include "tests/support/FishReferenceSurface.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace FishStages {

struct Stages
{
  vtkSmartPointer<vtkPolyData> body;     // the 25 body points, strips, scalars
  vtkSmartPointer<vtkPolyData> eye[2];   // eye 0 (-z) and eye 1 (+z), with scalars
  vtkSmartPointer<vtkPolyData> appended; // body, eye 0, eye 1
  vtkSmartPointer<vtkPolyData> smoothed;
  vtkSmartPointer<vtkPolyData> triangles;
  vtkSmartPointer<vtkPolyData> subdivided; // at the fish's level of detail
  vtkSmartPointer<vtkPolyData> normals;    // the final surface
};

template <typename Filter> vtkSmartPointer<vtkPolyData> Output(Filter& filter)
{
  filter->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->DeepCopy(filter->GetOutput());
  return out;
}

// Every stage of a fish that has been built, at Fish::GetLevelOfDetail().
inline Stages Run(Fish& fish)
{
  Stages s;
  s.body = vtkSmartPointer<vtkPolyData>::New();
  s.body->DeepCopy(fish.GetData());
  s.eye[0] = FishReference::Eye(fish, 0);
  s.eye[1] = FishReference::Eye(fish, 1);
  vtkNew<vtkAppendPolyData> append;
  append->AddInputData(s.body);
  append->AddInputData(s.eye[0]);
  append->AddInputData(s.eye[1]);
  s.appended = Output(append);
  vtkNew<vtkSmoothPolyDataFilter> smooth;
  smooth->SetInputData(s.appended);
  smooth->SetNumberOfIterations(100);
  smooth->BoundarySmoothingOn();
  smooth->FeatureEdgeSmoothingOn();
  s.smoothed = Output(smooth);
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputData(s.smoothed);
  s.triangles = Output(triangles);
  vtkNew<vtkButterflySubdivisionFilter> subdivide;
  subdivide->SetInputData(s.triangles);
  subdivide->SetNumberOfSubdivisions(Fish::GetLevelOfDetail());
  s.subdivided = Output(subdivide);
  vtkNew<vtkPolyDataNormals> normals;
  normals->SetInputData(s.subdivided);
  normals->SplittingOn();
  normals->SetFeatureAngle(60.0);
  s.normals = Output(normals);
  return s;
}

// A built fish of random parameters (uniform in [0, 1], the same for the same
// seed) and, when `randomSize`, a random length between 1 and 8.
inline void MakeRandom(Fish& fish, unsigned seed, bool randomSize = false)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int p = 0; p < Fish::GetNumberOfParameters(); ++p) {
    fish.SetParam(u(gen), p);
  }
  if (randomSize) {
    fish.SetSize(1.0f + 7.0f * u(gen), false);
  }
  fish.Build();
}

// A built fish with every parameter at `value` (0 or 1: the extremes) and,
// for a size above 0, that length.
inline void MakeExtreme(Fish& fish, float value, float size = 0.0f)
{
  for (int p = 0; p < Fish::GetNumberOfParameters(); ++p) {
    fish.SetParam(value, p);
  }
  if (size > 0.0f) {
    fish.SetSize(size, false);
  }
  fish.Build();
}

inline bool SameBits(double a, double b)
{
  const float fa = static_cast<float>(a), fb = static_cast<float>(b);
  return std::memcmp(&fa, &fb, sizeof fa) == 0;
}

inline std::string CellsDifference(const char* what, const FishMesh::Cells& ours,
                                   vtkCellArray* theirs)
{
  const vtkIdType n = theirs ? theirs->GetNumberOfCells() : 0;
  if (ours.Count() != n) {
    return std::string(what) + " counts " + std::to_string(ours.Count()) + " and " +
           std::to_string(n);
  }
  for (vtkIdType c = 0; c < n; ++c) {
    vtkIdType size;
    const vtkIdType* ids;
    theirs->GetCellAtId(c, size, ids);
    bool same = size == ours.Size(static_cast<int>(c));
    for (vtkIdType k = 0; same && k < size; ++k) {
      same = ids[k] == ours.Cell(static_cast<int>(c))[k];
    }
    if (!same) {
      return std::string(what) + " " + std::to_string(c);
    }
  }
  return std::string();
}

inline std::string ArrayDifference(const char* what, const std::vector<float>& ours,
                                   vtkDataArray* theirs, int components,
                                   const std::vector<char>* compared = nullptr)
{
  if (!theirs) {
    return ours.empty() ? std::string() : std::string(what) + " on ours only";
  }
  if (ours.size() != static_cast<size_t>(theirs->GetNumberOfTuples()) * components) {
    return std::string(what) + " sizes differ";
  }
  for (vtkIdType i = 0; i < theirs->GetNumberOfTuples(); ++i) {
    if (compared && !(*compared)[i]) {
      continue;
    }
    for (int k = 0; k < components; ++k) {
      if (!SameBits(ours[i * components + k], theirs->GetComponent(i, k))) {
        return std::string(what) + " " + std::to_string(i);
      }
    }
  }
  return std::string();
}

// Empty when the mesh has the poly data's points, polygons, strips, scalars
// and normals, bit for bit; otherwise the first difference. With
// `usedScalarsOnly`, scalars are compared on points some cell uses: VTK's
// subdivision leaves the others' unwritten (whatever its memory held).
inline std::string Difference(const FishMesh& ours, vtkPolyData* theirs,
                              bool usedScalarsOnly = false)
{
  if (ours.PointCount() != theirs->GetNumberOfPoints()) {
    return "point counts " + std::to_string(ours.PointCount()) + " and " +
           std::to_string(theirs->GetNumberOfPoints());
  }
  for (vtkIdType i = 0; i < theirs->GetNumberOfPoints(); ++i) {
    double p[3];
    theirs->GetPoint(i, p);
    for (int k = 0; k < 3; ++k) {
      if (!SameBits(ours.points[3 * i + k], p[k])) {
        return "point " + std::to_string(i);
      }
    }
  }
  if (theirs->GetNumberOfVerts() || theirs->GetNumberOfLines()) {
    return "verts or lines on theirs";
  }
  std::string d = CellsDifference("polys", ours.polys, theirs->GetPolys());
  if (d.empty())
    d = CellsDifference("strips", ours.strips, theirs->GetStrips());
  std::vector<char> used;
  if (usedScalarsOnly) {
    used.assign(ours.PointCount(), 0);
    for (const FishMesh::Cells* cells : {&ours.polys, &ours.strips}) {
      for (int id : cells->ids) {
        used[id] = 1;
      }
    }
  }
  if (d.empty())
    d = ArrayDifference("scalars", ours.scalars, theirs->GetPointData()->GetScalars(), 1,
                        usedScalarsOnly ? &used : nullptr);
  if (d.empty())
    d = ArrayDifference("normals", ours.normals, theirs->GetPointData()->GetNormals(), 3);
  return d;
}

} // namespace FishStages

#endif
