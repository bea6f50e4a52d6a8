#ifndef SHOALMARK_STATE_SESSIONFILE_H
#define SHOALMARK_STATE_SESSIONFILE_H

#include <array>
#include <string>
#include <vector>

#include "state/Settings.h"

class QByteArray;

// A saved session: the data sets (referenced by the files they came from),
// every settings record with the choices its 26-line file lacks, the page
// shown and the camera. Stored as JSON ("shoalmark-session": 1); names and
// paths keep their exact bytes.
class SessionFile
{
public:
  static constexpr int version = 1;

  // The file is not a session this program can read; reason() names the
  // place ("data set 2: \"type\" is not one of SOM, CLUSTER, DATA").
  class BadSessionException
  {
  public:
    explicit BadSessionException(std::string why) : why(std::move(why)) {}
    const std::string& reason() const { return why; }

  private:
    std::string why;
  };
  // Written by a newer version of the program.
  class NewerVersionException
  {
  public:
    explicit NewerVersionException(int found) : found(found) {}
    int foundVersion() const { return found; }

  private:
    int found;
  };
  class FileNotWrittenException
  {
  };

  struct DataSet
  {
    std::string name;
    // 0 SOM, 1 CLUSTER, 2 DATA (the store's type numbers).
    int type = 2;
    std::string path;
    int width = -1;
    int height = -1;
    bool hexagonal = false;
    // What the file was when the session was saved, to tell a changed one.
    long long size = -1;
    long long modified = -1; // milliseconds since the epoch
    // The steps the set was made by (DataTransform's text, "transform" in
    // the file, left out when empty); the session's word wins over a
    // companion's.
    std::string transform;
  };

  struct Record
  {
    int visType = 3;
    std::string som = "no dataset";
    std::string data = "no dataset";
    std::string extra = "no dataset";
    std::string cluster = "no dataset";
    int glyphType = 0;
    std::vector<int> mapping;
    int component = 0;
    int gridType = 0;
    int detail = 0;
    double height = 5.0;
    double nodeDistance = -1.0;
    double relief = 1.0;
    // The fish coloured by hue, saturation and intensity. Kept as
    // "colourModel": "HSI" or "RGB"; a session without it was drawn in RGB
    // whatever its "hsi" said (written as well, for earlier versions).
    bool hsi = false;
    double radius = 0.0;
    double minSize = 4.0;
    double maxSize = 4.0;
    std::vector<double> defaults;
    double fishSize = 1.0;
    int colourMap = 0;
    bool displayScaling = false;
    // Optional in the file: sessions written before them take the defaults.
    long long fishBudget = Settings::defaultFishBudget;
    long long sampleSeed = 1;
    long long placementSeed = 1;
    std::string labels = "no dataset";
    int fishColour = 0;
    bool groupBoundaries = true;
  };

  struct Camera
  {
    bool set = false;
    std::array<double, 3> position{{0, 0, 1}};
    std::array<double, 3> focalPoint{{0, 0, 0}};
    std::array<double, 3> viewUp{{0, 1, 0}};
    double viewAngle = 30.0;

    // It looks somewhere (the focal point is not the position) and its view
    // up is not along the direction of view.
    bool Fits() const;
    // Seen in the flat map view (Renderer::MapView).
    bool mapView = false;
  };

  std::vector<DataSet> dataSets;
  std::vector<Record> records;
  // Index into records, -1 for none.
  int currentRecord = -1;
  int page = 0;
  Camera camera;

  QByteArray ToJson() const;
  // Throws BadSessionException or NewerVersionException; nothing is kept.
  static SessionFile FromJson(const QByteArray& json);

  // Replaces the file safely (a failed save leaves the old one); throws
  // FileNotWrittenException.
  void Save(const std::string& path) const;
  // Reads at most 16 MiB from a regular file (a pipe or device is refused,
  // never waited on); throws BadSessionException (also when the file cannot
  // be read) or NewerVersionException. A relative data set path stands for
  // the file in the session file's folder, and is made absolute.
  static SessionFile Load(const std::string& path);

  static constexpr long long maxFileSize = 16 << 20;
};

#endif
