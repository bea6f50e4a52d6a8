/*
 * Turns seventeen parameters into a fish: a body of 25 vertices with two clipped eyes, optionally
 * subdivided, and coloured through point scalars 0 (body), 1 (pupil) and 2 (eyeball). The
 * parameters first become six control points, these become body vertices, and one of two
 * interchangeable sets of stages makes a FishMesh from them. Build does this at once, while
 * Prepare leaves the mesh to be made when it is first asked for. The VTK surface, the actor and
 * the plain body data are likewise created on demand and then kept in step by later builds.
 * Defaults, colour mode, level of detail and choice of stages are statics read without a lock, so
 * set them before fish are built on several threads.
 */
#include "glyph/Fish.h"

#include "glyph/surface/FishBodyTriangles.h"
#include "vtkext/FishMapper.h"
#include "glyph/surface/FishMesh.h"
#include "glyph/surface/FishSurfaceStages.h"

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkButterflySubdivisionFilter.h>
#include <vtkCellArray.h>
#include <vtkClipPolyData.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkMath.h>
#include <vtkMergePoints.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkSMP.h>
#include <vtkSmoothPolyDataFilter.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

#ifdef VTK_SMP_TBB
#include <tbb/task_arena.h>
#endif

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {
const float kPi = 3.14159265358979f;

// A fish's meshes are tiny: VTK's parallel loops inside the stages (bounds of
// a few dozen points) only wake worker threads and wait for them. Running the
// stages in a one-thread arena keeps them on the calling thread; the results
// are the same, as those loops only take minima and maxima.
template <typename F> void RunOnThisThread(F&& work)
{
#ifdef VTK_SMP_TBB
  // The arena admits one thread, and that slot is reserved for the caller, so no worker can join.
  // It is kept per thread to avoid setting one up for each fish.
  static thread_local tbb::task_arena arena(1, 1);
  arena.execute(work);
#else
  work();
#endif
}

// Point on a circle around (cx, cy); length in [0, 1] moves it between 0.75
// and 1.0 from the centre, the angle is in degrees.
void ControlPoint(float cx, float cy, float length, float angle, float& x, float& y)
{
  const float r = 0.75f + 0.25f * length;
  const float a = angle * kPi / 180.0f;
  x = cx + r * cosf(a);
  y = cy + r * sinf(a);
}

// Unit normal of the plane through o, a, b, as vtkPlaneSource derives it.
void PlaneNormal(const double o[3], const double a[3], const double b[3], double n[3])
{
  // The normal is (a - o) x (b - o). Swapping a and b would turn it round and exchange the two
  // outputs of the eye's clip.
  double v1[3], v2[3];
  for (int i = 0; i < 3; ++i) {
    v1[i] = a[i] - o[i];
    v2[i] = b[i] - o[i];
  }
  vtkMath::Cross(v1, v2, n);
  vtkMath::Normalize(n);
}

// One eye: the cap of a small sphere that stands out of the head, with the
// pupil (scalar 1) where |z| exceeds 0.24 and the eyeball (2) elsewhere.
// Every fish needs two of them; making the sphere, plane and clip anew for
// each eye spent more time creating and collecting VTK objects (on a global
// counter the building threads share) than clipping. Each thread keeps one
// such pipeline and re-executes it; every execution makes new output arrays,
// so each eye owns its geometry.
class EyeClipper
{
public:
  EyeClipper()
  {
    // GetLocalBounds counts on this radius; change both together.
    sphere->SetRadius(0.17);
    sphere->SetThetaResolution(9);
    sphere->SetPhiResolution(6);
    sphere->LatLongTessellationOn();
    // The default locator hashes these few dozen points into 50^3 buckets
    // and spends most of the clip clearing them; merging is by exact
    // coordinates, so a small grid merges the same points in the same order.
    locator->AutomaticOff();
    locator->SetDivisions(3, 3, 3);
    clip->SetLocator(locator);
    clip->SetInputConnection(sphere->GetOutputPort());
    clip->SetClipFunction(plane);
    clip->SetValue(0.0);
    clip->InsideOutOff();
    // The eye on the +z side is taken from the clipped output, which the filter makes only when
    // asked.
    clip->GenerateClippedOutputOn();
  }

  vtkSmartPointer<vtkPolyData> MakeEye(float h, const double centre[3], float side)
  {
    // The plane runs along one side of the head, through the upper snout vertex and the body's
    // widest point behind it at z = 0.25 * side.
    const double o[3] = {-1.5f * h, 0.0625, 0.0};
    const double a[3] = {-1.05f * h, 1.0, 0.0};
    const double b[3] = {-1.05f * h, 0.0, 0.25 * side};
    double n[3];
    PlaneNormal(o, a, b, n);
    plane->SetOrigin(o[0], o[1], o[2]);
    plane->SetNormal(n);
    sphere->SetCenter(centre[0], centre[1], centre[2]);
    // Two fish may share a shape: the clip runs for every eye all the same,
    // so that no two eyes share arrays.
    clip->Modified();
    clip->Update();

    auto eye = vtkSmartPointer<vtkPolyData>::New();
    // The normal's z part is -0.45 * h for either side, so it points towards -z both times. The
    // outer cap is therefore the kept part for the -z eye and the cut-off part for the +z eye.
    eye->ShallowCopy(side < 0 ? clip->GetOutput() : clip->GetClippedOutput());
    const vtkIdType n_pts = eye->GetNumberOfPoints();
    vtkNew<vtkFloatArray> colour;
    colour->SetName("fish colour");
    colour->SetNumberOfTuples(n_pts);
    for (vtkIdType i = 0; i < n_pts; ++i) {
      double p[3];
      eye->GetPoint(i, p);
      // The centres lie at z = -0.12 and 0.12, so with radius 0.17 the spheres reach 0.29
      // outwards. The pupil is the outermost 0.05 of that.
      const bool pupil = side < 0 ? p[2] < -0.24 : p[2] > 0.24;
      colour->SetValue(i, pupil ? 1.0f : 2.0f);
    }
    eye->GetPointData()->SetScalars(colour);
    return eye;
  }

private:
  vtkNew<vtkSphereSource> sphere;
  vtkNew<vtkPlane> plane;
  vtkNew<vtkMergePoints> locator;
  vtkNew<vtkClipPolyData> clip;
};

// The surface stages of one thread, run again for every fish it builds: making
// them anew for each fish cost more than running them, and kept them alive
// per fish. Every execution makes new output arrays, so each surface handed
// out owns its geometry.
class SurfaceBuilder
{
public:
  // The stages are linked once as append, smooth, triangulate, subdivide, normals. Run then only
  // changes the inputs and the subdivision level, and updates the last stage.
  SurfaceBuilder()
  {
    smooth->SetInputConnection(append->GetOutputPort());
    smooth->SetNumberOfIterations(100);
    smooth->BoundarySmoothingOn();
    smooth->FeatureEdgeSmoothingOn();
    triangles->SetInputConnection(smooth->GetOutputPort());
    // The output of this stage and of the next is freed as soon as the following stage has used
    // it, so no fish's intermediate data lingers in the thread's pipeline.
    triangles->ReleaseDataFlagOn();
    subdivide->SetInputConnection(triangles->GetOutputPort());
    subdivide->ReleaseDataFlagOn();
    normals->SetInputConnection(subdivide->GetOutputPort());
    // Points on edges sharper than 60 degrees are duplicated so that each side keeps its own
    // normal. The result can thus have more points than went in.
    normals->SplittingOn();
    normals->SetFeatureAngle(60.0);
  }

  // The caller fills this body before each Run. It is reused for the next fish, so it must be
  // overwritten completely.
  vtkPolyData* Body() { return body; }

  vtkSmartPointer<vtkPolyData> Run(float h, const double centre[2][3], int detail)
  {
    append->RemoveAllInputs();
    append->AddInputData(body);
    append->AddInputData(eyes.MakeEye(h, centre[0], -1.0f));
    append->AddInputData(eyes.MakeEye(h, centre[1], +1.0f));
    subdivide->SetNumberOfSubdivisions(detail);
    normals->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->ShallowCopy(normals->GetOutput());
    // Nothing of this fish stays with the stages.
    append->RemoveAllInputs();
    // The returned surface already shares the arrays through its shallow copy, so emptying the
    // filter's output drops only the pipeline's references.
    normals->GetOutput()->Initialize();
    return out;
  }

private:
  vtkNew<vtkPolyData> body;
  EyeClipper eyes;
  vtkNew<vtkAppendPolyData> append;
  vtkNew<vtkSmoothPolyDataFilter> smooth;
  vtkNew<vtkTriangleFilter> triangles;
  vtkNew<vtkButterflySubdivisionFilter> subdivide;
  vtkNew<vtkPolyDataNormals> normals;
};

SurfaceBuilder& ThreadBuilder()
{
  // Created at a thread's first use and then reused without locking. The reference must stay on
  // the thread that asked for it.
  static thread_local SurfaceBuilder builder;
  return builder;
}

FishSurfaceStages& ThreadDirectStages()
{
  static thread_local FishSurfaceStages stages;
  return stages;
}
} // namespace

