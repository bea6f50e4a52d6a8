#ifndef SHOALMARK_DATA_MAPTOPOLOGY_H
#define SHOALMARK_DATA_MAPTOPOLOGY_H

// How a SOM's nodes neighbour each other. On a hexagonal map the odd rows
// (1, 3, ...) sit half a node distance to the right, as in SOM_PAK's "hexa":
// a node has six neighbours, two on its own row and two on each row next to it.
enum class MapTopology
{
  Rectangular,
  Hexagonal
};

#endif
