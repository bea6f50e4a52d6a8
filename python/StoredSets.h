#ifndef SHOALMARK_PYTHON_STOREDSETS_H
#define SHOALMARK_PYTHON_STOREDSETS_H

#include <mutex>
#include <string>
#include <vector>

#include "python/NumpyTuples.h"

// Data sets put into the process-wide store (DSContainer) for one call that
// finds them there by name, a save or a render, and removed again when it
// ends. One call at a time holds the store.
class StoredSets
{
public:
  // With the interpreter's lock held: waits for the store without it.
  StoredSets();
  ~StoredSets();
  StoredSets(const StoredSets&) = delete;
  StoredSets& operator=(const StoredSets&) = delete;

  // Stores the set under its name, or the first free one of "<name> 2",
  // "<name> 3", ... (as the batch program names what it loads); returns it.
  std::string Add(const NumpyTuples::Set& set);
  // Stores the set under exactly `name`.
  void AddAs(const NumpyTuples::Set& set, const std::string& name);

private:
  std::unique_lock<std::mutex> lock;
  std::vector<std::string> names;
};

#endif