const char* const Fish::desc = "p[1],p[4]: front upper point (length,angle)\n"
                               "p[7],p4: rear upper point\n"
                               "p5,p6: upper tail fin point\n"
                               "p7,p[8]: front lower point \n"
                               "p[9],p[1]0: rear lower point\n"
                               "p[10],p[11]: lower tail fin point\n"
                               "p[1]3-p[1]5: r,g,b values\n"
                               "p[14]: texture, if p[14] > 0.5\n"
                               "p[1]7: size";
const char* const Fish::descfile = "fishT.png";
// The settings' defaults, so that a fish made before any SetDefaults is sound.
float Fish::paramdefaults[Fish::paramnumber] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                                0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
                                                0.9f, 0.7f, 0.2f, 0.0f, 0.0f};
// A new fish takes maxsize as its length, so by default fLength is 4 and the half length h used in
// the formulas is 2.
float Fish::maxsize = 4.0f;
float Fish::minsize = 4.0f;
bool Fish::hsi = false;
int Fish::detail = 0;
int Fish::num = 0;
Fish::SurfaceStages Fish::stages = Fish::SurfaceStages::Direct;
// One connectivity for every fish: only the vertex positions differ between them, so the body data
// objects share this array instead of copying it.
FishCellArray Fish::strips;

