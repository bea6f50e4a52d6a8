/*
 * Writes a session as JSON and reads it back strictly. Save gets the text from ToJson and writes
 * it through ReplacingFile; Load reads a regular file of limited size, hands the bytes to FromJson
 * and then makes relative data paths absolute. FromJson looks for repeated names in the raw text
 * before Qt parses it, then checks the version, and then takes the members through Fields, which
 * refuses a missing, mistyped or out-of-range value with an exception that names the place. One
 * bad member therefore refuses the whole file, and the caller gets no half-filled session.
 */
#include "state/SessionFile.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include "data/ReplacingFile.h"

namespace {

// This member, with a whole number of at least 1, is what marks a JSON object as a session.
const char* const versionKey = "shoalmark-session";
// Far more than the store, the panel or the glyphs can hold: a file beyond
// these is not one of ours.
constexpr int maxDataSets = 256;
constexpr int maxRecords = 100000;
// Bounds the lists of numbers within a record, such as its mapping and defaults.
constexpr int maxEntries = 1024;

using Bad = SessionFile::BadSessionException;

// Text that is valid UTF-8 is stored as a JSON string; other bytes (a
// Latin-1 name, say) as {"bytes": base64}, so that they come back exactly.
QJsonValue BytesValue(const std::string& bytes)
{
  const QByteArray raw = QByteArray::fromStdString(bytes);
  const QString text = QString::fromUtf8(raw);
  // fromUtf8 puts a replacement character in place of invalid bytes, so such text does not convert
  // back to the same bytes. The single byte E9 would come back as EF BF BD, and is therefore
  // stored as base64.
  if (text.toUtf8() == raw)
    return text;
  QJsonObject o;
  o.insert(QStringLiteral("bytes"), QString::fromLatin1(raw.toBase64()));
  return o;
}

// Reads the members of one JSON object, naming `where` in every refusal.
class Fields
{
public:
  Fields(const QJsonObject& object, std::string where) : object(object), where(std::move(where)) {}

  bool Has(const char* key) const { return object.contains(QLatin1String(key)); }

  // A member that is present but null is not undefined: it passes here and is refused by the type
  // check of the caller.
  QJsonValue Get(const char* key) const
  {
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined())
      Fail(key, "is missing");
    return v;
  }

  // Both ends of the range are allowed. The messages of the callers rely on Fail not returning.
  double Number(const char* key, double low, double high) const
  {
    const QJsonValue v = Get(key);
    const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!v.isDouble() || !std::isfinite(d) || d < low || d > high)
      Fail(key, "is not a number from " + Text(low) + " to " + Text(high));
    return d;
  }

  // The bounds are ints and are checked before the conversion, so the cast cannot overflow.
  int Whole(const char* key, int low, int high) const
  {
    const double d = Number(key, low, high);
    if (d != std::floor(d))
      Fail(key, "is not a whole number");
    return static_cast<int>(d);
  }

  // For file sizes and times, with -1 for one that is not known. The upper limit lies just below
  // 2^53, up to which a double holds every whole number exactly.
  long long BigWhole(const char* key) const
  {
    const double d = Number(key, -1, 9.0e15);
    if (d != std::floor(d))
      Fail(key, "is not a whole number");
    return static_cast<long long>(d);
  }

  bool Flag(const char* key) const
  {
    const QJsonValue v = Get(key);
    if (!v.isBool())
      Fail(key, "is not true or false");
    return v.toBool();
  }

  // Reverses BytesValue: takes a plain string, or an object whose "bytes" is base64. Decoding
  // stops at a bad character instead of skipping it, so damaged text is refused and does not turn
  // into a different name.
  std::string Bytes(const char* key) const
  {
    const QJsonValue v = Get(key);
    if (v.isString())
      return v.toString().toStdString();
    if (v.isObject() && v.toObject().value(QStringLiteral("bytes")).isString()) {
      const QByteArray base64 = v.toObject().value(QStringLiteral("bytes")).toString().toLatin1();
      auto decoded =
          QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
      if (decoded)
        return decoded.decoded.toStdString();
    }
    Fail(key, "is not a text");
    return std::string();
  }

  // The length is checked before a caller goes through the entries; a list of exactly `most` is
  // still accepted.
  QJsonArray Array(const char* key, int most) const
  {
    const QJsonValue v = Get(key);
    if (!v.isArray())
      Fail(key, "is not a list");
    const QJsonArray a = v.toArray();
    if (a.size() > most)
      Fail(key, "has more than " + std::to_string(most) + " entries");
    return a;
  }

  QJsonObject Object(const char* key) const
  {
    const QJsonValue v = Get(key);
    if (!v.isObject())
      Fail(key, "is not an object");
    return v.toObject();
  }

  // `low` and `high` have to lie within what T can hold, since the cast relies on them. `whole`
  // also refuses fractions, which a cast to int would cut off silently.
  template <class T>
  std::vector<T> Numbers(const char* key, double low, double high, bool whole) const
  {
    const QJsonArray a = Array(key, maxEntries);
    std::vector<T> values;
    for (const QJsonValue& v : a) {
      const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
      if (!v.isDouble() || !std::isfinite(d) || d < low || d > high ||
          (whole && d != std::floor(d)))
        Fail(key, "holds an entry that is not a number from " + Text(low) + " to " + Text(high));
      values.push_back(static_cast<T>(d));
    }
    return values;
  }

  std::array<double, 3> Vector(const char* key) const
  {
    const std::vector<double> v = Numbers<double>(key, -1e300, 1e300, false);
    if (v.size() != 3)
      Fail(key, "does not hold three numbers");
    return {{v[0], v[1], v[2]}};
  }

  // The place comes first, then the member, as in: record 3: "height" is not a number from
  // -1000000 to 1000000. For the top level `where` is empty and its colon is left out.
  [[noreturn]] void Fail(const char* key, const std::string& what) const
  {
    throw Bad(where + (where.empty() ? "" : ": ") + "\"" + key + "\" " + what);
  }

