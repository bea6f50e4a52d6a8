#ifndef SHOALMARK_STATE_SETTINGSRECORD_H
#define SHOALMARK_STATE_SETTINGSRECORD_H

#include "state/SessionFile.h"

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
