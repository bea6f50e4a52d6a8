/*
 * Picks the shader program for a draw and then fills in its uniforms. When VTK says the shaders
 * are due for a rebuild, UpdateShaders asks PlainKey for a text key and looks it up in a table
 * shared by all mappers of the process. A hit reuses the compiled program; a miss, or a drawing
 * that is not plain, goes through VTK's own source building, and a plain result is stored for the
 * next mapper.
 */
#include "vtkext/FishMapper.h"

#include <map>
#include <sstream>
#include <string>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkHardwareSelector.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLHelper.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkOpenGLRenderer.h>
#include <vtkOpenGLShaderCache.h>
#include <vtkOpenGLShaderProperty.h>
#include <vtkOpenGLVertexArrayObject.h>
#include <vtkOpenGLVertexBufferObjectGroup.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkShader.h>
#include <vtkShaderProgram.h>
#include <vtkUniforms.h>
#include <vtkWeakPointer.h>

vtkStandardNewMacro(FishMapper);

namespace {

// Held weakly: the window's shader cache owns its programs and deletes them
// with itself.
std::map<std::string, vtkWeakPointer<vtkShaderProgram>>& Programs()
{
  // An entry whose program has been deleted reads as null, so it counts as unknown and is
  // overwritten by the next build under that key.
  static std::map<std::string, vtkWeakPointer<vtkShaderProgram>> programs;
  return programs;
}

bool checking = false;
int shared = 0;
int mismatches = 0;

bool NoCustomCode(vtkActor* actor)
{
  // A shader property of another kind fails the cast and counts as custom code.
  auto* sp = vtkOpenGLShaderProperty::SafeDownCast(actor->GetShaderProperty());
  return sp && !sp->HasVertexShaderCode() && !sp->HasFragmentShaderCode() &&
         !sp->HasGeometryShaderCode() && sp->GetNumberOfShaderReplacements() == 0 &&
         sp->GetVertexCustomUniforms()->GetNumberOfUniforms() == 0 &&
         sp->GetFragmentCustomUniforms()->GetNumberOfUniforms() == 0 &&
         sp->GetGeometryCustomUniforms()->GetNumberOfUniforms() == 0;
}

} // namespace

void FishMapper::SetChecking(bool on)
{
  checking = on;
}

int FishMapper::GetSharedCount()
{
  return shared;
}

int FishMapper::GetMismatchCount()
{
  return mismatches;
}

void FishMapper::ResetCounts()
{
  shared = 0;
  mismatches = 0;
}

bool FishMapper::PlainKey(vtkRenderer* ren, vtkActor* actor, std::string& key)
{
  vtkProperty* property = actor->GetProperty();
  // Each test turns away something that could change the shader source without showing in the key.
  // Anything new that affects the source needs a test here or a field in the key, or two different
  // drawings would share one program.
  if (this->LastBoundBO != &this->Primitives[PrimitiveTris] || this->LegacyShaderProperty ||
      !NoCustomCode(actor) || actor->GetPropertyKeys() || actor->GetBackfaceProperty() ||
      actor->GetTexture() || property->GetNumberOfTextures() > 0 || ren->GetSelector() ||
      this->LastSelectionState >= vtkHardwareSelector::MIN_KNOWN_PASS || this->PointPicking ||
      this->GetNumberOfClippingPlanes() > 0 || property->GetRepresentation() != VTK_SURFACE ||
      property->GetInterpolation() == VTK_PBR || property->GetEdgeVisibility() ||
      property->GetVertexVisibility() || property->GetRenderPointsAsSpheres() ||
      property->GetRenderLinesAsTubes() || property->GetAnisotropy() != 0.0 ||
      property->GetCoatStrength() != 0.0 || ren->GetUseImageBasedLighting() ||
      this->HaveCellScalars || this->HaveCellNormals || this->DrawingVertices ||
      this->ColorTextureMap || this->ColorCoordinates || this->HaveTCoords(this->CurrentInput) ||
      this->VBOs->GetNumberOfComponents("tcoord") > 0 || this->DrawingEdges(ren, actor) ||
      this->HaveWideLines(ren, actor))
    return false;
  auto* glRenderer = vtkOpenGLRenderer::SafeDownCast(ren);
  if (!glRenderer)
    return false;
  float factor = 0.0f, offset = 0.0f;
  this->GetCoincidentParameters(ren, actor, factor, offset);
  if (factor != 0.0f || offset != 0.0f)
    return false;

  // VTK fills in these light values during GetNeedToRebuildShaders, so the key may only be made
  // after that call.
  const auto& lights = this->PrimitiveInfo[this->LastBoundBO];
  std::ostringstream k;
  // The window comes first because a program belongs to one window's context. The blanks keep
  // fields apart: complexity 1 with 12 lights gives "1 12" and complexity 11 with 2 gives "11 2",
  // where both would otherwise read "112".
  k << static_cast<const void*>(ren->GetRenderWindow()) << ' ' << lights.LastLightComplexity
    << ' ' << lights.LastLightCount << ' ' << property->GetLighting() << ' '
    << property->GetInterpolation() << ' ' << this->VBOs->GetNumberOfComponents("normalMC")
    << ' ' << this->VBOs->GetNumberOfComponents("scalarColor") << ' '
    << (this->CurrentInput->GetPointData()->GetNormals() != nullptr) << ' '
    << ren->GetActiveCamera()->GetParallelProjection() << ' ' << glRenderer->GetLightingUniforms();
  key = k.str();
  return true;
}

