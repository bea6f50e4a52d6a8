#ifndef SHOALMARK_GRAPHICS_FISHMAPPER_H
#define SHOALMARK_GRAPHICS_FISHMAPPER_H

#include <vtkOpenGLPolyDataMapper.h>

// The mapper of every fish: VTK's OpenGL poly data mapper, which writes the
// source of a fish's shader program anew for every fish (dozens of string
// substitutions over some 20 kB of source) although every fish of a scene
// draws through the same program. This mapper writes the source once per
// kind of drawing and hands the same text to the next fish drawn the same way.
//
// Only plain drawing is shared: lit or unlit triangle surfaces, with or
// without per-point colours, without textures, clipping planes, picking
// passes, custom shader code, render passes, edges or a back-face property.
// Anything else is written by VTK as always. The text is looked up by what
// VTK writes it from in the plain case (the kind of triangles drawn, lighting
// and its complexity and light count, interpolation, the normals and colours
// the surface uploads, the projection), per render window; so is the program
// the window compiled from it.
class FishMapper : public vtkOpenGLPolyDataMapper
{
public:
  static FishMapper* New();
  vtkTypeMacro(FishMapper, vtkOpenGLPolyDataMapper);

  // With checking on, every shared text is also written anew and compared,
  // and every program is looked up as VTK does it and compared with the one
  // that would be shared; a difference counts as a mismatch and VTK's own
  // result is used.
  static void SetChecking(bool on);
  // Shared texts and programs handed out, and mismatches found, since the last reset.
  static int GetSharedCount();
  static int GetMismatchCount();
  static void ResetCounts();
  // Forgets every text and program.
  static void ForgetSources();

protected:
  FishMapper() = default;
  ~FishMapper() override = default;

  void BuildShaders(std::map<vtkShader::Type, vtkShader*> shaders, vtkRenderer* ren,
                    vtkActor* actor) override;
  // As VTK's, except that a plain drawing whose program the window already
  // compiled for another fish takes that program instead of writing its text
  // and looking it up by a hash of all of it.
  void UpdateShaders(vtkOpenGLHelper& cellBO, vtkRenderer* ren, vtkActor* actor) override;

private:
  FishMapper(const FishMapper&) = delete;
  void operator=(const FishMapper&) = delete;

  // Whether the drawing about to be set up is plain (see above); if so, its
  // look-up key.
  bool PlainKey(vtkRenderer* ren, vtkActor* actor, std::string& key);
};

#endif
