#ifndef SHOALMARK_SCENE_PICKREPORT_H
#define SHOALMARK_SCENE_PICKREPORT_H

#include <string>

class Grid;
struct SceneContents;
struct ScenePick;

// The text that tells a person what was picked: for a fish what it is, its
// data set, "tuple <index>", "node (<column>, <row>)" with the node's index,
// the tuple's distance to that node's prototype and every component of the
// tuple as "name: value" ("name: missing" for a missing value), the
// components a fish parameter shows marked with that parameter ("[12 red]"),
// a tuple's name (R's row names) as "name: Mazda RX4"; for a terrain point its nearest node, the
// terrain's quantity there and how many tuples of the scene the node wins;
// above the map, how many tuples the node's and the scene's fish show of
// those they stand for ("node: showing 31 of 625 tuples").
// The values come from the data set store as it is now.
class PickReport
{
public:
  static std::string Describe(const ScenePick& pick, const SceneContents& scene, const Grid* grid);
  // What the text says while nothing is picked.
  static const char* Hint();
};

#endif
