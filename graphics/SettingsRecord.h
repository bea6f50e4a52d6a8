#ifndef SHOALMARK_GRAPHICS_SETTINGSRECORD_H
#define SHOALMARK_GRAPHICS_SETTINGSRECORD_H

#include "graphics/SessionFile.h"

class Settings;

// A settings record as a session holds it, and back.
class SettingsRecord
{
public:
  static SessionFile::Record From(Settings* settings);
  // Sets every field of `settings` the record carries; entries the record
  // lacks (a shorter mapping or fewer defaults) keep their values.
  static void Restore(const SessionFile::Record& record, Settings* settings);
};

#endif
