#ifndef SHOALMARK_TESTS_SUPPORT_SCENEPOINTS_H
#define SHOALMARK_TESTS_SUPPORT_SCENEPOINTS_H

#include <algorithm>
#include <vector>

#include <QPoint>
#include <QRect>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "glyph/Fish.h"
#include "glyph/FishCloud.h"
#include "glyph/GlyphWrapper.h"
#include "scene/Renderer.h"

// Where a world point of the scene appears in the render widget (Qt's
// coordinates: from the upper left corner; one device pixel per pixel).
inline QPoint WidgetPoint(Renderer* r, const double world[3])
{
  vtkRenderer* ren = r->GetVTKRenderer();
  ren->SetWorldPoint(world[0], world[1], world[2], 1.0);
  ren->WorldToDisplay();
  double d[3];
  ren->GetDisplayPoint(d);
  const int height = r->GetRenderWindow()->GetSize()[1];
  return QPoint(static_cast<int>(d[0] + 0.5), height - 1 - static_cast<int>(d[1] + 0.5));
}

// The screen rectangle the bounds of an actor cover.
inline QRect WidgetBox(Renderer* r, const double* b)
{
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
  for (int c = 0; c < 8; ++c) {
    const double corner[3] = {b[c & 1 ? 1 : 0], b[c & 2 ? 3 : 2], b[c & 4 ? 5 : 4]};
    const QPoint p = WidgetPoint(r, corner);
    x0 = std::min(x0, p.x());
    y0 = std::min(y0, p.y());
    x1 = std::max(x1, p.x());
    y1 = std::max(y1, p.y());
  }
  return QRect(QPoint(x0, y0), QPoint(x1, y1));
}

// Looks straight down on the whole scene, columns running right, rows down.
inline void LookDown(Renderer* r)
{
  vtkRenderer* ren = r->GetVTKRenderer();
  vtkCamera* camera = ren->GetActiveCamera();
  camera->SetFocalPoint(0, 0, 0);
  camera->SetPosition(0, 1, 0);
  camera->SetViewUp(0, 0, -1);
  ren->ResetCamera();
  r->GetRenderWindow()->Render();
}

// A fish of the scene and where its centre shows.
struct FishSpot
{
  int node;
  int fish;
  QPoint at;
};

// Every fish whose centre shows inside the view, a margin from its border,
// outside the screen rectangles of all other fish: a click there can only
// meet that fish.
inline std::vector<FishSpot> FreeFishSpots(Renderer* r, int margin = 6)
{
  struct Seen
  {
    int node, fish;
    QPoint at;
    QRect box;
  };
  std::vector<Seen> all;
  for (int i = 0; i < r->GetNumberOfGlyphs(); ++i) {
    FishCloud* cloud = r->GetGlyph(i)->GetCloud();
    for (int j = 0; cloud && j < cloud->GetNumberOfGlyphs(); ++j) {
      vtkActor* actor = cloud->GetSingle(j)->GetActor();
      double centre[3];
      actor->GetPosition(centre);
      all.push_back({i, j, WidgetPoint(r, centre), WidgetBox(r, actor->GetBounds())});
    }
  }
  const int* size = r->GetRenderWindow()->GetSize();
  const QRect inside(margin, margin, size[0] - 2 * margin, size[1] - 2 * margin);
  std::vector<FishSpot> free;
  for (const Seen& s : all) {
    if (!inside.contains(s.at))
      continue;
    bool covered = false;
    for (const Seen& o : all)
      if (&o != &s && o.box.adjusted(-2, -2, 2, 2).contains(s.at))
        covered = true;
    if (!covered)
      free.push_back({s.node, s.fish, s.at});
  }
  return free;
}

#endif
