#ifndef SHOALMARK_GLYPH_SURFACE_FISHBODYTRIANGLES_H
#define SHOALMARK_GLYPH_SURFACE_FISHBODYTRIANGLES_H

// The body topology every fish shares: 46 triangles over the 25 body
// vertices, forming a closed surface, drawn as one-triangle strips.
inline constexpr int kFishBodyTriangles[46][3] = {
    {0, 1, 2},    {0, 2, 18},   {17, 2, 18},  {17, 2, 6},   {2, 1, 6},    {4, 1, 6},
    {4, 6, 22},   {22, 4, 7},   {22, 8, 7},   {22, 8, 6},   {8, 21, 6},   {8, 21, 9},
    {10, 21, 9},  {10, 11, 21}, {12, 11, 21}, {12, 13, 21}, {12, 13, 20}, {12, 11, 20},
    {10, 11, 20}, {10, 9, 20},  {8, 20, 9},   {5, 8, 20},   {5, 19, 8},   {8, 19, 7},
    {4, 19, 7},   {4, 19, 5},   {5, 1, 4},    {5, 3, 1},    {0, 3, 1},    {0, 3, 18},
    {17, 3, 18},  {17, 3, 5},   {17, 16, 5},  {17, 16, 6},  {23, 16, 6},  {23, 16, 15},
    {23, 14, 15}, {23, 14, 6},  {6, 21, 14},  {13, 21, 14}, {13, 20, 14}, {5, 20, 14},
    {24, 14, 5},  {24, 14, 15}, {24, 16, 15}, {24, 16, 5}};

#endif
