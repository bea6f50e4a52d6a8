// glyph/: the fish glyph, its cloud and the wrapper that hides the glyph type
// from the scene; the fish's surface is built by glyph/surface/.
#ifndef SHOALMARK_GLYPH_GLYPHWRAPPER_H
#define SHOALMARK_GLYPH_GLYPHWRAPPER_H

#include <memory>
#include <string>

class FishCloud;
class vtkActorCollection;
class vtkFloatArray;

// The glyph types; any other value counts as a missing type.
enum glyphType
{
  FISH = 0
};

// The one glyph interface the scene and the user interface see: every
// operation dispatches on the glyph type and, for FISH, forwards to a fish
// cloud or to the fish class.
class GlyphWrapper
{
public:
  GlyphWrapper(glyphType type, vtkFloatArray* darray, int* mapping, bool som, float x_off,
               float y_off, float z_off, bool single);
  ~GlyphWrapper();
  GlyphWrapper(const GlyphWrapper&) = delete;
  GlyphWrapper& operator=(const GlyphWrapper&) = delete;

  void Build();
  void Rebuild(bool all);
  // Brings every fish's surface up to date without rendering (after Build()).
  // Build() followed by UpdateSurfaces() may run for distinct wrappers on
  // several threads at once; prints nothing.
  void UpdateSurfaces();
  // The cloud carrying the fish, or null (for work on single fish).
  FishCloud* GetCloud();

  void SetMapping(int* mapping);
  void SetParams(vtkFloatArray* darray, int* mapping, bool som, float x_off, float y_off,
                 float z_off);
  void SetOffset(float x, float y, float z);
  void SetOffset(float* xyz);
  float GetOffsetX();
  float GetOffsetY();
  float GetOffsetZ();
  vtkActorCollection* GetActors();
  int GetCloudCount();
  void SetSize(float size, int idx);
  float GetSize(int idx);
  void SetMaxRadius(float r);
  float GetMaxRadius();
  float* GetSingleParams();
  void SetSingleParam(float value, int idx);
  int GetNumberOfParameters();
  float* GetDefaults();
  void EnableHSI(bool on);
  bool GetHSI();
  void SetGlyphType(glyphType t, bool single);

  static int GetNumberOfParameters(glyphType type);
  static std::string GetParameterDescription(glyphType type);
  // What parameter idx of the type drives ("red", "top fin height"); empty
  // for an unknown type or index.
  static std::string GetParameterName(glyphType type, int idx, bool hsi);
  static std::string GetDescFile(int type);
  static void SetDefaults(float* params, glyphType type);
  static void EnableHSI(bool on, glyphType type);
  static bool GetHSI(glyphType type);

private:
  glyphType type;
  std::unique_ptr<FishCloud> fishes;
  bool single_mode;
};

#endif