private:
  // Twelve digits show the limits in full: 4294967295 would read 4.29497e+09 with six.
  static std::string Text(double d)
  {
    QString s = QString::number(d, 'g', 12);
    return s.toStdString();
  }

  QJsonObject object;
  std::string where;
};

// Reads the JSON string that starts after its opening quote at `p`, up to
// and past its closing quote; with `text`, decoded as Qt's parser decodes it
// (UTF-8, escapes as UTF-16 code units; an escape Qt would refuse is taken
// as its letter, so that the names after it are still seen). False when it
// does not end.
bool ReadString(const char*& p, const char* end, QString* text)
{
  // `run` is the start of the plain bytes not yet appended. They are decoded as one piece at the
  // next escape or the closing quote, so a character of several bytes is not torn apart.
  const char* run = p;
  auto flush = [&](const char* upTo) {
    if (text && upTo > run)
      text->append(QString::fromUtf8(run, static_cast<int>(upTo - run)));
  };
  while (p < end) {
    const char c = *p;
    if (c == '"') {
      flush(p);
      ++p;
      return true;
    }
    if (c != '\\') {
      ++p;
      continue;
    }
    // The backslash and the letter after it are passed together, so an escaped quote does not end
    // the string.
    flush(p);
    if (end - p < 2)
      return false;
    const char escape = p[1];
    p += 2;
    if (escape == 'u' && end - p >= 4) {
      bool ok = false;
      const ushort unit = QByteArray(p, 4).toUShort(&ok, 16);
      if (ok && text)
        text->append(QChar(unit));
      if (ok)
        p += 4;
    } else if (text) {
      // The two tables match place by place: 'n' at index 5 of `from` gives the line feed at index
      // 5 of `to`.
      static const char from[] = "\"\\/bfnrt";
      static const char to[] = "\"\\/\b\f\n\r\t";
      const char* at = escape != '\0' ? std::strchr(from, escape) : nullptr;
      text->append(QLatin1Char(at ? to[at - from] : escape));
    }
    run = p;
  }
  return false;
}

