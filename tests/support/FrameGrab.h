#ifndef SHOALMARK_TESTS_SUPPORT_FRAMEGRAB_H
#define SHOALMARK_TESTS_SUPPORT_FRAMEGRAB_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkRenderWindow.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowToImageFilter.h>

// One rendered frame as 8-bit RGB, row 0 at the top.
struct Frame
{
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;

  struct Pixel
  {
    int r, g, b;
  };
  Pixel At(int x, int y) const
  {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }

  // Number of pixels for which `match` holds.
  int Count(const std::function<bool(const Pixel&)>& match) const
  {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (match(At(x, y)))
          ++n;
    return n;
  }
};

// Hue in [0, 1), saturation and value in [0, 1] of an 8-bit pixel.
struct Hsv
{
  double h, s, v;
};
inline Hsv ToHsv(const Frame::Pixel& p)
{
  const double r = p.r / 255.0, g = p.g / 255.0, b = p.b / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double d = mx - mn;
  double h = 0;
  if (d > 0) {
    if (mx == r)
      h = std::fmod((g - b) / d + 6.0, 6.0);
    else if (mx == g)
      h = (b - r) / d + 2.0;
    else
      h = (r - g) / d + 4.0;
    h /= 6.0;
  }
  return {h, mx > 0 ? d / mx : 0.0, mx};
}

// Renders the window once and reads the frame back through
// vtkWindowToImageFilter (the back buffer, where VTK draws).
inline Frame GrabFrame(vtkRenderWindow* window)
{
  window->Render();
  vtkNew<vtkWindowToImageFilter> grab;
  grab->SetInput(window);
  grab->SetInputBufferTypeToRGB();
  grab->ReadFrontBufferOff();
  grab->ShouldRerenderOff();
  grab->Update();

  vtkImageData* image = grab->GetOutput();
  int dims[3];
  image->GetDimensions(dims);
  Frame frame;
  frame.width = dims[0];
  frame.height = dims[1];
  frame.rgb.resize(static_cast<size_t>(dims[0]) * dims[1] * 3);
  auto* scalars = vtkUnsignedCharArray::SafeDownCast(image->GetPointData()->GetScalars());
  if (!scalars || scalars->GetNumberOfComponents() != 3)
    return Frame();
  // VTK's rows run bottom to top.
  const unsigned char* src = scalars->GetPointer(0);
  const size_t row = static_cast<size_t>(dims[0]) * 3;
  for (int y = 0; y < dims[1]; ++y)
    std::copy(src + (dims[1] - 1 - y) * row, src + (dims[1] - y) * row, &frame.rgb[y * row]);
  return frame;
}

#endif
