#ifndef SHOALMARK_SCENE_SCENEPICKMAP_H
#define SHOALMARK_SCENE_SCENEPICKMAP_H

#include <vtkType.h>

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

class vtkProp;
class vtkRenderer;

// Which fish of the scene something drawn belongs to.
struct FishRef
{
  enum Kind
  {
    // Type 0: the one fish of a SOM node, showing its prototype.
    NodeGlyph,
    // Types 1 and 2: the fish of one data tuple.
    DataFish,
    // Type 1: the fish of the node's own prototype, last in its cloud.
    PrototypeFish
  };
  Kind kind = NodeGlyph;
  // The SOM node (its wrapper) and the fish's index in that node's cloud.
  int node = -1;
  int fish = -1;
  // The tuple the fish shows in its data set: the node's index for
  // NodeGlyph and PrototypeFish (a tuple of the SOM), the data tuple's index
  // for DataFish (for type 2 also the index of the extra tuple it shows).
  vtkIdType tuple = -1;
};

// A prop, or several, that draw many fish: which of them a cell or a display
// point shows.
class PickableFish
{
public:
  virtual ~PickableFish() = default;
  // The index of the fish that cell `cell` of `prop` draws, -1 for none.
  virtual int FishOfCell(const vtkProp* prop, vtkIdType cell) const = 0;
  // For a prop that draws its fish as dots, which the cell picker does not
  // meet: the nearest fish whose dot covers display point (x, y) (a pixel's
  // centre), and its
  // depth (its distance from the camera along the view); -1 for none.
  virtual int FishAtDisplayPoint(const vtkProp* prop, vtkRenderer* renderer, double x, double y,
                                 double& depth) const = 0;
  // The world bounds of fish `fish`, and those of all of them.
  virtual const double* FishBounds(int fish) const = 0;
  virtual const double* PropBounds() const = 0;
};

// From what the picker hits back to the fish: a prop and a cell (and, for
// composite data, the flat index of the block) resolve to the fish drawn
// there. A prop can stand for a single fish, or for many fish whose cells
// lie in consecutive ranges of its data (or of one of its blocks).
class ScenePickMap
{
public:
  void Clear();
  bool Empty() const { return whole.empty() && ranged.empty() && batched.empty(); }

  // Every cell of `prop` belongs to `fish`.
  void AddProp(vtkProp* prop, const FishRef& fish);
  // Cells firstCell .. firstCell + cells - 1 of block `block` of `prop`
  // (block -1 for non-composite data) belong to `fish`. The ranges of one
  // prop are added in increasing order of block, then of first cell, and
  // do not overlap. `bounds`, when given, are the fish's world bounds (the
  // prop's stand for them otherwise).
  void AddCells(vtkProp* prop, int block, vtkIdType firstCell, vtkIdType cells, const FishRef& fish,
                const double* bounds = nullptr);

  // The fish of `fish` (not owned; it must outlive the map's entry) are the
  // references refs[0..] in its order, and `prop` draws them.
  void AddBatch(vtkProp* prop, const PickableFish* fish, std::vector<FishRef> refs);
  // Several props draw the same fish: `prop` draws those of `fish`, added before.
  void AddBatchProp(vtkProp* prop, const PickableFish* fish);
  // What draws the fish of `prop`, when a batch added it (else null).
  const PickableFish* BatchOf(const vtkProp* prop) const;
  // The fish `index` of the batch of `prop`.
  bool BatchFish(const vtkProp* prop, int index, FishRef& fish,
                 const double** bounds = nullptr) const;

  // The fish drawn by cell `cell` of block `block` of `prop`; false when
  // that is no fish (the terrain, a highlight, an unknown prop or cell).
  // With `bounds`, also the fish's bounds given to AddCells, or null.
  bool Resolve(vtkProp* prop, vtkIdType cell, int block, FishRef& fish,
               const double** bounds = nullptr) const;

  // Whether `meets` holds for the world bounds of a fish `prop` draws (the
  // prop's own bounds for a prop of one fish, or of fish added without
  // bounds; a batch's bounds of each of its fish); false for a prop that
  // draws no fish.
  bool AnyFish(vtkProp* prop, const std::function<bool(const double*)>& meets) const;
  // Every prop that draws fish, each once, in the order first added.
  const std::vector<vtkProp*>& GetProps() const { return props; }

private:
  struct Range
  {
    int block;
    vtkIdType first;
    vtkIdType end;
    FishRef fish;
    bool bounded;
    double bounds[6];
  };
  std::unordered_map<const vtkProp*, FishRef> whole;
  std::unordered_map<const vtkProp*, std::vector<Range>> ranged;
  struct Batch
  {
    const PickableFish* fish;
    std::vector<FishRef> refs;
  };
  std::vector<Batch> batches;
  std::unordered_map<const PickableFish*, std::size_t> batchIndex;
  std::unordered_map<const vtkProp*, std::size_t> batched;
  std::vector<vtkProp*> props;
};

#endif
