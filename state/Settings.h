// state/: what is kept between runs: settings records and their files,
// sessions and their data set entries.
#ifndef SHOALMARK_STATE_SETTINGS_H
#define SHOALMARK_STATE_SETTINGS_H

#include <string>
#include <utility>

#include "glyph/GlyphWrapper.h"

// One visualisation configuration: the data sets shown, the visualisation
// type, the glyph type and its mapping, the terrain and the scene's sizes.
// Owns its mapping and defaults arrays; others borrow them while it lives.
// Held by pointer, never copied.
class Settings
{
public:
  Settings();
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  void setVisType(int type) { vistype = type; }
  int getVisType() { return vistype; }
  void setSomDS(std::string name) { somName = name; }
  std::string getSomDS() { return somName; }
  void setDataset(std::string name) { datasetName = name; }
  std::string getDataset() { return datasetName; }
  void setMappingDataset(std::string name) { mappingDatasetName = name; }
  std::string getMappingDataset() { return mappingDatasetName; }
  void setClusterDS(std::string name);
  std::string getClusterDS() { return clusterName; }
  // Resizes the mapping to the new type's parameter count; new entries are
  // -1. A value that is no glyph type keeps the mapping as it is.
  void setGlyphType(int type);
  int getGlyphType() { return gtype; }
  int getMapDim() { return mapdim; }
  // Terrain: 0 U-matrix, 1 component plane, 2 cluster plane, 3 labels
  // (majority per node), 4 hits, 5 node error (TerrainType).
  void setGridType(int type) { gridType = type; }
  int getGridType() { return gridType; }
  void setComponent(int c) { component = c; }
  int getComponent() { return component; }
  void setHeightOverSOM(float h) { height = h; }
  float getHeightOverSOM() { return height; }
  void setNodeDistance(float d) { dist = d; }
  float getNodeDistance() { return dist; }
  void setGridLeveling(float l) { gdist = l; }
  float getGridLeveling() { return gdist; }
  // The fish's colour parameters 12 to 14 read as hue, saturation and
  // intensity (on) or red, green and blue (off, the start value).
  void setHSI(bool on) { hsi = on; }
  bool getHSI() { return hsi; }
  void setRadius(float r) { radius = r; }
  float getRadius() { return radius; }
  void setGlyphSize(float min, float max)
  {
    minsize = min;
    maxsize = max;
  }
  float getGlyphSizeMin() { return minsize; }
  float getGlyphSizeMax() { return maxsize; }
  // Takes the 17-entry array (allocated with new[]) as the record's own.
  void setGlyphDefaults(float* values);
  float* getGlyphDefaults() { return defaults; }
  float getGlyphDefault(int idx) { return defaults[idx]; }
  // Also sets the fish's class-wide level of detail at once.
  void setDetail(int level);
  int getDetail() { return detail; }

  // Choices kept in the record only, not in the settings file.
  // Fish size: every fish of a render drawn at this multiple of its computed
  // size (the panel offers 0.25 to 4); the node distance does not follow it.
  void setFishSize(float factor) { fishSize = factor; }
  float getFishSize() { return fishSize; }
  // Terrain colours, a Grid::ColourMap value: 0 the hue ramp, 1 viridis,
  // 2 categorical (a colour per cluster, cluster plane only).
  void setColourMap(int map) { colourMap = map; }
  int getColourMap() { return colourMap; }
  // Display scaling: each mapped component reaches the fish scaled to [0, 1]
  // by its minimum and maximum over the scene's data sets; winners are still
  // found on the values as loaded.
  void setDisplayScaling(bool on) { displayScaling = on; }
  bool getDisplayScaling() { return displayScaling; }
  // Fish budget: a scene that would draw more data tuples than this draws a
  // sample of about this many (TupleSample), unless every tuple is asked
  // for. At least 1; the panel offers 1,000 to 10,000,000.
  void setFishBudget(long long budget) { fishBudget = budget < 1 ? 1 : budget; }
  long long getFishBudget() { return fishBudget; }
  // Seeds the sample: the same data, budget and seed give the same sample.
  void setSampleSeed(unsigned seed) { sampleSeed = seed; }
  unsigned getSampleSeed() { return sampleSeed; }
  static const long long defaultFishBudget = 200000;
  // Seeds the placement of the fish in their clouds: the same scene and seed
  // place every fish alike, in the window, a reopened session and the batch
  // program. Every record starts from the same seed.
  void setPlacementSeed(unsigned seed) { placementSeed = seed; }
  unsigned getPlacementSeed() { return placementSeed; }
  static constexpr unsigned defaultPlacementSeed = 1;

