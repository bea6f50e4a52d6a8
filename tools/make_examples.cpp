// Writes the bundled example data sets (and two settings files) into a folder:
//   make_examples <examples dir>      -> <dir>/data/*.sm, <dir>/settings/*
// DATA: 600 tuples in 6 dimensions from four Gaussian clusters; SOM: a 12 x 10
// map trained on them by a short batch SOM; CLUSTER: per map node the index of
// the cluster whose centre lies nearest to the node, for the cluster plane.
// Everything lies in [0, 1]. The seed is fixed, so the files come out the same.
#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "data/Normalizer.h"
#include "state/Settings.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <vtkFloatArray.h>
#include <vtkNew.h>

namespace
{
const int dim = 6;
const int clusters = 4;
const int perCluster = 150;
const int somWidth = 12;
const int somHeight = 10;

double Distance2(const float* a, const float* b)
{
  double d = 0.0;
  for (int c = 0; c < dim; ++c)
    d += (double(a[c]) - b[c]) * (double(a[c]) - b[c]);
  return d;
}

int Nearest(const std::vector<float>& nodes, int count, const float* x)
{
  int best = 0;
  double bestD = Distance2(&nodes[0], x);
  for (int n = 1; n < count; ++n) {
    const double d = Distance2(&nodes[size_t(n) * dim], x);
    if (d < bestD) {
      bestD = d;
      best = n;
    }
  }
  return best;
}

// Batch SOM: every epoch each node becomes the neighbourhood-weighted mean of
// all tuples, with the neighbourhood shrinking from half the map to one node.
std::vector<float> TrainSom(const float* data, int tuples)
{
  const int nodes = somWidth * somHeight;
  std::vector<float> w(size_t(nodes) * dim);
  // start on the plane of the first two components, spread over their range
  for (int j = 0; j < somHeight; ++j)
    for (int i = 0; i < somWidth; ++i)
      for (int c = 0; c < dim; ++c) {
        float v = 0.5f;
        if (c == 0)
          v = (i + 0.5f) / somWidth;
        else if (c == 1)
          v = (j + 0.5f) / somHeight;
        w[size_t(j * somWidth + i) * dim + c] = v;
      }
  const int epochs = 30;
  std::vector<int> bmu(static_cast<size_t>(tuples));
  for (int e = 0; e < epochs; ++e) {
    const double sigma = 5.0 * std::pow(0.6 / 5.0, double(e) / (epochs - 1));
    for (int t = 0; t < tuples; ++t)
      bmu[size_t(t)] = Nearest(w, nodes, data + size_t(t) * dim);
    std::vector<double> sum(size_t(nodes) * dim, 0.0), weight(size_t(nodes), 0.0);
    for (int t = 0; t < tuples; ++t) {
      const int bi = bmu[size_t(t)] % somWidth, bj = bmu[size_t(t)] / somWidth;
      for (int n = 0; n < nodes; ++n) {
        const int di = n % somWidth - bi, dj = n / somWidth - bj;
        const double h = std::exp(-(di * di + dj * dj) / (2.0 * sigma * sigma));
        weight[size_t(n)] += h;
        for (int c = 0; c < dim; ++c)
          sum[size_t(n) * dim + c] += h * data[size_t(t) * dim + c];
      }
    }
    for (int n = 0; n < nodes; ++n)
      if (weight[size_t(n)] > 0.0)
        for (int c = 0; c < dim; ++c)
          w[size_t(n) * dim + c] = float(sum[size_t(n) * dim + c] / weight[size_t(n)]);
  }
  return w;
}

vtkFloatArray* Normalised(vtkFloatArray* raw, DSContainer* store, const char* name, int w, int h, format type)
{
  vtkFloatArray* out = vtkFloatArray::New();
  Normalizer::allElements(raw, out, 0, raw->GetNumberOfComponents() - 1, 0.0f, 1.0f);
  out->SetName(name);
  store->AddDS(out, w, h, type);
  out->Delete(); // the store keeps it
  return out;
}
}

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::cerr << "usage: make_examples <examples dir>" << std::endl;
    return 2;
  }
  const std::string root = argv[1];
  const std::string dataDir = root + "/data";
  const std::string settingsDir = root + "/settings";
  mkdir(root.c_str(), 0755);
  mkdir(dataDir.c_str(), 0755);
  mkdir(settingsDir.c_str(), 0755);

  std::mt19937 random(20261221u);
  std::uniform_real_distribution<float> place(0.0f, 10.0f);
  std::normal_distribution<float> spread(0.0f, 0.9f);
  std::vector<float> centres(size_t(clusters) * dim);
  for (float& c : centres)
    c = place(random);

  vtkNew<vtkFloatArray> raw;
  raw->SetNumberOfComponents(dim);
  raw->SetNumberOfTuples(clusters * perCluster);
  // the clusters interleave, so every slice of the file holds all four
  for (int t = 0; t < clusters * perCluster; ++t)
    for (int c = 0; c < dim; ++c)
      raw->SetComponent(t, c, centres[size_t(t % clusters) * dim + c] + spread(random));

  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* data = Normalised(raw, store, "example data", -1, -1, DATA);

  std::vector<float> som = TrainSom(data->GetPointer(0), clusters * perCluster);
  const int nodes = somWidth * somHeight;
  vtkNew<vtkFloatArray> rawSom;
  rawSom->SetNumberOfComponents(dim);
  rawSom->SetNumberOfTuples(nodes);
  for (int n = 0; n < nodes; ++n)
    for (int c = 0; c < dim; ++c)
      rawSom->SetComponent(n, c, som[size_t(n) * dim + c]);
  // the prototypes live inside the data's range; stretch them onto [0, 1] too
  Normalised(rawSom, store, "example som", somWidth, somHeight, SOM);

  // the cluster centres in the normalised data's coordinates: mean of each cluster
  std::vector<float> normCentres(size_t(clusters) * dim, 0.0f);
  for (int t = 0; t < clusters * perCluster; ++t)
    for (int c = 0; c < dim; ++c)
      normCentres[size_t(t % clusters) * dim + c] += data->GetComponent(t, c) / perCluster;
  vtkNew<vtkFloatArray> plane;
  plane->SetName("example clusters");
  plane->SetNumberOfComponents(1);
  plane->SetNumberOfTuples(nodes);
  for (int n = 0; n < nodes; ++n)
    plane->SetValue(n, float(Nearest(normCentres, clusters, &som[size_t(n) * dim])) / float(clusters - 1));
  store->AddDS(plane, CLUSTER);

  DataReader::SaveFile(dataDir + "/example_data.sm", "example data");
  DataReader::SaveFile(dataDir + "/example_som.sm", "example som");
  DataReader::SaveFile(dataDir + "/example_clusters.sm", "example clusters");

  // one glyph per node, the six components on body, fins and colour
  int mapping[17];
  for (int& m : mapping)
    m = -1;
  const int used[][2] = {{0, 0}, {1, 1}, {2, 2}, {4, 3}, {8, 4}, {14, 5}};
  for (const auto& u : used)
    mapping[u[0]] = u[1];
  {
    Settings set;
    set.setVisType(0);
    set.setSomDS("example som");
    set.setGridType(0);
    set.setMapping(mapping);
    set.toFile(settingsDir + "/example_som_umatrix.txt");
  }
  {
    Settings set;
    set.setVisType(1);
    set.setSomDS("example som");
    set.setDataset("example data");
    set.setGridType(2);
    set.setMapping(mapping);
    set.toFile(settingsDir + "/example_data_clusters.txt");
  }
  std::cout << "examples written to " << root << std::endl;
  return 0;
}
