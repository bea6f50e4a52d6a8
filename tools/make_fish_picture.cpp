// Draws the glyph description picture "fishT.png": the default fish, seen
// from the side, with the parameter numbers (0-based) at the control points and
// fins they drive. Needs an X display (xvfb-run).
//
//   make_fish_picture [output.png]      (default: fishT.png)
#include "glyph/Fish.h"
#include "state/Settings.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSurfaceFormat>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowToImageFilter.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace
{
const int kWidth = 450;
const int kHeight = 340;

struct Label
{
  int vertex;        // body vertex the parameters move
  const char* text;  // the parameter numbers
  QPointF offset;    // where the label stands, relative to the vertex, in pixels
};

// Body vertices of the control points and fin tips, and the parameters that drive them.
const Label kLabels[] = {
  { 4, "0, 1", QPointF(-40, -34) },     // front upper point: length, angle
  { 8, "2, 3", QPointF(6, -44) },       // rear upper point
  { 14, "4, 5", QPointF(6, 44) },       // rear lower point
  { 16, "6, 7", QPointF(-40, 34) },     // front lower point
  { 10, "8, 9", QPointF(30, -26) },     // upper tail fin point
  { 12, "10, 11", QPointF(30, 26) },    // lower tail fin point
  { 7, "15", QPointF(-10, -62) },       // height of the top fin
  { 15, "16", QPointF(-14, 62) },       // depth of the bottom fin
};

QImage grab(vtkRenderWindow* window)
{
  vtkNew<vtkWindowToImageFilter> filter;
  filter->SetInput(window);
  filter->SetInputBufferTypeToRGB();
  filter->ReadFrontBufferOff();
  filter->Update();
  vtkImageData* image = filter->GetOutput();
  int dims[3];
  image->GetDimensions(dims);
  auto* scalars = vtkUnsignedCharArray::SafeDownCast(image->GetPointData()->GetScalars());
  QImage out(dims[0], dims[1], QImage::Format_RGB888);
  if (!scalars)
    return out;
  const unsigned char* src = scalars->GetPointer(0);
  for (int y = 0; y < dims[1]; ++y)
    memcpy(out.scanLine(dims[1] - 1 - y), src + static_cast<size_t>(y) * dims[0] * 3,
      static_cast<size_t>(dims[0]) * 3);
  return out;
}
} // namespace

int main(int argc, char** argv)
{
  const std::string output = argc > 1 ? argv[1] : "fishT.png";
  QGuiApplication app(argc, argv);

  // The settings' glyph defaults are the default fish.
  Settings defaults;
  Fish::SetDefaults(defaults.getGlyphDefaults());
  Fish::EnableHSI(false);
  Fish::SetLevelOfDetail(1);
  Fish fish;
  fish.Build();

  vtkNew<vtkRenderer> ren;
  ren->SetBackground(1.0, 1.0, 1.0);
  ren->AddActor(fish.GetActor());
  vtkNew<vtkRenderWindow> window;
  window->SetOffScreenRendering(1);
  window->SetMultiSamples(8);
  window->SetSize(kWidth, kHeight);
  window->AddRenderer(ren);

  vtkCamera* camera = ren->GetActiveCamera();
  camera->ParallelProjectionOn();
  camera->SetFocalPoint(0.55, 0.0, 0.0);
  camera->SetPosition(0.55, 0.0, 50.0);
  camera->SetViewUp(0.0, 1.0, 0.0);
  camera->SetParallelScale(4.1);
  ren->ResetCameraClippingRange();
  window->Render();

  QImage picture = grab(window);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = p.font();
  font.setPixelSize(15);
  font.setBold(true);
  p.setFont(font);
  vtkPoints* points = fish.GetData()->GetPoints();
  for (const Label& l : kLabels)
  {
    double xyz[3];
    points->GetPoint(l.vertex, xyz);
    ren->SetWorldPoint(xyz[0], xyz[1], xyz[2], 1.0);
    ren->WorldToDisplay();
    double d[3];
    ren->GetDisplayPoint(d);
    const QPointF at(d[0], kHeight - 1 - d[1]);
    const QPointF text = at + l.offset;
    p.setPen(QPen(QColor(0, 0, 128), 1.2));
    p.drawLine(at, text);
    p.setBrush(QColor(0, 0, 128));
    p.drawEllipse(at, 3.0, 3.0);
    const QRectF box(text.x() - 26, text.y() - 10, 52, 20);
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 4, 4);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, QString::fromLatin1(l.text));
  }
  // The colour is the body's, not a point's.
  p.setPen(Qt::black);
  p.drawText(QRectF(0, 150, kWidth - 60, 40), Qt::AlignCenter, QStringLiteral("12, 13, 14"));
  font.setBold(false);
  font.setPixelSize(12);
  p.setFont(font);
  p.drawText(QRectF(6, kHeight - 38, kWidth - 12, 34), Qt::AlignLeft | Qt::AlignVCenter,
    QStringLiteral("points: length, angle  |  12, 13, 14: colour (r, g, b)\n"
                   "15: height of the top fin  |  16: depth of the bottom fin"));
  p.end();

  if (!picture.save(QString::fromStdString(output), "PNG"))
  {
    std::cerr << "could not write " << output << std::endl;
    return 1;
  }
  std::cout << "wrote " << output << std::endl;
  return 0;
}