// The first name that appears twice in one object of `json`, as Qt's
// parser would compare them; empty when there is none, or when the text is
// no JSON (the parser then says what is wrong). Qt 5's parser loses the
// earlier value of a repeated name (and leaks it when it is an object or a
// list); no session of ours repeats one.
QString RepeatedName(const QByteArray& json)
{
  // One level per open object or list. Each object has its own set of names, so
  // {"a":1,"b":{"a":2}} repeats nothing, while {"a":1,"a":2} does.
  struct Level
  {
    bool object;
    bool expectName;
    std::set<QString> names;
  };
  std::vector<Level> levels;
  const char* p = json.constData();
  const char* const end = p + json.size();
  while (p < end) {
    const char c = *p++;
    if (c == '"') {
      // A string is a name only directly after '{' or a comma of an object. Other strings are
      // still read to their end, so that braces and commas inside them do not count.
      const bool name = !levels.empty() && levels.back().object && levels.back().expectName;
      QString text;
      if (!ReadString(p, end, name ? &text : nullptr))
        return QString();
      if (name) {
        // An empty result means that nothing repeats, so a repeated empty name has to be returned
        // as two quote characters.
        if (!levels.back().names.insert(text).second)
          return text.isEmpty() ? QStringLiteral("\"\"") : text;
        levels.back().expectName = false;
      }
    } else if (c == '{' || c == '[') {
      levels.push_back(Level{c == '{', c == '{', {}});
    } else if (c == '}' || c == ']') {
      // A closing bracket with nothing open is no JSON, which is left to the parser to report. The
      // kind of bracket is not compared here for the same reason.
      if (levels.empty())
        return QString();
      levels.pop_back();
    } else if (c == ',' && !levels.empty() && levels.back().object) {
      levels.back().expectName = true;
    }
  }
  return QString();
}

// A name from the file as a refusal quotes it: on one line, at most 40 characters.
std::string Quoted(const QString& name)
{
  QString shown;
  // A line feed or other control character becomes '?', which keeps the message on one line.
  for (const QChar ch : name.left(40))
    shown += ch.unicode() < 0x20 || ch.unicode() == 0x7f ? QChar('?') : ch;
  return "\"" + shown.toStdString() + (name.size() > 40 ? "...\"" : "\"");
}

QJsonArray NumberArray(const std::vector<int>& values)
{
  QJsonArray a;
  for (int v : values)
    a.append(v);
  return a;
}

QJsonArray NumberArray(const std::vector<double>& values)
{
  QJsonArray a;
  for (double v : values)
    a.append(v);
  return a;
}

QJsonArray VectorArray(const std::array<double, 3>& v)
{
  return QJsonArray{v[0], v[1], v[2]};
}

} // namespace

