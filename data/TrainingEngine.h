#ifndef SHOALMARK_DATA_TRAININGENGINE_H
#define SHOALMARK_DATA_TRAININGENGINE_H

#include <vector>

class RankGroup;
class TupleSource;

// The passes of the batch training over a tuple source: each reads the
// tuples run after run, finds winners on the vector path with the threads
// of the calling task arena, and adds its sums in the fixed order of
// BlockFold, so that the results are the same bits for any chunking, thread
// count or number of ranks. Every rank calls every pass; the results are
// the same on every rank.
class TrainingEngine
{
public:
  struct Statistics
  {
    long long tuples = 0;
    // Tuples with no present component (missing values only).
    long long emptyTuples = 0;
    // The first value, as tuple * components + component, that is not
    // finite and not missing; -1 when there is none.
    long long firstNotFinite = -1;
    // Per component, the mean of the present values.
    std::vector<double> mean;
  };
  static Statistics Scan(TupleSource& source, RankGroup& ranks);

  // The covariance of the components (components x components), missing
  // values taken as the mean.
  static std::vector<double> Covariance(TupleSource& source, const std::vector<double>& mean,
                                        long long tuples, RankGroup& ranks);

  // The tuples of the given global indices (increasing order not needed),
  // missing components replaced by `mean`.
  static std::vector<float> Pick(TupleSource& source, const std::vector<long long>& indices,
                                 const std::vector<double>& mean, RankGroup& ranks);

  struct Map
  {
    int width = 1;
    int height = 1;
    bool hexagonal = false;
  };

  // One epoch: winners of every tuple, then every node the neighbourhood-
  // weighted mean of the tuples won nearby (Gaussian of `radius` node
  // distances; at radius 0 only its own). Returns the quantisation error
  // before the update.
  static double Epoch(TupleSource& source, const Map& map, double radius,
                      std::vector<float>& codebook, RankGroup& ranks);

  struct Errors
  {
    double quantisation = 0.0;
    double topographic = 0.0;
  };
  // Mean distance of a tuple to its winner and the share of tuples whose
  // two best nodes are not neighbours, over the tuples with a winner.
  static Errors MapErrors(TupleSource& source, const Map& map, const std::vector<float>& codebook,
                          bool topographic, RankGroup& ranks);
};

#endif