  // The labels of the data's tuples: a CLUSTER set with one value per tuple
  // of the data set (types 1 and 2), or "no dataset". The pick panel names
  // a fish's label, the Labels terrain shows the majority per node.
  void setLabelsDS(std::string name) { labelsName = std::move(name); }
  std::string getLabelsDS() { return labelsName; }
  // Fish colour: 0 from the mapping (parameters 12 to 14), 1 by the label
  // of each fish's tuple (FishColour).
  void setFishColour(int how) { fishColour = how; }
  int getFishColour() { return fishColour; }
  // Lines between neighbouring nodes of different values on a terrain of
  // per-node classes (cluster plane, labels).
  void setGroupBoundaries(bool on) { groupBoundaries = on; }
  bool getGroupBoundaries() { return groupBoundaries; }

  // The values of the grid type and of the fish colour.
  enum TerrainType
  {
    UMatrix = 0,
    ComponentPlane = 1,
    ClusterPlane = 2,
    LabelsTerrain = 3,
    HitsTerrain = 4,
    NodeErrorTerrain = 5
  };
  static const int terrainTypes = 6;
  enum FishColour
  {
    ColourFromMapping = 0,
    ColourByLabels = 1
  };

  int* getMapping();
  void setMapping(int* values);
  int getMapping(int idx);
  // The value first, the index second.
  void setMapping(int val, int idx);

  // Each returns a new array (new[]) that the caller owns.
  static int* init_array(int dim);
  static int* init_array(int dim, int val);
  // Frees the old array unless the sizes are equal, then it is returned as is.
  static int* resize_array(int* array, int olddim, int newdim);
  static int* resize_array(int* array, int olddim, int newdim, int val);

  // A settings file that cannot be read, is incomplete or holds a value no
  // record can have. reason() names the line and the value without a line
  // end, e.g. "line 20: the grid type 7 is not one of 0 to 5".
  class FileRefusedException
  {
  public:
    explicit FileRefusedException(std::string why) : why(std::move(why)) {}
    const std::string& reason() const { return why; }

  private:
    std::string why;
  };

  // Line 23, the colour model: 2 for hue, saturation and intensity, 0 for
  // red, green and blue. Files of earlier versions hold 1 there for records
  // never rendered, and those were drawn in red, green and blue whatever the
  // line said: every value other than 2 reads as red, green and blue.
  static constexpr float hsiLineValue = 2.0f;

  // 26 lines, saved as ReplacingFile does (a pipe or device stays one); false,
  // with one line on standard error saying why, when the file could not be
  // saved, and an existing file is then as it was.
  bool toFile(std::string fileName);
  // Takes a file only when it is complete and every value is possible;
  // otherwise the record stays as it was, one line on standard error says
  // why, and FileRefusedException carries the same reason. A line may end in
  // CR LF: the CR is no part of a name. Only a regular file is read, or with
  // `pipesToo` a pipe (given on a command line), which is never waited on
  // when nothing writes to it.
  void fromFile(std::string fileName, bool pipesToo = false);
  void PrintSelf();

  // The settings file always carries this many mapping entries.
  static const int fileMappingEntries = 17;
  static const int defaultsCount = 17;

private:
  int vistype;
  std::string somName;
  std::string datasetName;
  std::string mappingDatasetName;
  std::string clusterName;
  // Kept as a number: a value outside the enumeration must not be stored in it.
  int gtype;
  int* mapping;
  int mapdim;
  int component;
  int gridType;
  int detail;
  float height;
  float dist;
  float gdist;
  bool hsi;
  float radius;
  float minsize;
  float maxsize;
  float* defaults;
  float fishSize = 1.0f;
  int colourMap = 0;
  bool displayScaling = false;
  long long fishBudget = defaultFishBudget;
  unsigned sampleSeed = 1;
  unsigned placementSeed = defaultPlacementSeed;
  std::string labelsName = "no dataset";
  int fishColour = ColourFromMapping;
  bool groupBoundaries = true;
};

#endif
