// Feeds arbitrary bytes, as a file, to the parts reader (FileTupleSource over
// DataFileShare) with one rank, held in memory: it must refuse with a reason
// or give the values of the whole-file readers, never crash; the file's
// first byte picks the name's extension (.csv, .dat or none) so that each
// format's path is reached.
#include "data/DataSetFiles.h"
#include "data/FileTupleSource.h"
#include "data/RankGroup.h"

#include <vtkFloatArray.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const char* extensions[] = {"", ".csv", ".dat"};
  const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  const std::string path = dir + "/fuzz_share_" + std::to_string(getpid()) +
                           extensions[size > 0 ? data[0] % 3 : 0];
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  RankGroup one;
  try {
    FileTupleSource source(path, one, 1LL << 26, 64);
    std::vector<float> values;
    const float* run = nullptr;
    for (long long n; (n = source.Next(run)) > 0;)
      values.insert(values.end(), run, run + n * source.Components());
    try {
      const auto sets = DataSetFiles::Read(path);
      if (!sets.empty() && sets[0].array && sets[0].array->GetNumberOfComponents() == source.Components() &&
          sets[0].array->GetNumberOfValues() == static_cast<vtkIdType>(values.size()))
        for (size_t i = 0; i < values.size(); ++i) {
          const float a = values[i], b = sets[0].array->GetValue(static_cast<vtkIdType>(i));
          if (!(a == b || (a != a && b != b)))
            std::abort();
        }
    } catch (...) {
    }
  } catch (const DataFileShare::Refusal&) {
  }
  std::remove(path.c_str());
  return 0;
}
