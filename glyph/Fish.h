#ifndef SHOALMARK_GLYPH_FISH_H
#define SHOALMARK_GLYPH_FISH_H

#include <vtkSmartPointer.h>

#include <array>
#include <memory>

struct FishMesh;

class vtkActor;
class vtkCellArray;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkPolyDataNormals;

// The body topology every fish shares: 46 one-triangle strips over the 25
// body vertices, forming a closed surface. Built once, before main() runs.
class FishCellArray
{
public:
  FishCellArray();
  ~FishCellArray();
  FishCellArray(const FishCellArray&) = delete;
  FishCellArray& operator=(const FishCellArray&) = delete;

  vtkCellArray* getCellArray();

private:
  vtkCellArray* strips;
};

// One fish glyph: 17 parameters in [0, 1] drive its outline, fins and colour.
//
// A fish keeps its parameters, its place and its final surface (plain
// arrays); its own VTK objects (body poly data, surface poly data, actor,
// mapper, lookup table) are made only when asked for (GetData(),
// GetSurface(), GetActor()), as a scene of thousands of fish draws them in
// batches. Build() runs the surface stages at once, on instances each thread
// keeps and reuses.
//
// Parallel scene building: Build() followed by UpdateSurface() may run for
// DISTINCT fish on several threads at once (no shared mutable state; the
// shared topology is only read). Construction, destruction, the class-wide
// setters and rendering stay on the GUI thread and must not run meanwhile.
class Fish
{
public:
  Fish();
  ~Fish();
  Fish(const Fish&) = delete;
  Fish& operator=(const Fish&) = delete;

  void Build();
  void BuildRepresentation();
  // What Build() does but for the surface: the outline, the colours and the
  // level of detail are set, and the surface is made when first asked for
  // (GetMesh()). A scene of many fish prepares them all and builds the
  // surfaces of those drawn large enough to need them. Thread-safe for
  // distinct fish, as Build().
  void Prepare();
  // The body alone (no eyes) at level of detail 0, smoothed and with split
  // normals: the body part of the surface GetMesh() has at level 0, triangle
  // for triangle. Thread-safe for distinct fish; null-op before Prepare().
  void BuildBody(FishMesh& out) const;
  // Bounds in the fish's own coordinates (before its offset and scale) that
  // hold its surface at any level of detail: the body's vertices before
  // smoothing, the eyes' spheres and, above level 0, a margin for the
  // subdivision's bulges. After Prepare() or Build().
  void GetLocalBounds(double bounds[6]) const;

  // Executes the surface pipeline of the last build, without rendering, so
  // that GetSurface() holds the final surface and the next render finds it up
  // to date. Thread-safe for distinct fish (see above). No-op before Build().
  // From then on the mapper draws that surface without asking the pipeline
  // again, until the next build reconnects it.
  void UpdateSurface();
  // The final surface (with normals, in the fish's own coordinates) as plain
  // arrays; null before the first Build().
  const FishMesh* GetMesh();
  // The same surface as poly data, made from the mesh when first asked for.
  vtkPolyData* GetSurface();
  // Lets go of the surface; GetMesh() builds the same one again when next
  // asked. For scenes that keep the surfaces in their batches.
  void ReleaseSurface();
  // Whether the fish has been built.
  bool IsBuilt() const { return built; }
  // Whether GetActor() has made the fish's actor.
  bool HasActor() const { return fishact != nullptr; }
  // The body colour of the last SetColorRGB or SetColorHSI, and whether that
  // was SetColorHSI (the colour of the actor's property, no scalars).
  const float* GetBodyColour() const { return colour; }
  bool IsColouredByProperty() const { return propertyColour; }
  // Whether the surface carries the scalars of the body, the pupils and the
  // eyeballs (from the first SetColorRGB on), which the table colours.
  bool HasBodyScalars() const { return bodyScalars; }

