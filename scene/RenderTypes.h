#ifndef SHOALMARK_SCENE_RENDERTYPES_H
#define SHOALMARK_SCENE_RENDERTYPES_H

#include <functional>
#include <string>
#include <utility>

#include <vtkType.h>

// The words a render and its parts share: the stages it reports on, how many
// fish it draws, the size of a record's scene and the ways it refuses or
// stops. Renderer names them as its own (Renderer::IncompatibleDataException, ...).

// The stages of a render that report progress, in the order a render goes
// through them: the winning nodes of the data are found, the fish clouds are
// made and their fish placed, the fish surfaces are built.
enum class RenderStage
{
  Winners,
  Clouds,
  Surfaces
};

// Called on the rendering thread during a render or measurement: per stage
// first (0, total), then as the work goes on, last (total, total).
using RenderProgress = std::function<void(RenderStage stage, int done, int total)>;

// Whether a render draws a sample of at most the record's fish budget, or
// every tuple.
enum class RenderFishes
{
  Budget,
  All
};

// How big a record's scene is: the data tuples it shows above the map
// (0 for single glyphs; tuples with no values among them, which no cloud
// shows), its fish when every tuple is drawn, and its fish with the
// record's fish budget applied (TupleSample).
struct SceneSize
{
  vtkIdType tuples = 0;
  vtkIdType allFish = 0;
  vtkIdType sampledFish = 0;
};

// A value the mapping would feed into a fish lies outside [0.0, 1.0] or is
// not a number.
class ValuesOutOfRangeException
{
};

// The data sets named by the record do not fit together (a name that is not
// stored, a SOM whose tuple count is not width x height, a data set narrower
// than the SOM, too few extra tuples, a mapping entry beyond its array, ...).
// reason() is a one-line, human-readable explanation without a line end.
class IncompatibleDataException
{
public:
  explicit IncompatibleDataException(std::string why) : why(std::move(why)) {}
  const std::string& reason() const { return why; }

private:
  std::string why;
};

// A render or measurement was stopped on request.
class RenderCancelledException
{
};

#endif