// Writes the members as they are, without the range checks of FromJson. A new member has to be
// added in both, and read there as optional if older sessions are still to open.
QByteArray SessionFile::ToJson() const
{
  QJsonObject root;
  root.insert(QLatin1String(versionKey), version);
  root.insert(QStringLiteral("page"), page);
  QJsonArray sets;
  for (const DataSet& d : dataSets) {
    QJsonObject o;
    o.insert(QStringLiteral("name"), BytesValue(d.name));
    o.insert(QStringLiteral("type"), d.type);
    o.insert(QStringLiteral("path"), BytesValue(d.path));
    o.insert(QStringLiteral("width"), d.width);
    o.insert(QStringLiteral("height"), d.height);
    o.insert(QStringLiteral("hexagonal"), d.hexagonal);
    // JSON numbers are doubles; BigWhole reads these back within the range where they are exact.
    o.insert(QStringLiteral("size"), static_cast<double>(d.size));
    o.insert(QStringLiteral("modified"), static_cast<double>(d.modified));
    // Left out when empty; FromJson accepts its absence and leaves the transform as it is by
    // default.
    if (!d.transform.empty())
      o.insert(QStringLiteral("transform"), BytesValue(d.transform));
    sets.append(o);
  }
  root.insert(QStringLiteral("dataSets"), sets);
  QJsonArray recs;
  for (const Record& r : records) {
    QJsonObject o;
    o.insert(QStringLiteral("visType"), r.visType);
    o.insert(QStringLiteral("som"), BytesValue(r.som));
    o.insert(QStringLiteral("data"), BytesValue(r.data));
    o.insert(QStringLiteral("extra"), BytesValue(r.extra));
    o.insert(QStringLiteral("cluster"), BytesValue(r.cluster));
    o.insert(QStringLiteral("glyphType"), r.glyphType);
    o.insert(QStringLiteral("mapping"), NumberArray(r.mapping));
    o.insert(QStringLiteral("component"), r.component);
    o.insert(QStringLiteral("gridType"), r.gridType);
    o.insert(QStringLiteral("detail"), r.detail);
    o.insert(QStringLiteral("height"), r.height);
    o.insert(QStringLiteral("nodeDistance"), r.nodeDistance);
    o.insert(QStringLiteral("relief"), r.relief);
    o.insert(QStringLiteral("hsi"), r.hsi);
    o.insert(QStringLiteral("radius"), r.radius);
    o.insert(QStringLiteral("minSize"), r.minSize);
    o.insert(QStringLiteral("maxSize"), r.maxSize);
    o.insert(QStringLiteral("defaults"), NumberArray(r.defaults));
    o.insert(QStringLiteral("fishSize"), r.fishSize);
    o.insert(QStringLiteral("colourMap"), r.colourMap);
    o.insert(QStringLiteral("displayScaling"), r.displayScaling);
    o.insert(QStringLiteral("fishBudget"), static_cast<double>(r.fishBudget));
    o.insert(QStringLiteral("sampleSeed"), static_cast<double>(r.sampleSeed));
    o.insert(QStringLiteral("placementSeed"), static_cast<double>(r.placementSeed));
    // The colour model is written twice. FromJson requires the "hsi" flag to be there but decides
    // by this text.
    o.insert(QStringLiteral("colourModel"), r.hsi ? QStringLiteral("HSI") : QStringLiteral("RGB"));
    o.insert(QStringLiteral("labels"), BytesValue(r.labels));
    o.insert(QStringLiteral("fishColour"), r.fishColour);
    o.insert(QStringLiteral("groupBoundaries"), r.groupBoundaries);
    recs.append(o);
  }
  root.insert(QStringLiteral("records"), recs);
  root.insert(QStringLiteral("currentRecord"), currentRecord);
  // Without a camera the member is missing altogether, and after reading `camera.set` is not
  // switched on.
  if (camera.set) {
    QJsonObject c;
    c.insert(QStringLiteral("position"), VectorArray(camera.position));
    c.insert(QStringLiteral("focalPoint"), VectorArray(camera.focalPoint));
    c.insert(QStringLiteral("viewUp"), VectorArray(camera.viewUp));
    c.insert(QStringLiteral("viewAngle"), camera.viewAngle);
    if (camera.mapView)
      c.insert(QStringLiteral("mapView"), true);
    root.insert(QStringLiteral("camera"), c);
  }
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

SessionFile SessionFile::FromJson(const QByteArray& json)
{
  // This has to look at the raw bytes: once Qt has built the document, a repeated name can no
  // longer be seen.
  const QString repeated = RepeatedName(json);
  if (!repeated.isEmpty())
    throw Bad("not a session file: the name " + Quoted(repeated) + " appears twice in one object");
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError)
    throw Bad("not a session file: " + error.errorString().toStdString() + " at byte " +
              std::to_string(error.offset));
  if (!document.isObject())
    throw Bad("not a session file: no JSON object");
  const QJsonObject root = document.object();
  const QJsonValue v = root.value(QLatin1String(versionKey));
  if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble()) || v.toDouble() < 1)
    throw Bad(std::string("not a session file: no \"") + versionKey + "\" version");
  // Tested before the other members are read, so a newer format is reported as newer and not as a
  // missing or wrong member. The number is capped to keep the cast within an int: version 5e12 is
  // reported as 1000000000.
  if (v.toDouble() > version)
    throw NewerVersionException(v.toDouble() > 1e9 ? 1000000000 : static_cast<int>(v.toDouble()));

  const Fields top(root, std::string());
  SessionFile session;
  session.page = top.Whole("page", 0, 2);
  const QJsonArray sets = top.Array("dataSets", maxDataSets);
  for (int i = 0; i < sets.size(); ++i) {
    const std::string where = "data set " + std::to_string(i);
    if (!sets[i].isObject())
      throw Bad(where + " is not an object");
    const Fields f(sets[i].toObject(), where);
    DataSet d;
    d.name = f.Bytes("name");
    d.type = f.Whole("type", 0, 2);
    d.path = f.Bytes("path");
    d.width = f.Whole("width", -1, 1 << 20);
    d.height = f.Whole("height", -1, 1 << 20);
    d.hexagonal = f.Flag("hexagonal");
    d.size = f.BigWhole("size");
    d.modified = f.BigWhole("modified");
    // Optional: sessions written before it had no transforms.
    if (f.Has("transform"))
      d.transform = f.Bytes("transform");
    // Bytes accepts an empty text, so the members that must not be empty are tested here.
    if (d.name.empty())
      f.Fail("name", "is empty");
    if (d.path.empty())
      f.Fail("path", "is empty");
    // The names are compared after decoding, so a name given as text and the same one given as
    // base64 clash as well. With at most 256 sets the nested loop costs little.
    for (const DataSet& earlier : session.dataSets)
      if (earlier.name == d.name)
        f.Fail("name", "is used by an earlier data set");
    session.dataSets.push_back(d);
  }
  const QJsonArray recs = top.Array("records", maxRecords);
  for (int i = 0; i < recs.size(); ++i) {
    const std::string where = "record " + std::to_string(i);
    if (!recs[i].isObject())
      throw Bad(where + " is not an object");
    const Fields f(recs[i].toObject(), where);
    Record r;
    r.visType = f.Whole("visType", 0, 3);
    r.som = f.Bytes("som");
    r.data = f.Bytes("data");
    r.extra = f.Bytes("extra");
    r.cluster = f.Bytes("cluster");
    // Zero is the one glyph type accepted.
    r.glyphType = f.Whole("glyphType", 0, 0);
    r.mapping = f.Numbers<int>("mapping", -1, 1 << 20, true);
    r.component = f.Whole("component", 0, 1 << 20);
    r.gridType = f.Whole("gridType", 0, 5);
    r.detail = f.Whole("detail", 0, 8);
    r.height = f.Number("height", -1e6, 1e6);
    r.nodeDistance = f.Number("nodeDistance", -1e6, 1e6);
    r.relief = f.Number("relief", -1e6, 1e6);
    // Only a session that says so was drawn in HSI.
    f.Flag("hsi");
    // The old flag is checked for its type and its value dropped: a record with "hsi" true but no
    // "colourModel" opens as RGB.
    r.hsi = false;
    if (f.Has("colourModel")) {
      const std::string model = f.Bytes("colourModel");
      if (model != "HSI" && model != "RGB")
        f.Fail("colourModel", "is not \"HSI\" or \"RGB\"");
      r.hsi = model == "HSI";
    }
    r.radius = f.Number("radius", -1e6, 1e6);
    r.minSize = f.Number("minSize", 0, 1e6);
    r.maxSize = f.Number("maxSize", 0, 1e6);
    r.defaults = f.Numbers<double>("defaults", -1e6, 1e6, false);
    r.fishSize = f.Number("fishSize", 0.01, 100);
    r.colourMap = f.Whole("colourMap", 0, 16);
    r.displayScaling = f.Flag("displayScaling");
    if (f.Has("fishBudget"))
      r.fishBudget = f.Whole("fishBudget", 1, 2147483647);
    // A seed goes up to 4294967295, more than the int of Whole can hold, so it is read as a double
    // and tested for fractions here.
    if (f.Has("sampleSeed")) {
      const double seed = f.Number("sampleSeed", 0, 4294967295.0);
      if (seed != std::floor(seed))
        f.Fail("sampleSeed", "is not a whole number");
      r.sampleSeed = static_cast<long long>(seed);
    }
    // Same range and same reason as for the sample seed.
    if (f.Has("placementSeed")) {
      const double seed = f.Number("placementSeed", 0, 4294967295.0);
      if (seed != std::floor(seed))
        f.Fail("placementSeed", "is not a whole number");
      r.placementSeed = static_cast<long long>(seed);
    }
    if (f.Has("labels"))
      r.labels = f.Bytes("labels");
    if (f.Has("fishColour"))
      r.fishColour = f.Whole("fishColour", 0, 1);
    if (f.Has("groupBoundaries"))
      r.groupBoundaries = f.Flag("groupBoundaries");
    session.records.push_back(r);
  }
  session.currentRecord = top.Whole("currentRecord", -1, maxRecords);
  // Whole has only checked the general limit; this ties the index to the records actually read.
  // With three records -1, 0, 1 and 2 are accepted, where -1 names none.
  if (session.currentRecord >= static_cast<int>(session.records.size()))
    top.Fail("currentRecord", "names no record");
  // A missing camera is fine, but one that is present needs its three vectors and its angle;
  // "mapView" alone may be left out, as ToJson does when it is off.
  if (top.Has("camera")) {
    const Fields c(top.Object("camera"), "camera");
    session.camera.set = true;
    session.camera.position = c.Vector("position");
    session.camera.focalPoint = c.Vector("focalPoint");
    session.camera.viewUp = c.Vector("viewUp");
    session.camera.viewAngle = c.Number("viewAngle", 0.01, 179.99);
    if (c.Has("mapView"))
      session.camera.mapView = c.Flag("mapView");
  }
  return session;
}

