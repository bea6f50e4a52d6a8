#ifndef SHOALMARK_VTKEXT_FISHMAPPER_H
#define SHOALMARK_VTKEXT_FISHMAPPER_H

#include <vtkOpenGLPolyDataMapper.h>

// The mapper of every fish: VTK's OpenGL poly data mapper, which writes the
// source of a fish's shader program anew for every fish (dozens of string
// substitutions over some 20 kB of source) and then finds the compiled
// program by a hash of all of it, although every fish of a scene draws
// through the same program. This mapper hands the program the window
// compiled for one fish to the next fish drawn the same way.
//
// Only plain drawing is shared: lit or unlit triangle surfaces, with or
// without per-point colours, without textures, clipping planes, picking
// passes, custom shader code, render passes, edges or a back-face property.
// Anything else is set up by VTK as always. A program is found by what VTK
// writes its source from in the plain case (the kind of triangles drawn,
// lighting and its complexity and light count, interpolation, the normals
// and colours the surface uploads, the projection), per render window.
//
// VTK internals relied on (VTK 9.1): the protected virtual UpdateShaders and
// the mapper's protected drawing state it reads to tell a plain drawing
// (LastBoundBO, Primitives, PrimitiveInfo, VBOs, LegacyShaderProperty and the
// flags of cell scalars, normals, texture maps and picking).
class FishMapper : public vtkOpenGLPolyDataMapper
{
public:
  static FishMapper* New();
  vtkTypeMacro(FishMapper, vtkOpenGLPolyDataMapper);

  // With checking on, every program that would be shared is also set up as
  // VTK does it (source written, looked up by its hash) and compared; a
  // difference counts as a mismatch, and VTK's own program is used.
  static void SetChecking(bool on);
  // Programs shared (or, with checking on, compared), and mismatches found,
  // since the last reset.
  static int GetSharedCount();
  static int GetMismatchCount();
  static void ResetCounts();

protected:
  FishMapper() = default;
  ~FishMapper() override = default;

  // As VTK's, except that a plain drawing whose program the window already
  // compiled for another fish takes that program instead of writing its
  // source and looking it up by a hash of all of it.
  void UpdateShaders(vtkOpenGLHelper& cellBO, vtkRenderer* ren, vtkActor* actor) override;

private:
  FishMapper(const FishMapper&) = delete;
  void operator=(const FishMapper&) = delete;

  // Whether the drawing about to be set up is plain (see above); if so, its
  // look-up key.
  bool PlainKey(vtkRenderer* ren, vtkActor* actor, std::string& key);
};

#endif
