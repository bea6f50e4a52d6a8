#ifndef SHOALMARK_SCENE_SCENECHECKS_H
#define SHOALMARK_SCENE_SCENECHECKS_H

class Settings;

// The refusals of a render: whether the data sets a record names can make a
// scene, before anything of the scene shown is touched.
class SceneChecks
{
public:
  // Throws IncompatibleDataException when the data sets do not fit together
  // or hold a value that is not a finite number where the scene needs one,
  // and ValuesOutOfRangeException when a value the mapping feeds into a fish
  // lies outside [0, 1] without display scaling. Records that build no scene
  // (a type outside 0 to 2) pass. Reads nothing outside an array.
  static void CheckRecord(Settings* set);

  // What a record names where it names no data set.
  static const char* const noDataset;
};

#endif
