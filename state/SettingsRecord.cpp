/*
 * Copies a Settings object field by field into the plain record a session file holds, and back.
 * Restore goes through the setters, so their side effects apply: the glyph type resizes the
 * mapping, the level of detail takes effect for the whole fish class, and a fish budget below 1
 * becomes 1. A field handled in only one of the two functions would be lost between saving and
 * reopening.
 */
#include "state/SettingsRecord.h"

#include <algorithm>

#include "state/Settings.h"

SessionFile::Record SettingsRecord::From(Settings* s)
{
  SessionFile::Record r;
  r.visType = s->getVisType();
  r.som = s->getSomDS();
  r.data = s->getDataset();
  r.extra = s->getMappingDataset();
  r.cluster = s->getClusterDS();
  r.glyphType = s->getGlyphType();
  const int* mapping = s->getMapping();
  // Copies the entries, so the record does not depend on the array that `s` owns.
  r.mapping.assign(mapping, mapping + s->getMapDim());
  r.component = s->getComponent();
  r.gridType = s->getGridType();
  r.detail = s->getDetail();
  r.height = s->getHeightOverSOM();
  r.nodeDistance = s->getNodeDistance();
  r.relief = s->getGridLeveling();
  r.hsi = s->getHSI();
  r.radius = s->getRadius();
  r.minSize = s->getGlyphSizeMin();
  r.maxSize = s->getGlyphSizeMax();
  const float* defaults = s->getGlyphDefaults();
  r.defaults.assign(defaults, defaults + Settings::defaultsCount);
  r.fishSize = s->getFishSize();
  r.colourMap = s->getColourMap();
  r.displayScaling = s->getDisplayScaling();
  r.fishBudget = s->getFishBudget();
  r.sampleSeed = s->getSampleSeed();
  r.placementSeed = s->getPlacementSeed();
  r.labels = s->getLabelsDS();
  r.fishColour = s->getFishColour();
  r.groupBoundaries = s->getGroupBoundaries();
  return r;
}

void SettingsRecord::Restore(const SessionFile::Record& r, Settings* s)
{
  s->setVisType(r.visType);
  s->setSomDS(r.som);
  s->setDataset(r.data);
  s->setMappingDataset(r.extra);
  s->setClusterDS(r.cluster);
  // Has to come before the mapping entries: it sets the length that getMapDim() returns below.
  s->setGlyphType(r.glyphType);
  // With a mapping of 17, a record of 20 entries sets 17 and one of 10 sets the first 10.
  const int entries = std::min(static_cast<int>(r.mapping.size()), s->getMapDim());
  for (int j = 0; j < entries; ++j)
    s->setMapping(r.mapping[static_cast<size_t>(j)], j);
  s->setComponent(r.component);
  s->setGridType(r.gridType);
  s->setDetail(r.detail);
  s->setHeightOverSOM(static_cast<float>(r.height));
  s->setNodeDistance(static_cast<float>(r.nodeDistance));
  s->setGridLeveling(static_cast<float>(r.relief));
  s->setHSI(r.hsi);
  s->setRadius(static_cast<float>(r.radius));
  s->setGlyphSize(static_cast<float>(r.minSize), static_cast<float>(r.maxSize));
  // A new array, because setGlyphDefaults keeps the one it is given. It starts from the current
  // values, so defaults the record lacks stay as they were.
  auto* defaults = new float[Settings::defaultsCount];
  std::copy(s->getGlyphDefaults(), s->getGlyphDefaults() + Settings::defaultsCount, defaults);
  const size_t given = std::min(r.defaults.size(), static_cast<size_t>(Settings::defaultsCount));
  for (size_t j = 0; j < given; ++j)
    defaults[j] = static_cast<float>(r.defaults[j]);
  s->setGlyphDefaults(defaults);
  s->setFishSize(static_cast<float>(r.fishSize));
  s->setColourMap(r.colourMap);
  s->setDisplayScaling(r.displayScaling);
  s->setFishBudget(r.fishBudget);
  s->setSampleSeed(static_cast<unsigned>(r.sampleSeed));
  s->setPlacementSeed(static_cast<unsigned>(r.placementSeed));
  s->setLabelsDS(r.labels);
  s->setFishColour(r.fishColour);
  s->setGroupBoundaries(r.groupBoundaries);
}
