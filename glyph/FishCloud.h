#ifndef SHOALMARK_GLYPH_FISHCLOUD_H
#define SHOALMARK_GLYPH_FISHCLOUD_H

#include <memory>
#include <vector>

class Fish;
class vtkActorCollection;
class vtkFloatArray;

// How the fish of a cloud are laid out around its centre.
enum offsetType
{
  RANDOM = 0,
  DISTANCE = 1
};

// A group of fish standing for one place of the scene: one fish per tuple of
// the data array, scattered without overlaps in a sphere around the offset.
class FishCloud
{
public:
  FishCloud(vtkFloatArray* darray, int* mapping, bool som, float x_off, float y_off, float z_off);
  ~FishCloud();
  FishCloud(const FishCloud&) = delete;
  FishCloud& operator=(const FishCloud&) = delete;

  // The fish's actors, in fish order; made (with the fish's own actors) when
  // first asked for.
  vtkActorCollection* GetActors();
  Fish* GetSingle(int idx);
  int GetNumberOfGlyphs();
  void SetMapping(int* mapping);
  void SetDataArray(vtkFloatArray* darray);
  void Build();
  void Rebuild(bool all);
  // Fish::UpdateSurface() on every fish, in index order. Build() followed by
  // UpdateSurfaces() may run for distinct clouds on several threads at once.
  void UpdateSurfaces();
  void SetOffset(float x, float y, float z, bool done);
  void SetOffset(float* xyz, bool done);
  float GetOffsetX();
  float GetOffsetY();
  float GetOffsetZ();
  void SetSOM(bool som, bool done);
  void SetSize(float size, int idx);
  float GetSize(int idx);
  void SetMaxRadius(float r);
  float GetMaxRadius();
  // Scales every fish by `factor` (Fish::SetScale) and the placement with
  // it: the sphere's radius and the spacing between fish grow alike, so
  // fish overlap no more than at factor 1. With `done` true, places the
  // fish anew. 1 at construction.
  void SetGlyphScale(float factor, bool done);
  float GetGlyphScale() const { return glyphScale; }
  // How often the last placement had to enlarge its sphere by 10 % because one
  // fish met 1000 collisions in a row.
  int GetRadiusGrowths() const;

  // Placements draw from a generator of their own, seeded with the placement
  // seed and the cloud's number: the clouds made after this call are
  // numbered 0, 1, 2, ... in the order they are made. A scene whose clouds
  // are made in the same order from the same seed places every fish alike,
  // whatever was made before it; each placement of a cloud (again after
  // SetOffset, say) repeats the same draws. The seed is 1 at start.
  static void SetPlacementSeed(unsigned seed);
  static unsigned GetPlacementSeed() { return placementSeed; }
  // Placements test draws against the nearby fish only (the default) or
  // against every fish, the reference: both place every fish alike.
  static void UseCollisionGrid(bool on);

  // The height of a new SOM cloud's fish above its offset, read when the
  // cloud is created: the scene's height of the glyphs over the terrain
  // (Renderer::GetDefaultHeight), 5 at start.
  static float GetDefaultHeight() { return creationHeight; }
  static void SetDefaultHeight(float h) { creationHeight = h; }

private:
  void GenerateOffsets();
  int DetectCollision(float x, float y, float z);
  bool Collides(Fish& fish, float x, float y, float z) const;

  std::vector<std::unique_ptr<Fish>> fishes;
  vtkActorCollection* fishacts;
  vtkFloatArray* darray;
  offsetType ost;
  int cloudsize;
  bool som;
  float default_height;
  float x_off;
  float z_off;
  float y_off;
  float radmax;
  int radiusGrowths;
  float glyphScale = 1.0f;
  bool actorsAtCentre = false;
  // The seed and number the cloud's placements draw from.
  unsigned seed;
  unsigned number;
  static unsigned placementSeed;
  static unsigned cloudsMade;
  static bool collisionGrid;
  static float creationHeight;
};

#endif
