#ifndef SHOALMARK_BENCH_SUPPORT_SCENEBENCH_H
#define SHOALMARK_BENCH_SUPPORT_SCENEBENCH_H

// What the scene benchmarks share: a clock, a console kept quiet while a
// scene prints its lines, and data sets of uniform random values.
#include <chrono>
#include <cstddef>
#include <iostream>
#include <random>
#include <sstream>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

namespace scenebench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b)
{
  return std::chrono::duration<double>(b - a).count();
}

// Keeps the scene's console lines (several per fish) out of the report.
class Quiet
{
public:
  Quiet() : old(std::cout.rdbuf(sink.rdbuf())) {}
  ~Quiet() { std::cout.rdbuf(old); }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

private:
  std::ostringstream sink;
  std::streambuf* old;
};

// `tuples` x `components` values uniform in [0, 1], the same for the same seed.
inline vtkSmartPointer<vtkFloatArray> Uniform(const char* name, int tuples, int components,
                                              unsigned seed)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  vtkSmartPointer<vtkFloatArray> a = vtkSmartPointer<vtkFloatArray>::New();
  a->SetName(name);
  a->SetNumberOfComponents(components);
  a->SetNumberOfTuples(tuples);
  float* v = a->GetPointer(0);
  for (size_t i = 0; i < static_cast<size_t>(tuples) * components; ++i)
    v[i] = u(gen);
  return a;
}

} // namespace scenebench

#endif