FishCellArray::FishCellArray() : strips(vtkCellArray::New())
{
  // A strip of three points is a single triangle, which is why this list can be handed to
  // SetStrips.
  for (const auto& t : kFishBodyTriangles) {
    const vtkIdType ids[3] = {t[0], t[1], t[2]};
    strips->InsertNextCell(3, ids);
  }
}

FishCellArray::~FishCellArray()
{
  // Gives up this object's reference only; a poly data that still uses the array keeps it alive.
  strips->Delete();
}

vtkCellArray* FishCellArray::getCellArray()
{
  return strips;
}

// The control points stay zero until Build or Prepare computes them. The length is copied from
// maxsize here, so a later SetMaxSize does not touch this fish.
Fish::Fish()
    : id(++num), x_off(0.0f), y_off(0.0f), z_off(0.0f), x1(0.0f), y1(0.0f), x2(0.0f), y2(0.0f),
      x3(0.0f), y3(0.0f), x4(0.0f), y4(0.0f), x5(0.0f), y5(0.0f), x6(0.0f), y6(0.0f),
      fLength(maxsize)
{
  std::copy(paramdefaults, paramdefaults + paramnumber, params.begin());
}

Fish::~Fish()
{
  std::cout << "deleting params (~Fish)" << std::endl;
  surface = nullptr;
  mesh.reset();
  pmap = nullptr;
  pdata = nullptr;
  fishact = nullptr;
  --num;
  std::cout << "Fish destructor done" << std::endl;
}

// Each angle spans 70 degrees inside its own quadrant, and the 1 - p terms mirror it so that a
// larger parameter always turns the point towards the vertical. The tail points circle (1.45,
// 0.25) and (1.45, -0.25), the others the origin. For p[0] = p[1] = 0.5 the radius is 0.875 and
// the angle 135 degrees, giving x1 = -0.619 and y1 = 0.619.
void Fish::ComputeControlPoints()
{
  const float* p = params.data();
  ControlPoint(0.0f, 0.0f, p[0], 100.0f + 70.0f * (1.0f - p[1]), x1, y1);
  ControlPoint(0.0f, 0.0f, p[2], 10.0f + 70.0f * p[3], x2, y2);
  ControlPoint(1.45f, 0.25f, p[8], 10.0f + 70.0f * p[9], x3, y3);
  ControlPoint(1.45f, -0.25f, p[10], 280.0f + 70.0f * (1.0f - p[11]), x4, y4);
  ControlPoint(0.0f, 0.0f, p[4], 280.0f + 70.0f * (1.0f - p[5]), x5, y5);
  ControlPoint(0.0f, 0.0f, p[6], 190.0f + 70.0f * p[7], x6, y6);
}

