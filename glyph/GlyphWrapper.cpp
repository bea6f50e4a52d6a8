/*
 * Puts a type check in front of a fish cloud and forwards calls to it. The wrapper owns at most
 * one cloud, made by the constructor or by SetParams(), and most calls without a usable one print
 * a message and return a sentinel such as -1 or null. The single-glyph methods also check the mode
 * first and work on fish 0. The methods that take a glyph type need no cloud: they reach the
 * class-wide settings of Fish, which all fish share.
 */
#include "glyph/GlyphWrapper.h"

#include "glyph/Fish.h"
#include "glyph/FishCloud.h"

#include <cstdlib>
#include <iostream>

namespace {
// Returned by the offset getters when there is no cloud to ask, as -1 could be a real coordinate.
const float kNoOffset = 1000000.0f;

void Say(const char* line)
{
  std::cout << line << std::endl;
}

// True means the caller must return at once; false means single mode, where the call may go on.
bool RefuseInCloudMode(bool single_mode, const char* signature)
{
  if (single_mode) {
    return false;
  }
  Say(signature);
  Say("You can't call a single glyph method when in cloud mode!!!");
  Say("From now on everything can happen!");
  return true;
}
} // namespace

GlyphWrapper::GlyphWrapper(glyphType type_, vtkFloatArray* darray, int* mapping, bool som,
                           float x_off, float y_off, float z_off, bool single)
    : type(type_), single_mode(single)
{
  if (type == FISH) {
    fishes = std::make_unique<FishCloud>(darray, mapping, som, x_off, y_off, z_off);
  } else {
    Say("GlyphWrapper::GlyphWrapper(enum glyphType type, bool single): No type was given for "
        "this Glyph.");
  }
}

GlyphWrapper::~GlyphWrapper()
{
  // Reset by hand so that the cloud prints its own messages before the line below; left to the
  // member's destructor, they would come after it.
  fishes.reset();
  Say("called delete fishes (~GlyphWrapper)");
}

void GlyphWrapper::Build()
{
  // Both tests are needed: SetGlyphType() can switch to FISH without making a cloud, and can
  // switch away from FISH while the cloud still exists.
  if (type != FISH || !fishes) {
    Say("GlyphWrapper::Build(): No type was given for this glyph.");
    return;
  }
  fishes->Build();
}

void GlyphWrapper::Rebuild(bool all)
{
  if (type != FISH || !fishes) {
    Say("GlyphWrapper::Rebuild(bool all): No type was given for this glyph.");
    return;
  }
  fishes->Rebuild(all);
}

// Does nothing, without a message, when there is no cloud.
void GlyphWrapper::UpdateSurfaces()
{
  if (type == FISH && fishes) {
    fishes->UpdateSurfaces();
  }
}

// The wrapper keeps ownership; the pointer is good only as long as the wrapper lives, and is null
// when there is no cloud.
FishCloud* GlyphWrapper::GetCloud()
{
  return type == FISH ? fishes.get() : nullptr;
}

// Rebuilds the fish with their new parameters but leaves them where they stand. Unlike the other
// methods, it ends the whole process with status 1 when the type is FISH and no cloud has been
// made.
void GlyphWrapper::SetMapping(int* mapping)
{
  if (type != FISH) {
    Say(" GlyphWrapper::Mapping( int* mapping ): No type was given for this glyph.");
    return;
  }
  if (!fishes) {
    Say("can't set mapping without having initilized your glyph instance");
    std::exit(1);
  }
  fishes->SetMapping(mapping);
  fishes->Rebuild(true);
}

