/*
 * Scatters a group of fish at random inside a sphere and feeds them parameters from a data array.
 * The constructor makes one fish per tuple, places them through GenerateOffsets() and then applies
 * the mapping; surfaces come only with a later build. The setters that take `done` place the fish
 * anew only when it is true, so several changes can share one placement. Positions live in the
 * fish themselves, and the collision test reads them back from there while the placement moves one
 * fish after another.
 */
#include "glyph/FishCloud.h"

#include "glyph/Fish.h"
#include "glyph/PlacementGrid.h"

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkFloatArray.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>

namespace {
const float kTwoPi = 2.0f * 3.14159265358979f;
// Collisions one fish may meet before the sphere grows, so placement ends.
const int kDrawsBeforeGrowth = 1000;
const float kGrowth = 1.1f;
} // namespace

unsigned FishCloud::placementSeed = 1;
unsigned FishCloud::cloudsMade = 0;
// Read at the start of each placement, so a change also reaches clouds that already exist.
bool FishCloud::collisionGrid = true;
// Copied into default_height by the constructor; a later change leaves existing clouds at their
// old height.
float FishCloud::creationHeight = 5.0f;

// A null array gives an empty cloud. The plain increment of cloudsMade means clouds have to be
// constructed one at a time, and in a fixed order if their layout is to be reproducible.
FishCloud::FishCloud(vtkFloatArray* darray_, int* mapping, bool som_, float x_off_, float y_off_,
                     float z_off_)
    : fishacts(nullptr), darray(darray_), ost(RANDOM),
      cloudsize(darray_ ? static_cast<int>(darray_->GetNumberOfTuples()) : 0), som(som_),
      default_height(creationHeight), x_off(x_off_), z_off(z_off_), y_off(y_off_), radmax(0.0f),
      radiusGrowths(0), seed(placementSeed), number(cloudsMade++)
{
  fishes.reserve(cloudsize);
  for (int i = 0; i < cloudsize; ++i) {
    fishes.push_back(std::make_unique<Fish>());
  }
  GenerateOffsets();
  SetMapping(mapping);
  // The actors (made when first asked for) stand at the centre until the
  // next placement moves them.
  actorsAtCentre = true;
}

// The collection came from New(), so the cloud owns that reference and gives it back here; callers
// of GetActors() must not delete it.
FishCloud::~FishCloud()
{
  if (fishacts) {
    fishacts->Delete();
  }
  std::cout << "deleted fishact (~FishCloud)" << std::endl;
  fishes.clear();
  std::cout << "deleted fishes (~FishCloud)" << std::endl;
}

vtkActorCollection* FishCloud::GetActors()
{
  if (!fishacts) {
    fishacts = vtkActorCollection::New();
    for (auto& fish : fishes) {
      vtkActor* actor = fish->GetActor();
      fishacts->AddItem(actor);
      if (actorsAtCentre) {
        actor->SetPosition(x_off, y_off, z_off);
      }
    }
  }
  return fishacts;
}

Fish* FishCloud::GetSingle(int idx)
{
  return idx >= 0 && idx < cloudsize ? fishes[idx].get() : nullptr;
}

int FishCloud::GetNumberOfGlyphs()
{
  return cloudsize;
}

// `mapping` is indexed by parameter and holds the component to read, so it needs
// Fish::GetNumberOfParameters() entries: mapping[3] = 0 feeds component 0 to parameter 3. Nothing
// is rebuilt here.
void FishCloud::SetMapping(int* mapping)
{
  if (!mapping || !darray) {
    return;
  }
  const int components = darray->GetNumberOfComponents();
  // Fish beyond the array's tuples and entries naming no component keep their values.
  const int tuples = static_cast<int>(darray->GetNumberOfTuples());
  const int n = cloudsize < tuples ? cloudsize : tuples;
  const int nparams = Fish::GetNumberOfParameters();
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < nparams; ++j) {
      const int c = mapping[j];
      if (c < 0 || c >= components) {
        continue;
      }
      // A missing value (NaN, only on data marked as holding them) shows
      // at the parameter's middle.
      const float v = static_cast<float>(darray->GetComponent(i, c));
      fishes[i]->SetParam(std::isnan(v) ? 0.5f : v, j);
    }
  }
}

// Stores the bare pointer without taking a reference, so the array must stay alive while
// SetMapping() may read it. The number of fish stays as constructed.
void FishCloud::SetDataArray(vtkFloatArray* array)
{
  darray = array;
}

void FishCloud::Build()
{
  for (auto& fish : fishes) {
    fish->Build();
  }
}

void FishCloud::Rebuild(bool all)
{
  for (auto& fish : fishes) {
    if (all) {
      fish->Build();
    } else {
      fish->BuildRepresentation();
    }
  }
}

void FishCloud::UpdateSurfaces()
{
  for (auto& fish : fishes) {
    fish->UpdateSurface();
  }
}

void FishCloud::SetOffset(float x, float y, float z, bool done)
{
  x_off = x;
  y_off = y;
  z_off = z;
  if (done) {
    GenerateOffsets();
  }
}

void FishCloud::SetOffset(float* xyz, bool done)
{
  SetOffset(xyz[0], xyz[1], xyz[2], done);
}

float FishCloud::GetOffsetX()
{
  return x_off;
}

float FishCloud::GetOffsetY()
{
  return y_off;
}

float FishCloud::GetOffsetZ()
{
  return z_off;
}

void FishCloud::SetSOM(bool som_, bool done)
{
  som = som_;
  if (done) {
    GenerateOffsets();
  }
}