void Fish::Build()
{
  ComputeControlPoints();
  BuildRepresentation();
}

// Does the work of Build except for the mesh, which is dropped so that EnsureMesh makes a new one
// from the new shape. A fish with an actor gets its mesh here all the same, because attaching the
// mapper asks for it.
void Fish::Prepare()
{
  ComputeControlPoints();
  if (pdata) {
    BuildPoints();
    BuildTriangles();
  }
  // Has to precede AttachMapper: it sets `built`, without which EnsureMesh returns nothing.
  PrepareColours();
  mesh.reset();
  surface = nullptr;
  if (fishact) {
    AttachMapper();
  }
}

// Makes the body alone, without eyes, and keeps nothing in the fish. Before the first build `out`
// is left as it was.
void Fish::BuildBody(FishMesh& out) const
{
  if (!built) {
    return;
  }
  float body[25][3];
  BodyVertices(body);
  ThreadDirectStages().BuildBody(body, bodyScalars, out);
}

// Finds the bounds without making the mesh, from the body vertices and the eyes' spheres. Offset
// and scale are not included, and the control points must have been computed.
void Fish::GetLocalBounds(double b[6]) const
{
  float body[25][3];
  BodyVertices(body);
  for (int k = 0; k < 3; ++k) {
    b[2 * k] = body[0][k];
    b[2 * k + 1] = body[0][k];
  }
  for (const auto& v : body) {
    for (int k = 0; k < 3; ++k) {
      b[2 * k] = std::min(b[2 * k], static_cast<double>(v[k]));
      b[2 * k + 1] = std::max(b[2 * k + 1], static_cast<double>(v[k]));
    }
  }
  // The eyes' spheres (radius 0.17), a little more for their points' rounding.
  const double eyeRadius = 0.1701;
  for (int eye = 0; eye < 2; ++eye) {
    double c[3];
    GetEyeCenter(eye, c);
    for (int k = 0; k < 3; ++k) {
      b[2 * k] = std::min(b[2 * k], c[k] - eyeRadius);
      b[2 * k + 1] = std::max(b[2 * k + 1], c[k] + eyeRadius);
    }
  }
  // Butterfly subdivision interpolates and may bulge past its points.
  const int level = built ? builtDetail : detail;
  if (level > 0) {
    for (int k = 0; k < 3; ++k) {
      const double pad = 0.1 * (b[2 * k + 1] - b[2 * k]) + 0.05;
      b[2 * k] -= pad;
      b[2 * k + 1] += pad;
    }
  }
}

void Fish::BuildRepresentation()
{
  RunOnThisThread([this] { BuildSurfacePipeline(); });
}

void Fish::BuildSurfacePipeline()
{
  BuildPoints();
  BuildTriangles();
  BuildActors();
}