void FishMapper::UpdateShaders(vtkOpenGLHelper& cellBO, vtkRenderer* ren, vtkActor* actor)
{
  auto* window = vtkOpenGLRenderWindow::SafeDownCast(ren->GetRenderWindow());
  cellBO.VAO->Bind();
  // Must be set before PlainKey runs, which compares it with the triangle buffer and reads the
  // light values through it.
  this->LastBoundBO = &cellBO;

  if (this->GetNeedToRebuildShaders(cellBO, ren, actor)) {
    std::string key;
    const bool plain = PlainKey(ren, actor, key);
    vtkShaderProgram* known = nullptr;
    if (plain) {
      const auto found = Programs().find(key);
      if (found != Programs().end())
        known = found->second;
    }
    vtkShaderProgram* program = nullptr;
    if (known)
      ++shared;
    // With checking on, a known program is still built VTK's way. The cache returns the same
    // object for the same source, so comparing pointers is enough to find a difference.
    if (known && !checking) {
      program = window->GetShaderCache()->ReadyShaderProgram(known);
    } else {
      std::map<vtkShader::Type, vtkShader*> shaders;
      vtkNew<vtkShader> vertex, geometry, fragment;
      vertex->SetType(vtkShader::Vertex);
      geometry->SetType(vtkShader::Geometry);
      fragment->SetType(vtkShader::Fragment);
      shaders[vtkShader::Vertex] = vertex;
      shaders[vtkShader::Geometry] = geometry;
      shaders[vtkShader::Fragment] = fragment;
      this->BuildShaders(shaders, ren, actor);
      program = window->GetShaderCache()->ReadyShaderProgram(shaders);
      if (known && program != known)
        ++mismatches;
      // Also replaces a dead or mismatching entry with the program VTK has just given.
      if (plain && program)
        Programs()[key] = program;
    }
    // A new program needs the vertex attributes bound anew.
    if (program != cellBO.Program ||
        (cellBO.Program && cellBO.Program->GetMTime() > cellBO.AttributeUpdateTime)) {
      cellBO.Program = program;
      cellBO.VAO->ReleaseGraphicsResources();
    }
    // Stamped for a reused program too; otherwise the next draw would find the shaders out of date
    // and come through here again.
    cellBO.ShaderSourceTime.Modified();
  } else {
    window->GetShaderCache()->ReadyShaderProgram(cellBO.Program);
    if (cellBO.Program->GetMTime() > cellBO.AttributeUpdateTime)
      cellBO.VAO->ReleaseGraphicsResources();
  }

  if (cellBO.Program) {
    // Uniform values live in the program, not in the mapper, so a shared program still holds those
    // of the fish drawn before. They are therefore set at every draw, whether or not the shaders
    // were rebuilt.
    this->SetCustomUniforms(cellBO, actor);
    this->SetMapperShaderParameters(cellBO, ren, actor);
    this->SetPropertyShaderParameters(cellBO, ren, actor);
    this->SetCameraShaderParameters(cellBO, ren, actor);
    this->SetLightingShaderParameters(cellBO, ren, actor);
    this->InvokeEvent(vtkCommand::UpdateShaderEvent, cellBO.Program);
  }
}
