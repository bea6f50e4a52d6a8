#ifndef SHOALMARK_SCENE_FISHDOTS_H
#define SHOALMARK_SCENE_FISHDOTS_H

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

#include "scene/ScenePickMap.h"

class FishBatch;
class vtkActor;
class vtkPolyData;
class vtkPolyDataMapper;
class vtkRenderer;

// The fish of several consecutive batches drawn as dots, through one actor:
// a point per fish at the centre of its bounds, in its body colour as its
// lit side shows it on average, unlit, of one size for all (square points of
// a whole number of pixels). Only the fish of the batches shown at
// FishDetail::Dot are drawn, and of those the fish they show.
//
// One actor for many batches: a scene of a million fish at a pixel or two
// each is some 500 draws instead of 8,000, each of a mapper that costs
// more memory than its dots.
//
// The batches are not owned and must outlive the dots. GUI thread only, but
// for Take, which may run for distinct dots on several threads at once.
class FishDots : public PickableFish
{
public:
  // Batches whose dots one actor draws at most.
  static constexpr int kBatches = 16;

  FishDots();
  ~FishDots() override;
  FishDots(const FishDots&) = delete;
  FishDots& operator=(const FishDots&) = delete;

  // The dots of `batches` (taken, with their fish prepared, at Dot).
  void Take(const std::vector<FishBatch*>& batches);
  // After the batches' fish were laid flat or stood up again: each dot at
  // the centre of its fish's bounds (as the batch gives them now).
  void Place();
  // After the batches' details or shown fish changed: the dots of those at
  // Dot, in `pixels` (the largest size any of them asked for); the actor is
  // hidden while none is drawn.
  void Update(float pixels);

  vtkActor* GetActor() const { return actor; }
  vtkPolyData* GetMesh() const { return mesh; }
  int GetNumberOfBatches() const { return static_cast<int>(batches.size()); }
  FishBatch* GetBatch(int k) const { return batches[k]; }
  // Fish the dots stand for, in the order of the batches, and those drawn.
  int GetNumberOfFish() const { return static_cast<int>(fishBatch.size()); }
  int GetNumberOfDrawnFish() const { return static_cast<int>(drawn.size()); }
  const double* GetBounds() const { return allBounds.data(); }

  // PickableFish: fish are numbered across the batches, in their order.
  int FishOfCell(const vtkProp* prop, vtkIdType cell) const override;
  int FishAtDisplayPoint(const vtkProp* prop, vtkRenderer* renderer, double x, double y,
                         double& depth) const override;
  const double* FishBounds(int fish) const override;
  const double* PropBounds() const override { return GetBounds(); }

private:
  std::vector<FishBatch*> batches;
  // Per fish, its batch and its index there; the fish drawn, in cell order.
  std::vector<int> fishBatch;
  std::vector<int> fishIndex;
  std::vector<int> drawn;
  // What the dots drawn were made for: per batch whether it was at Dot,
  // and the version of the fish it showed.
  std::vector<std::pair<bool, unsigned>> madeFor;
  std::array<double, 6> allBounds{{1, -1, 1, -1, 1, -1}};
  vtkSmartPointer<vtkPolyData> mesh;
  vtkSmartPointer<vtkPolyDataMapper> mapper;
  vtkSmartPointer<vtkActor> actor;
};

#endif