// The order of the rows is fixed, as the shared triangles refer to vertices by index. Only x is
// multiplied by h, so the length stretches the fish without making it taller or thicker: a length
// of 4 puts the snout at x = -3.
void Fish::BodyVertices(float v[25][3]) const
{
  const float h = fLength / 2.0f;
  const float* p = params.data();
  // U and L lie 60 percent of the way from the rear body points to the tail fin tips, above and
  // below. Their mean places the two vertices at the root of the tail.
  const float U = x2 + 0.6f * (x3 - x2);
  const float L = x5 + 0.6f * (x4 - x5);
  // Both fin positions lie 65 percent of the way from the front point to the rear one. Each is
  // shared by the fin's tip and the two vertices at its base, which keeps the fin upright.
  const float topFinX = h * (x1 + 0.65f * (x2 - x1));
  const float bottomFinX = h * (x5 - 0.35f * (x5 - x6));
  const float vertices[25][3] = {
      {-1.5f * h, 0.0625f, 0.0f},
      {-1.05f * h, 1.25f * y1, 0.0f},
      {-1.05f * h, 0.0f, -0.25f},
      {-1.05f * h, 0.0f, 0.25f},
      {h * x1, 2.5f * y1, 0.0f},
      {0.0f, 0.0f, 0.35f},
      {0.0f, 0.0f, -0.35f},
      {topFinX, 2.5f * ((y1 + y2) / 2.0f + 0.75f * p[15]), 0.0f},
      {h * x2, 2.5f * y2, 0.0f},
      {h * (U + L) / 2.0f, 0.5f, 0.0f},
      {h * x3, 2.5f * y3, 0.0f},
      {h * ((x3 + x4) / 2.0f - 0.2f), 0.0f, 0.0f},
      {h * x4, 2.5f * y4, 0.0f},
      {h * (U + L) / 2.0f, -0.5f, 0.0f},
      {h * x5, 2.5f * y5, 0.0f},
      {bottomFinX, 2.5f * ((y5 + y6) / 2.0f - 0.75f * p[16]), 0.0f},
      {h * x6, 2.5f * y6, 0.0f},
      {-1.05f * h, 1.25f * y6, 0.0f},
      {-1.5f * h, -0.0625f, 0.0f},
      {topFinX, 1.25f * (y1 + y2 + 0.075f), 0.04f},
      {h * (x5 + 0.65f * (x4 - x5)), 0.0f, 0.15f},
      {h * (x2 + 0.65f * (x3 - x2)), 0.0f, -0.15f},
      {topFinX, 1.25f * (y1 + y2 + 0.075f), -0.04f},
      {bottomFinX, 1.25f * (y5 + y6), -0.02f},
      {bottomFinX, 1.25f * (y5 + y6), 0.02f},
  };
  std::copy(&vertices[0][0], &vertices[0][0] + 75, &v[0][0]);
}

// Makes a new vtkPoints each time instead of changing the old one, so whoever still holds the
// previous points keeps them unchanged.
void Fish::BodyPoints(vtkPolyData* body) const
{
  float v[25][3];
  BodyVertices(v);
  vtkNew<vtkPoints> points;
  points->SetDataTypeToFloat();
  points->SetNumberOfPoints(25);
  for (vtkIdType i = 0; i < 25; ++i) {
    points->SetPoint(i, v[i][0], v[i][1], v[i][2]);
  }
  body->SetPoints(points);
}

void Fish::FillBody(vtkPolyData* body) const
{
  BodyPoints(body);
  body->SetStrips(strips.getCellArray());
  if (bodyScalars) {
    vtkNew<vtkFloatArray> scalars;
    scalars->SetName("fish colour");
    scalars->SetNumberOfTuples(25);
    scalars->FillValue(0.0f);
    body->GetPointData()->SetScalars(scalars);
  } else {
    // The VTK stages reuse one body per thread, so without this the scalars of the previous fish
    // would remain on it.
    body->GetPointData()->SetScalars(nullptr);
  }
}

void Fish::BuildPoints()
{
  if (pdata) {
    BodyPoints(pdata);
  }
}

void Fish::BuildTriangles()
{
  if (pdata) {
    pdata->SetStrips(strips.getCellArray());
    // The links record which cells use each point, so they are built after both points and strips
    // are in place.
    pdata->BuildLinks();
  }
}

void Fish::PrepareColours()
{
  const float* p = params.data();
  if (hsi) {
    SetColorHSI(p[12], p[13], p[14]);
  } else {
    SetColorRGB(p[12], p[13], p[14]);
  }
  // The level is stored now because the mesh may be made much later, when the static level may be
  // another.
  builtDetail = detail;
  built = true;
}

// The colours come first: they settle bodyScalars and builtDetail, which MakeSurface reads.
void Fish::BuildActors()
{
  PrepareColours();
  MakeSurface();
  if (fishact) {
    AttachMapper();
  }
}

