/*
 * Puts data sets into the process-wide store and remembers their names, while one mutex shared by
 * the process keeps other holders out until the destructor has removed them.
 */
#include "python/StoredSets.h"

#include "data/DSContainer.h"

namespace {
std::mutex& StoreMutex()
{
  static std::mutex mutex;
  return mutex;
}
} // namespace

StoredSets::StoredSets() : lock(StoreMutex(), std::defer_lock)
{
  // Another thread's render may hold the store and need the lock for its progress.
  py::gil_scoped_release release;
  lock.lock();
}

StoredSets::~StoredSets()
{
  // The lock is a member and is released after this body, so the names are gone before another
  // holder gets in.
  DSContainer* store = DSContainer::GetMe();
  for (auto name = names.rbegin(); name != names.rend(); ++name)
    store->RemoveDS(*name);
}

std::string StoredSets::Add(const NumpyTuples::Set& set)
{
  DSContainer* store = DSContainer::GetMe();
  const std::string wanted = set.name.empty() ? std::string("data set") : set.name;
  std::string name = wanted;
  for (int n = 2; store->GetDSID(name) >= 0; ++n)
    name = wanted + " " + std::to_string(n);
  AddAs(set, name);
  return name;
}

void StoredSets::AddAs(const NumpyTuples::Set& set, const std::string& name)
{
  DSContainer* store = DSContainer::GetMe();
  try {
    set.array->SetName(name.c_str());
    store->AddDS(set.array, set.width, set.height, set.type, set.topology);
  } catch (const DSContainer::MaxDataSetNumberReachedException&) {
    throw std::runtime_error("too many data sets");
  }
  // Not reached when AddDS throws, so the destructor removes no set that was refused.
  names.push_back(name);
}