  void SetParam(float value, int idx);
  float* GetParams();
  float GetColorRed();
  float GetColorGreen();
  float GetColorBlue();
  void SetColorRGB(float r, float g, float b);
  void SetColorHSI(float H, float S, float I);
  void SetSize(float size, bool rebuild);
  float GetSize();
  // Scales the whole drawn fish (not only its length) about its offset by the
  // actor's transform; the surface and GetSize() stay as built. 1 at start.
  void SetScale(float factor);
  float GetScale() const;
  void SetOffset(float x, float y, float z, bool rebuild);
  void SetOffset(float* xyz, bool rebuild);
  float GetOffsetX();
  float GetOffsetY();
  float GetOffsetZ();
  vtkActor* GetActor();
  vtkPolyData* GetData();
  int GetID();
  void SetID(int);

  // The outline control points of the last Build(), k = 1..6 (x, y).
  float GetControlPointX(int k) const;
  float GetControlPointY(int k) const;
  // Centre of eye 0 (the -z side) or eye 1 (+z) for the current size and shape.
  void GetEyeCenter(int eye, double centre[3]) const;

  static int GetNumberOfParameters();
  static const char* GetParameterDescription();
  // What parameter idx drives, in a few words ("front upper length", "red"); the
  // colour parameters 12..14 read "hue", "saturation", "intensity" in HSI mode.
  // Null outside 0..16.
  static const char* GetParameterName(int idx, bool hsi);
  static const char* GetDescFile();
  static void SetDefaults(float* params);
  static void SetDefaults(float p0, float p1, float p2, float p3, float p4, float p5, float p6,
                          float p7, float p8, float p9, float p10, float p11, float p12, float p13,
                          float p14, float p15, float p16);
  static float* GetDefaults();
  static void EnableHSI(bool on);
  static bool GetHSI();
  static void SetLevelOfDetail(int level);
  static int GetLevelOfDetail();
  static float GetMaxSize();
  static float GetMinSize();
  static void SetMaxSize(int size);
  static void SetMinSize(int size);
  static void InitNum();
  static int GetNumberOfFishes();
  static vtkCellArray* GetSharedTopology();

  // How surfaces are built: by the fish's own stages on plain arrays (the
  // default), or through VTK's filters, which give the same surfaces bit for
  // bit at several times the cost (the reference for tests and benchmarks).
  enum class SurfaceStages
  {
    Direct,
    Vtk
  };
  static void SetSurfaceStages(SurfaceStages stages);
  static SurfaceStages GetSurfaceStages();

private:
  void ComputeControlPoints();
  void BuildSurfacePipeline();
  void BuildPoints();
  void BuildTriangles();
  void BuildActors();
  // The colours and the level of detail of a build, without the surface.
  void PrepareColours();
  // The 25 body vertices of the current control points.
  void BodyVertices(float v[25][3]) const;
  void BodyPoints(vtkPolyData* body) const;
  // Points, shared strips and (after SetColorRGB) the body scalars.
  void FillBody(vtkPolyData* body) const;
  // Runs the surface stages on this thread's instances.
  void MakeSurface();
  const FishMesh* EnsureMesh();
  vtkPolyData* EnsureSurface();
  void ApplyColours();
  void AttachMapper();

  int id;
  std::array<float, 17> params;
  float x_off, y_off, z_off;
  float x1, y1, x2, y2, x3, y3, x4, y4, x5, y5, x6, y6;
  float fLength;
  float scale = 1.0f;
  // Made on demand.
  vtkSmartPointer<vtkPolyData> pdata;
  vtkSmartPointer<vtkActor> fishact;
  vtkSmartPointer<vtkPolyDataMapper> pmap;
  // The final surface of the last build (null before it, or once released),
  // and its poly data once asked for.
  std::unique_ptr<FishMesh> mesh;
  vtkSmartPointer<vtkPolyData> surface;
  bool built = false;
  int builtDetail = 0;
  // The body carries scalars (0) from the first SetColorRGB on.
  bool bodyScalars = false;
  bool tableColour = false;
  bool propertyColour = false;
  float colour[3] = {1.0f, 1.0f, 1.0f};

  static const int paramnumber = 17;
  static const char* const desc;
  static const char* const descfile;
  static float paramdefaults[paramnumber];
  static float maxsize;
  static float minsize;
  static bool hsi;
  static int detail;
  static int num;
  static SurfaceStages stages;
  static FishCellArray strips;
};

#endif
