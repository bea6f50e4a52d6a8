#ifndef SHOALMARK_DATA_SOMTRAINER_H
#define SHOALMARK_DATA_SOMTRAINER_H

#include <functional>
#include <string>
#include <vector>

#include <vtkSmartPointer.h>

class RankGroup;
class TupleSource;
class vtkFloatArray;

// Trains a self-organising map on a data set with the batch algorithm and a
// Gaussian neighbourhood whose radius shrinks linearly over the epochs.
//
// Node (column i, row j) is codebook tuple j * width + i, as the store keeps
// SOMs. On a hexagonal map every odd row is shifted right by half a node and
// rows lie sqrt(3)/2 apart, so that all six neighbours are one unit away.
//
// Results do not depend on the number of threads, on how the data are read
// (in memory or streamed in chunks) or on how many processes share them:
// every sum over tuples is taken in the fixed order of BlockFold.
//
// On data marked as holding missing values (MissingValues) winners use the
// present components (distance scaled by components / present components),
// a node moves per component towards the present values it is given, and
// tuples with nothing present take no part (Result::emptyTuples).
class SomTrainer
{
public:
  // The progress callback asked to stop; nothing was produced.
  class CancelledException
  {
  };
  // The data or the options cannot be trained on; reason() is one line.
  class BadInputException
  {
  public:
    explicit BadInputException(std::string why) : why(std::move(why)) {}
    const std::string& reason() const { return why; }

  private:
    std::string why;
  };

  enum Initialisation
  {
    // Spread over the plane of the data's first two principal components.
    PrincipalComponents = 0,
    // Tuples drawn at random (with the seed).
    RandomTuples = 1
  };

  struct Options
  {
    int width = 10;
    int height = 10;
    bool hexagonal = false;
    int epochs = 100;
    // Neighbourhood radius (Gaussian sigma, in node distances) of the first
    // and the last epoch, in between falling linearly; a negative start takes
    // the two-thirds quantile of the distances between nodes, a negative end
    // start / epochs, so that the schedule is kohonen's (radius r0 (1 - e /
    // epochs) in epoch e) and the last epochs still pull the neighbours of a
    // winner along, which keeps the map's topology. At radius 0 only the
    // winner moves: the error falls a little, the topology suffers.
    double startRadius = -1.0;
    double endRadius = -1.0;
    Initialisation initialisation = PrincipalComponents;
    unsigned seed = 1;
    // 0: every hardware thread.
    int threads = 0;
  };

  struct Result
  {
    // width * height tuples of the data's dimension, with its component
    // names; trained on an array, it carries the array's transform and the
    // array's name as the set it was trained on (DataTransform).
    vtkSmartPointer<vtkFloatArray> codebook;
    // Mean Euclidean distance of a tuple to its winning node, after training.
    double quantisationError = 0.0;
    // Share of tuples whose best and second-best nodes are not neighbours.
    double topographicError = 0.0;
    // Quantisation error at the start of each epoch, before its update.
    std::vector<double> epochErrors;
    // Tuples with no value present: no winner, left out of both errors.
    long long emptyTuples = 0;
  };

  // Called after every epoch with (epochs done, epochs, quantisation error so
  // far); returning false cancels the training.
  using Progress = std::function<bool(int done, int epochs, double error)>;

  // Throws BadInputException (empty data, non-finite values, a map of fewer
  // than one node, no epochs) or CancelledException.
  static Result Train(vtkFloatArray* data, const Options& options, const Progress& progress = {});
  // The same on tuples read from a source, which may be this process's
  // share of the data: every rank of `ranks` calls it with its share, and
  // each gets the codebook one process would have trained on all of it.
  static Result Train(TupleSource& data, const Options& options, const Progress& progress,
                      RankGroup& ranks);

  // Radius the default start takes: the two-thirds quantile of the distances
  // between all pairs of nodes.
  static double DefaultStartRadius(int width, int height, bool hexagonal);
  // Radius the default end takes: start / epochs.
  static double DefaultEndRadius(double startRadius, int epochs);
  // Distance of nodes a and b on the map, in node distances.
  static double NodeDistance(int a, int b, int width, bool hexagonal);

  // The two errors of `codebook` (a width x height map) on `data`.
  static double QuantisationError(vtkFloatArray* codebook, vtkFloatArray* data, int threads = 0);
  static double TopographicError(vtkFloatArray* codebook, int width, int height, bool hexagonal,
                                 vtkFloatArray* data, int threads = 0);
};

#endif