// An index of -1 means the whole cloud; other indices out of range are ignored. Neither a rebuild
// nor a placement follows, but the next placement spaces the fish by their new sizes.
void FishCloud::SetSize(float size, int idx)
{
  if (idx == -1) {
    for (auto& fish : fishes) {
      fish->SetSize(size, false);
    }
  } else if (Fish* fish = GetSingle(idx)) {
    fish->SetSize(size, false);
  }
}

float FishCloud::GetSize(int idx)
{
  Fish* fish = GetSingle(idx);
  return fish ? fish->GetSize() : -1.0f;
}

void FishCloud::SetMaxRadius(float r)
{
  radmax = r;
}

float FishCloud::GetMaxRadius()
{
  return radmax;
}

void FishCloud::SetGlyphScale(float factor, bool done)
{
  glyphScale = factor;
  for (auto& fish : fishes) {
    fish->SetScale(factor);
  }
  if (done) {
    GenerateOffsets();
  }
}

int FishCloud::GetRadiusGrowths() const
{
  return radiusGrowths;
}

void FishCloud::GenerateOffsets()
{
  if (cloudsize == 0) {
    return;
  }
  radiusGrowths = 0;
  actorsAtCentre = false;
  // The volume grows with the number of fish: 8 fish get a radius of 2 maximum sizes, 1000 fish
  // get 10, each times the glyph scale.
  radmax = Fish::GetMaxSize() * glyphScale * powf(static_cast<float>(cloudsize), 1.0f / 3.0f);

  if (cloudsize == 1) {
    fishes[0]->SetOffset(x_off, y_off, z_off, false);
    return;
  }
  if (ost == DISTANCE) {
    std::cout << "Distance calculated fish clouds aren't implemented yet." << std::endl;
    return;
  }

  // The same numbers on every platform and thread: the engine's output is
  // fixed by the standard, and each cloud has its own.
  std::seed_seq sequence{seed, number};
  std::mt19937 draws(sequence);
  auto draw = [&draws]() { return static_cast<int>(draws() >> 1); }; // 0 to 2^31 - 1

  // Every fish, placed or still where it stood, keeps others out of its box.
  // A large cloud tests a draw against the fish near it only (the same
  // answer as testing all of them, which costs the square of the cloud).
  PlacementGrid grid;
  // The collision box of a fish depends on its own size, so the grid has to reach as far as the
  // largest one, or it could miss a neighbour.
  float reach = 0.0f;
  for (auto& fish : fishes)
    reach = std::max(reach, fish->GetSize() * glyphScale);
  const bool useGrid = collisionGrid && grid.Reset(reach, cloudsize);
  if (useGrid)
    for (int i = 0; i < cloudsize; ++i)
      grid.Insert(i, fishes[i]->GetOffsetX(), fishes[i]->GetOffsetY(), fishes[i]->GetOffsetZ());
  auto collides = [&](float x, float y, float z) {
    if (!useGrid)
      return DetectCollision(x, y, z) != 0;
    return grid.Any(x, y, z, [&](int j) { return Collides(*fishes[j], x, y, z); });
  };

  const float lift = som ? default_height : 0.0f;
  for (int i = 0; i < cloudsize; ++i) {
    Fish* fish = fishes[i].get();
    int collisions = 0;
    for (;;) {
      // Three separate statements fix the order of the draws; as operands of one expression they
      // could be evaluated in any order, and the layout would vary between compilers.
      const int a = draw();
      const int b = draw();
      const int c = draw();
      const float phi = static_cast<float>(a) * kTwoPi / 2147483647.0f;
      const float theta = static_cast<float>(b) * kTwoPi / 2147483647.0f;
      // The cube root gives each shell its share of the volume: c = 2^28 makes the fraction 1/8
      // and r half of radmax, so one draw in eight lands within the inner half radius.
      const float r =
          powf(radmax * radmax * radmax * (static_cast<float>(c) * 0x1p-31f), 1.0f / 3.0f);
      const float x = r * cosf(phi) + x_off;
      const float y = r * sinf(phi) * sinf(theta) + y_off + lift;
      const float z = r * sinf(phi) * cosf(theta) + z_off;
      // The test includes fish i itself, still at its old place, so a draw close to where it stood
      // is refused too.
      if (!collides(x, y, z)) {
        fish->SetOffset(x, y, z, false);
        // The grid must follow the fish's new offset, or later draws would be tested against the
        // place it has left.
        if (useGrid)
          grid.Move(i, x, y, z);
        break;
      }
      if (++collisions == kDrawsBeforeGrowth) {
        // The larger sphere also serves the fish that follow. One growth multiplies the volume by
        // 1.1^3 = 1.331, and the count starts again for the same fish.
        radmax *= kGrowth;
        ++radiusGrowths;
        collisions = 0;
      }
    }
  }
}

// True when the point lies in the cube of half side s around the fish, faces included. With s = 2
// and a fish at x = 5, x = 7 is still inside on that axis and 7.5 is clear; one clear axis is
// enough.
bool FishCloud::Collides(Fish& fish, float x, float y, float z) const
{
  const float s = fish.GetSize() * glyphScale;
  const float ox = fish.GetOffsetX();
  const float oy = fish.GetOffsetY();
  const float oz = fish.GetOffsetZ();
  return x - s <= ox && ox <= x + s && y - s <= oy && oy <= y + s && z - s <= oz && oz <= z + s;
}

int FishCloud::DetectCollision(float x, float y, float z)
{
  for (auto& fish : fishes) {
    if (Collides(*fish, x, y, z)) {
      return 1;
    }
  }
  return 0;
}

// Existing clouds keep the seed and number they copied at construction, so their later placements
// are unaffected.
void FishCloud::SetPlacementSeed(unsigned newSeed)
{
  placementSeed = newSeed;
  cloudsMade = 0;
}

void FishCloud::UseCollisionGrid(bool on)
{
  collisionGrid = on;
}