void GlyphWrapper::SetParams(vtkFloatArray* darray, int* mapping, bool som, float x_off,
                             float y_off, float z_off)
{
  if (type != FISH) {
    Say(" GlyphWrapper::SetParams( vtkFloatArray* darray, int* mapping, bool som, float x_off, "
        "float y_off, float z_off ): ");
    Say("No type was given for this glyph.");
    return;
  }
  if (!fishes) {
    // A new cloud is placed and mapped by its constructor but not built, so the caller still has
    // to call Build(); the path below for an existing cloud does its own rebuild.
    fishes = std::make_unique<FishCloud>(darray, mapping, som, x_off, y_off, z_off);
    return;
  }
  // The array has to be set before the mapping, which reads from it. The fish count does not
  // follow the new array: a cloud of 10 fish given 6 tuples updates fish 0 to 5, and fish 6 to 9
  // keep their values.
  fishes->SetDataArray(darray);
  fishes->SetMapping(mapping);
  // False here and true in SetOffset() below give one placement that takes in both changes,
  // instead of two.
  fishes->SetSOM(som, false);
  fishes->SetOffset(x_off, y_off, z_off, true);
  fishes->Rebuild(true);
}

// Draws new places for the fish around the new centre, so a cloud of several is laid out again and
// not just shifted.
void GlyphWrapper::SetOffset(float x, float y, float z)
{
  if (type != FISH || !fishes) {
    Say("GlyphWrapper::SetOffset(float x, float y, float z): No type was given for this glyph.");
    std::cout << "type: " << static_cast<int>(type) << std::endl;
    return;
  }
  fishes->SetOffset(x, y, z, true);
}

void GlyphWrapper::SetOffset(float* xyz)
{
  SetOffset(xyz[0], xyz[1], xyz[2]);
}

float GlyphWrapper::GetOffsetX()
{
  if (type != FISH || !fishes) {
    Say("float GlyphWrapper::GetOffsetX(): No type was given for this glyph.");
    return kNoOffset;
  }
  return fishes->GetOffsetX();
}

float GlyphWrapper::GetOffsetY()
{
  if (type != FISH || !fishes) {
    Say("float GlyphWrapper::GetOffsetY(): No type was given for this glyph.");
    return kNoOffset;
  }
  return fishes->GetOffsetY();
}

float GlyphWrapper::GetOffsetZ()
{
  if (type != FISH || !fishes) {
    Say("float GlyphWrapper::GetOffsetZ(): No type was given for this glyph.");
    return kNoOffset;
  }
  return fishes->GetOffsetZ();
}

vtkActorCollection* GlyphWrapper::GetActors()
{
  if (type != FISH || !fishes) {
    Say("vtkActor** GlyphWrapper::GetActorArray(): No type was given for this glyph.");
    return nullptr;
  }
  return fishes->GetActors();
}

// Counts the fish in the cloud, not clouds: 0 is an empty cloud, -1 means there is none.
int GlyphWrapper::GetCloudCount()
{
  if (type != FISH || !fishes) {
    Say("int GlyphWrapper::GetCloudCount(): No type was given for this glyph.");
    return -1;
  }
  return fishes->GetNumberOfGlyphs();
}

void GlyphWrapper::SetSize(float size, int idx)
{
  if (type != FISH || !fishes) {
    Say("Help! Something unforseen happened!");
    return;
  }
  fishes->SetSize(size, idx);
}

// Also -1 for an index out of range, and so for the -1 that SetSize() takes as the whole cloud.
float GlyphWrapper::GetSize(int idx)
{
  if (type != FISH || !fishes) {
    Say("Help! Something unforseen happened!");
    return -1.0f;
  }
  return fishes->GetSize(idx);
}

void GlyphWrapper::SetMaxRadius(float r)
{
  if (type != FISH || !fishes) {
    Say("GlyphWrapper::SetMaxRadius(float r): No type was given for this glyph.");
    return;
  }
  fishes->SetMaxRadius(r);
}

float GlyphWrapper::GetMaxRadius()
{
  if (type != FISH || !fishes) {
    return -1.0f;
  }
  return fishes->GetMaxRadius();
}