void Fish::MakeSurface()
{
  double centre[2][3];
  GetEyeCenter(0, centre[0]);
  GetEyeCenter(1, centre[1]);
  const float h = fLength / 2.0f;
  if (!mesh) {
    mesh = std::make_unique<FishMesh>();
  }
  // The VTK surface was converted from the old mesh, so it is dropped here and EnsureSurface
  // converts the new one when needed.
  surface = nullptr;
  if (stages == SurfaceStages::Vtk) {
    SurfaceBuilder& builder = ThreadBuilder();
    FillBody(builder.Body());
    *mesh = FishMesh::FromPolyData(builder.Run(h, centre, builtDetail));
  } else {
    float body[25][3];
    BodyVertices(body);
    ThreadDirectStages().Build(body, bodyScalars, h, centre, builtDetail, *mesh);
  }
}

// Returns null before the first build. Afterwards it makes the mesh if Prepare or ReleaseSurface
// left none, and otherwise returns the one at hand.
const FishMesh* Fish::EnsureMesh()
{
  if (built && !mesh) {
    RunOnThisThread([this] { MakeSurface(); });
  }
  return mesh.get();
}

vtkPolyData* Fish::EnsureSurface()
{
  if (EnsureMesh() && !surface) {
    surface = mesh->ToPolyData();
  }
  return surface;
}

// Callers check that the actor exists, since the mapper is created together with it. The surface
// is made here if it is still missing.
void Fish::AttachMapper()
{
  pmap->SetInputData(EnsureSurface());
  // The surface changes only with the next build, which sets it again.
  pmap->StaticOn();
  fishact->SetMapper(pmap);
  fishact->GetProperty()->SetInterpolationToPhong();
  fishact->GetProperty()->BackfaceCullingOn();
}

void Fish::ApplyColours()
{
  // Without an actor the colour and its flags simply stay in the fields; GetActor calls this again
  // once there is something to colour.
  if (!fishact) {
    return;
  }
  if (tableColour) {
    vtkNew<vtkLookupTable> lut;
    lut->SetNumberOfTableValues(3);
    lut->SetTableValue(0, colour[0], colour[1], colour[2], 1.0);
    lut->SetTableValue(1, 0.0, 0.0, 0.0, 1.0);
    lut->SetTableValue(2, 1.0, 1.0, 1.0, 1.0);
    pmap->SetLookupTable(lut);
    pmap->SetColorModeToMapScalars();
    pmap->ScalarVisibilityOn();
    pmap->SetScalarModeToUsePointData();
    // Three table entries over the range 0 to 3 give each a width of 1, so scalars 0, 1 and 2 pick
    // the body colour, black and white.
    pmap->SetScalarRange(0.0, 3.0);
  }
  if (propertyColour) {
    fishact->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    fishact->Modified();
  }
}

void Fish::UpdateSurface()
{
  // The build has run the pipeline already.
}

vtkPolyData* Fish::GetSurface()
{
  return EnsureSurface();
}

const FishMesh* Fish::GetMesh()
{
  return EnsureMesh();
}

void Fish::ReleaseSurface()
{
  // With an actor the mapper still draws this surface, so it is kept. Otherwise the memory is
  // freed and the next request for the mesh or surface builds it again.
  if (!fishact) {
    surface = nullptr;
    mesh.reset();
  }
}

// Only stores the value; the shape and colour follow at the next Build or Prepare. An index
// outside 0 to 16 is reported and ignored.
void Fish::SetParam(float value, int idx)
{
  if (idx < 0 || idx >= paramnumber) {
    std::cout << "Fish::SetParam(float value, int idx): index " << idx << " is outside 0.."
              << paramnumber - 1 << ", nothing stored" << std::endl;
    return;
  }
  params[idx] = value;
}

// Points at the fish's own storage of seventeen values: writing through it changes the fish
// without SetParam's index check.
float* Fish::GetParams()
{
  return params.data();
}

float Fish::GetColorRed()
{
  return params[12];
}

float Fish::GetColorGreen()
{
  return params[13];
}

float Fish::GetColorBlue()
{
  return params[14];
}

void Fish::SetColorRGB(float r, float g, float b)
{
  // The colour goes into table entry 0 and the body's scalars are all 0, so the eyes keep their
  // black and white.
  bodyScalars = true;
  tableColour = true;
  propertyColour = false;
  colour[0] = r;
  colour[1] = g;
  colour[2] = b;
  if (pdata) {
    const vtkIdType n = pdata->GetNumberOfPoints();
    vtkNew<vtkFloatArray> scalars;
    scalars->SetName("fish colour");
    scalars->SetNumberOfTuples(n);
    scalars->FillValue(0.0f);
    pdata->GetPointData()->SetScalars(scalars);
  }
  ApplyColours();
}