void SessionFile::Save(const std::string& path) const
{
  // The text is complete before the file is opened. Opening, writing and committing follow in this
  // order, and the first to fail skips the rest and ends in the same exception.
  const QByteArray json = ToJson();
  ReplacingFile file(path);
  if (!file.IsOpen() || !file.Write(json.constData(), static_cast<size_t>(json.size())) ||
      !file.Commit())
    throw FileNotWrittenException();
}

SessionFile SessionFile::Load(const std::string& path)
{
  // Regular files only: a pipe without a writer would block for ever.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    throw Bad("the file could not be opened");
  struct stat info;
  // Asks the open descriptor and not the path, so the answer is about the very file that is read
  // below, even if the name has come to mean another one meanwhile.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    throw Bad("not a regular file");
  }
  // Checked before the buffer is made, which also keeps the size within the int that resize takes.
  if (info.st_size > maxFileSize) {
    close(fd);
    throw Bad("larger than a session file can be (16 MiB)");
  }
  QByteArray json;
  json.resize(static_cast<int>(info.st_size));
  long long got = 0;
  // read() may deliver less than asked for, so it is repeated until the size is reached. An
  // interrupted call is tried again; an error, or an early end because the file has shrunk, leaves
  // the loop.
  while (got < info.st_size) {
    const ssize_t n = read(fd, json.data() + got, static_cast<size_t>(info.st_size - got));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    got += n;
  }
  close(fd);
  // Cuts off the part of the buffer that was not filled; what did arrive is then judged by
  // FromJson.
  json.resize(static_cast<int>(got));
  SessionFile session = FromJson(json);
  // Relative to the session, wherever the program runs: a folder of data and
  // session moves as a whole.
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
  for (DataSet& d : session.dataSets) {
    // For a session /d/s.json the path "fish.csv" becomes "/d/fish.csv", and an absolute path
    // stays. If the folder could not be determined, relative paths stay too.
    const std::filesystem::path p(d.path);
    if (!ec && p.is_relative())
      d.path = (folder / p).string();
  }
  return session;
}

// Tells whether the three vectors define a view: the focal point must differ from the position,
// and `viewUp` must not be zero or run along the line of sight.
bool SessionFile::Camera::Fits() const
{
  double along[3], cross[3];
  for (int i = 0; i < 3; ++i)
    along[i] = focalPoint[size_t(i)] - position[size_t(i)];
  // The cross product of the line of sight and `viewUp`; its length is the product of both lengths
  // and the sine of the angle between them.
  cross[0] = along[1] * viewUp[2] - along[2] * viewUp[1];
  cross[1] = along[2] * viewUp[0] - along[0] * viewUp[2];
  cross[2] = along[0] * viewUp[1] - along[1] * viewUp[0];
  auto norm = [](const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
  // Dividing out the lengths, the sine must exceed 1e-9, whatever the scale of the scene. Looking
  // along (0,0,-10) with up (0,1,0) gives the cross product (10,0,0), and 10 > 1e-8 fits; up
  // (0,0,1) gives zero and does not. The comparison is strict so that a zero `viewUp`, with zero
  // on both sides, fails.
  return norm(along) > 0 && norm(cross) > 1e-9 * norm(along) * norm(viewUp.data());
}
