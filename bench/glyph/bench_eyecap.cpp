// shoalmark-bench: own-main
// One eye of a fish, single-threaded, per eye.
//
// BM_EyeCap: the direct stage (glyph/surface/EyeCap), one instance and one mesh
// reused. BM_EyeClipVtk: the baseline, the VTK pipeline the fish builds its
// eyes with (sphere, plane and clip kept and re-executed, a 3 x 3 x 3 merge
// locator, the scalars set afterwards, in a one-thread arena). Both give the
// same eyes (tests/glyph/test_EyeCap.cpp). The inputs cycle through 64
// random fish sizes and eye heights, both eyes of each.
//
// After the runs, one line with the baseline and the ratio.

#include "glyph/surface/EyeCap.h"
#include "glyph/surface/FishMesh.h"

#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"

#include <vtkClipPolyData.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkMergePoints.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSMP.h>
#include <vtkSphereSource.h>

#ifdef VTK_SMP_TBB
#include <tbb/task_arena.h>
#endif

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {
struct EyeInput
{
  float h;
  double centre[3];
  float side;
};

// Eyes as Fish::GetEyeCenter places them, for fish of length 1 to 8.
const std::vector<EyeInput>& Inputs()
{
  static const std::vector<EyeInput> inputs = [] {
    std::vector<EyeInput> v;
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int k = 0; k < 64; ++k) {
      const float h = (1.0f + 7.0f * u(gen)) / 2.0f;
      const float y1 = 0.3f + 1.2f * u(gen);
      for (int eye = 0; eye < 2; ++eye) {
        v.push_back({h,
                     {-1.1f * h, 0.325f * (1.25f * y1), eye == 0 ? -0.12 : 0.12},
                     eye == 0 ? -1.0f : 1.0f});
      }
    }
    return v;
  }();
  return inputs;
}

template <typename F> void RunOnThisThread(F&& work)
{
#ifdef VTK_SMP_TBB
  tbb::task_arena arena(1, 1);
  arena.execute(work);
#else
  work();
#endif
}

class VtkEye
{
public:
  VtkEye()
  {
    sphere->SetRadius(0.17);
    sphere->SetThetaResolution(9);
    sphere->SetPhiResolution(6);
    sphere->LatLongTessellationOn();
    locator->AutomaticOff();
    locator->SetDivisions(3, 3, 3);
    clip->SetLocator(locator);
    clip->SetInputConnection(sphere->GetOutputPort());
    clip->SetClipFunction(plane);
    clip->SetValue(0.0);
    clip->InsideOutOff();
    clip->GenerateClippedOutputOn();
  }

  vtkSmartPointer<vtkPolyData> Make(const EyeInput& in)
  {
    const float h = in.h;
    const double o[3] = {-1.5f * h, 0.0625, 0.0};
    const double a[3] = {-1.05f * h, 1.0, 0.0};
    const double b[3] = {-1.05f * h, 0.0, 0.25 * in.side};
    double v1[3], v2[3], n[3];
    for (int i = 0; i < 3; ++i) {
      v1[i] = a[i] - o[i];
      v2[i] = b[i] - o[i];
    }
    vtkMath::Cross(v1, v2, n);
    vtkMath::Normalize(n);
    plane->SetOrigin(o[0], o[1], o[2]);
    plane->SetNormal(n);
    sphere->SetCenter(in.centre[0], in.centre[1], in.centre[2]);
    clip->Modified();
    clip->Update();
    auto eye = vtkSmartPointer<vtkPolyData>::New();
    eye->ShallowCopy(in.side < 0 ? clip->GetOutput() : clip->GetClippedOutput());
    const vtkIdType count = eye->GetNumberOfPoints();
    vtkNew<vtkFloatArray> colour;
    colour->SetName("fish colour");
    colour->SetNumberOfTuples(count);
    for (vtkIdType i = 0; i < count; ++i) {
      double p[3];
      eye->GetPoint(i, p);
      const bool pupil = in.side < 0 ? p[2] < -0.24 : p[2] > 0.24;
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
} // namespace

static void BM_EyeCap(benchmark::State& state)
{
  const std::vector<EyeInput>& inputs = Inputs();
  EyeCap cap;
  FishMesh out;
  size_t k = 0;
  for (auto _ : state) {
    const EyeInput& in = inputs[k++ % inputs.size()];
    cap.Make(in.h, in.centre, in.side, out);
    benchmark::DoNotOptimize(out.points.data());
  }
}
BENCHMARK(BM_EyeCap)->Unit(benchmark::kMicrosecond);

static void BM_EyeClipVtk(benchmark::State& state)
{
  const std::vector<EyeInput>& inputs = Inputs();
  VtkEye eye;
  size_t k = 0;
  RunOnThisThread([&] {
    for (auto _ : state) {
      auto made = eye.Make(inputs[k++ % inputs.size()]);
      benchmark::DoNotOptimize(made->GetNumberOfPoints());
    }
  });
}
BENCHMARK(BM_EyeClipVtk)->Unit(benchmark::kMicrosecond);


int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Ratio("one eye", "BM_EyeCap", "BM_EyeClipVtk");
  benchmark::Shutdown();
  return 0;
}