// H is a fraction of a full turn, split into three sectors of 120 degrees. In each, one channel
// gets the minimum m, one comes from the cosine formula, and the last is what is left of I. H =
// 0.5, S = 1, I = 1 falls in the second sector and gives r = 0, g = 0.5, b = 0.5.
void Fish::SetColorHSI(float H, float S, float I)
{
  float r, g, b;
  if (I == 0.0f) {
    r = g = b = 0.0f;
  } else if (S == 0.0f) {
    r = g = b = I;
  } else {
    const float theta = 2.0f * kPi * H;
    const float m = I * (1.0f - S) / 3.0f;
    // Within a sector phi runs from 0 to 120 degrees, so the divisor's angle stays within 60
    // degrees of zero and its cosine does not fall below 0.5.
    auto c = [&](float phi) {
      return (I / 3.0f) * (1.0f + S * cosf(phi) / cosf(kPi / 3.0f - phi));
    };
    if (theta <= 2.0f * kPi / 3.0f) {
      b = m;
      r = c(theta);
      g = I - (r + b);
    } else if (theta <= 4.0f * kPi / 3.0f) {
      r = m;
      g = c(theta - 2.0f * kPi / 3.0f);
      b = I - (r + g);
    } else {
      g = m;
      b = c(theta - 4.0f * kPi / 3.0f);
      r = I - (g + b);
    }
  }
  propertyColour = true;
  colour[0] = r;
  colour[1] = g;
  colour[2] = b;
  ApplyColours();
}

void Fish::SetSize(float size, bool rebuild)
{
  fLength = size;
  if (rebuild) {
    Build();
  }
}

float Fish::GetSize()
{
  return fLength;
}

// Scales the actor evenly in all directions and needs no rebuild, whereas SetSize changes the
// geometry along x only.
void Fish::SetScale(float factor)
{
  scale = factor;
  if (fishact) {
    fishact->SetScale(factor);
  }
}

float Fish::GetScale() const
{
  return scale;
}

// The offset moves the actor and never enters the vertices. A rebuild here therefore reuses the
// control points as they were last computed.
void Fish::SetOffset(float x, float y, float z, bool rebuild)
{
  x_off = x;
  y_off = y;
  z_off = z;
  if (fishact) {
    fishact->SetPosition(x, y, z);
  }
  if (rebuild) {
    BuildRepresentation();
  }
}

void Fish::SetOffset(float* xyz, bool rebuild)
{
  SetOffset(xyz[0], xyz[1], xyz[2], rebuild);
}

float Fish::GetOffsetX()
{
  return x_off;
}

float Fish::GetOffsetY()
{
  return y_off;
}

float Fish::GetOffsetZ()
{
  return z_off;
}

// Position, scale and colours set while there was no actor are applied now. A fish not yet built
// gets its mapper attached by its first build.
vtkActor* Fish::GetActor()
{
  if (!fishact) {
    fishact = vtkSmartPointer<vtkActor>::New();
    pmap = vtkSmartPointer<FishMapper>::New();
    fishact->SetPosition(x_off, y_off, z_off);
    if (scale != 1.0f) {
      fishact->SetScale(scale);
    }
    // Every colour of a fish is opaque (its table's and its property's
    // opacity stay 1). Saying so spares each frame asking the mapper.
    fishact->ForceOpaqueOn();
    ApplyColours();
    if (built) {
      AttachMapper();
    }
  }
  return fishact;
}

// Gives the coarse body of 25 points without eyes, smoothing or subdivision. Before the first
// build it is empty, and the build fills it.
vtkPolyData* Fish::GetData()
{
  if (!pdata) {
    pdata = vtkSmartPointer<vtkPolyData>::New();
    if (built) {
      FillBody(pdata);
      pdata->BuildLinks();
    }
  }
  return pdata;
}

int Fish::GetID()
{
  return id;
}

void Fish::SetID(int newId)
{
  id = newId;
}

