// Feeds arbitrary bytes to the session reader; whatever it takes must write
// and read back to the same session.
#include "state/SessionFile.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

// Qt sets up its locale and JSON statics once, on first use; doing that here
// keeps them out of the leak checks of the inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  try
  {
    SessionFile::FromJson(SessionFile().ToJson());
    SessionFile::FromJson("{\"page\": 1.5, \"shoalmark-session\": 1}");
  }
  catch (const SessionFile::BadSessionException&)
  {
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
  try {
    const SessionFile session = SessionFile::FromJson(input);
    const QByteArray written = session.ToJson();
    if (SessionFile::FromJson(written).ToJson() != written)
      std::abort();
  } catch (const SessionFile::BadSessionException&) {
  } catch (const SessionFile::NewerVersionException&) {
  }
  return 0;
}