// Null in cloud mode, without a cloud, or when the cloud is empty, so callers have to check the
// result.
float* GlyphWrapper::GetSingleParams()
{
  if (RefuseInCloudMode(single_mode, "float* GlyphWrapper::GetSingleParams():")) {
    return nullptr;
  }
  if (type != FISH || !fishes) {
    Say("float* GlyphWrapper::GetSingleParams(): No type was given for this glyph.");
    return nullptr;
  }
  Fish* fish = fishes->GetSingle(0);
  return fish ? fish->GetParams() : nullptr;
}

// Reaches fish 0 only and, unlike SetMapping(), asks for no rebuild. An empty cloud ignores the
// call.
void GlyphWrapper::SetSingleParam(float value, int idx)
{
  if (RefuseInCloudMode(single_mode, "void GlyphWrapper::SetSingleParam( int* mapping ):")) {
    return;
  }
  if (type != FISH || !fishes) {
    Say("GlyphWrapper::SetSingleParam(float value, int idx): No type was given for this Glyph.");
    return;
  }
  if (Fish* fish = fishes->GetSingle(0)) {
    fish->SetParam(value, idx);
  }
}

int GlyphWrapper::GetNumberOfParameters()
{
  return GetNumberOfParameters(type);
}

float* GlyphWrapper::GetDefaults()
{
  if (type != FISH) {
    Say("GlyphWrapper::GetDefaults(): No type was given for this glyph");
    return nullptr;
  }
  return Fish::GetDefaults();
}

// Although called on one wrapper, this switches the colour mode for every fish in the program.
void GlyphWrapper::EnableHSI(bool on)
{
  EnableHSI(on, type);
}

bool GlyphWrapper::GetHSI()
{
  return GetHSI(type);
}

// Changes only the tag and the mode; a cloud is neither made nor dropped. After a switch to FISH
// on a wrapper without a cloud, SetParams() has to make one. Asking for the current type changes
// nothing, `single` included.
void GlyphWrapper::SetGlyphType(glyphType t, bool single)
{
  if (t == type) {
    return;
  }
  type = t;
  single_mode = single;
  if (t != FISH) {
    Say("blah");
  }
}

int GlyphWrapper::GetNumberOfParameters(glyphType t)
{
  if (t != FISH) {
    Say("GlyphWrapper::GetNumberOfParameters(enum glyphType type): No type was given for this "
        "glyph.");
    return -1;
  }
  return Fish::GetNumberOfParameters();
}

std::string GlyphWrapper::GetParameterDescription(glyphType t)
{
  if (t != FISH) {
    Say("GlyphWrapper::GetParameterDescription(enum glyphType type): No type was given for this "
        "glyph.");
    return std::string();
  }
  return Fish::GetParameterDescription();
}

std::string GlyphWrapper::GetParameterName(glyphType t, int idx, bool hsi)
{
  if (t != FISH)
    return std::string();
  const char* name = Fish::GetParameterName(idx, hsi);
  // The name is null outside parameters 0 to 16, and a std::string must not be constructed from
  // null, so such an index gives an empty string.
  return name ? name : std::string();
}

std::string GlyphWrapper::GetDescFile(int t)
{
  if (t != FISH) {
    Say("GlyphWrapper::GetDescFile(): No type was given for this glyph.");
    return std::string();
  }
  return Fish::GetDescFile();
}

void GlyphWrapper::SetDefaults(float* params, glyphType t)
{
  if (t != FISH) {
    Say("GlyphWrapper::SetDefaults(): No type was given for this glyph");
    return;
  }
  Fish::SetDefaults(params);
}

void GlyphWrapper::EnableHSI(bool on, glyphType t)
{
  if (t != FISH) {
    Say("GlyphWrapper::EnableHSI(): No type was given for this glyph");
    return;
  }
  Fish::EnableHSI(on);
}

// Other types read as true after the message, so the result says something about the fish only for
// FISH.
bool GlyphWrapper::GetHSI(glyphType t)
{
  if (t != FISH) {
    Say("GlyphWrapper::GetHSI(): No type was given for this glyph");
    return true;
  }
  return Fish::GetHSI();
}