float Fish::GetControlPointX(int k) const
{
  const float xs[6] = {x1, x2, x3, x4, x5, x6};
  // k counts from 1, like the names of the fields; anything outside 1 to 6 gives 0.
  return k >= 1 && k <= 6 ? xs[k - 1] : 0.0f;
}

float Fish::GetControlPointY(int k) const
{
  const float ys[6] = {y1, y2, y3, y4, y5, y6};
  return k >= 1 && k <= 6 ? ys[k - 1] : 0.0f;
}

void Fish::GetEyeCenter(int eye, double centre[3]) const
{
  const float h = fLength / 2.0f;
  // The eyes sit at 0.325 of the forehead's height.
  centre[0] = -1.1f * h;
  // 1.25 * y1 is the height of the body vertex at the forehead: y1 = 0.8 puts it at 1.0 and the
  // eyes at 0.325.
  centre[1] = 0.325f * (1.25f * y1);
  centre[2] = eye == 0 ? -0.12 : 0.12;
}

int Fish::GetNumberOfParameters()
{
  return paramnumber;
}

const char* Fish::GetParameterDescription()
{
  return desc;
}

// The parameter hides the static of the same name, so the caller chooses the naming whatever the
// current colour mode. It affects indices 12 to 14 only; an index out of range gives null.
const char* Fish::GetParameterName(int idx, bool hsi)
{
  static const char* const names[paramnumber] = {"front upper length",
                                                 "front upper angle",
                                                 "rear upper length",
                                                 "rear upper angle",
                                                 "rear lower length",
                                                 "rear lower angle",
                                                 "front lower length",
                                                 "front lower angle",
                                                 "upper tail fin length",
                                                 "upper tail fin angle",
                                                 "lower tail fin length",
                                                 "lower tail fin angle",
                                                 "red",
                                                 "green",
                                                 "blue",
                                                 "top fin height",
                                                 "bottom fin depth"};
  static const char* const hsiNames[3] = {"hue", "saturation", "intensity"};
  if (idx < 0 || idx >= paramnumber)
    return nullptr;
  if (hsi && idx >= 12 && idx <= 14)
    return hsiNames[idx - 12];
  return names[idx];
}

const char* Fish::GetDescFile()
{
  return descfile;
}

// Reads seventeen values, or does nothing for null. Only fish constructed afterwards start from
// them.
void Fish::SetDefaults(float* values)
{
  if (values) {
    std::copy(values, values + paramnumber, paramdefaults);
  }
}

void Fish::SetDefaults(float p0, float p1, float p2, float p3, float p4, float p5, float p6,
                       float p7, float p8, float p9, float p10, float p11, float p12, float p13,
                       float p14, float p15, float p16)
{
  float values[paramnumber] = {p0, p1,  p2,  p3,  p4,  p5,  p6,  p7, p8,
                               p9, p10, p11, p12, p13, p14, p15, p16};
  SetDefaults(values);
}

float* Fish::GetDefaults()
{
  return paramdefaults;
}

void Fish::EnableHSI(bool on)
{
  // Existing fish keep their colour until their next build, which then reads parameters 12 to 14
  // in the new mode.
  hsi = on;
}

bool Fish::GetHSI()
{
  return hsi;
}

void Fish::SetLevelOfDetail(int level)
{
  detail = level;
}

int Fish::GetLevelOfDetail()
{
  return detail;
}

float Fish::GetMaxSize()
{
  return maxsize;
}

float Fish::GetMinSize()
{
  return minsize;
}

void Fish::SetMaxSize(int size)
{
  maxsize = static_cast<float>(size);
}

void Fish::SetMinSize(int size)
{
  minsize = static_cast<float>(size);
}

void Fish::InitNum()
{
  // The next fish gets id 1 again. Fish still alive would later count down from the reset value,
  // so call this when there are none.
  num = 0;
}

int Fish::GetNumberOfFishes()
{
  return num;
}

vtkCellArray* Fish::GetSharedTopology()
{
  // The array remains owned by the static and is used by every fish, so a caller must not change
  // it.
  return strips.getCellArray();
}

void Fish::SetSurfaceStages(SurfaceStages how)
{
  // Applies to each mesh made from now on, including one that a prepared fish has not made yet;
  // meshes already made stay.
  stages = how;
}

Fish::SurfaceStages Fish::GetSurfaceStages()
{
  return stages;
}
