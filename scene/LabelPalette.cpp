#include "scene/LabelPalette.h"

namespace {

// Okabe and Ito (2008), "Color Universal Design": black comes last, as it
// hardly shows on the dark background.
const unsigned char kOkabeIto[8][3] = {
    {230, 159, 0}, {86, 180, 233}, {0, 158, 115},   {240, 228, 66},
    {0, 114, 178}, {213, 94, 0},   {204, 121, 167}, {0, 0, 0},
};

// ColorBrewer's "Paired" (Harrower and Brewer), in its own order.
const unsigned char kPaired[12][3] = {
    {166, 206, 227}, {31, 120, 180}, {178, 223, 138}, {51, 160, 44},
    {251, 154, 153}, {227, 26, 28},  {253, 191, 111}, {255, 127, 0},
    {202, 178, 214}, {106, 61, 154}, {255, 255, 153}, {177, 89, 40},
};

LabelPalette::Rgb Scaled(const unsigned char* c)
{
  return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0};
}

} // namespace

LabelPalette::Rgb LabelPalette::Colour(int index, int texts)
{
  if (index < 0)
    return Neutral();
  if (texts <= 8)
    return Scaled(kOkabeIto[index % 8]);
  return Scaled(kPaired[index % 12]);
}

LabelPalette::Rgb LabelPalette::Neutral()
{
  return {0.55, 0.55, 0.55};
}

LabelPalette::Rgb LabelPalette::Tint(const Rgb& colour)
{
  return {0.5 + 0.5 * colour[0], 0.5 + 0.5 * colour[1], 0.5 + 0.5 * colour[2]};
}

LabelPalette::Rgb LabelPalette::Unlabelled()
{
  return {0.3, 0.3, 0.3};
}

int LabelPalette::DistinctColours(int texts)
{
  return texts <= 8 ? 8 : 12;
}
