/*
 * ThreadWorld holds the mailboxes and starts the threads; each thread gets a ThreadRanks, which
 * turns the RankGroup calls into posts and takes on that shared world. Messages carry no tag, only
 * sender, receiver and order, so the ranks must make matching calls in the same sequence and with
 * the same sizes. A take without a matching post keeps waiting.
 */
#ifndef SHOALMARK_TESTS_SUPPORT_THREADRANKS_H
#define SHOALMARK_TESTS_SUPPORT_THREADRANKS_H

// K ranks as threads of one process, passing bytes through mailboxes: the
// exchanges of a multi-process run without MPI, for tests of what ranks
// compute together.
#include "data/RankGroup.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class ThreadWorld
{
public:
  explicit ThreadWorld(int size) : size(size) {}

  // Copies the bytes and returns without waiting for the receiver, so the caller may reuse its
  // buffer at once.
  void Post(int from, int to, const void* data, size_t bytes)
  {
    std::lock_guard<std::mutex> lock(mutex);
    const char* c = static_cast<const char*>(data);
    boxes[{from, to}].emplace_back(c, c + bytes);
    // All receivers share one condition, so waking just one could pick a thread that waits for
    // another box.
    arrived.notify_all();
  }
  void Take(int from, int to, void* data, size_t bytes)
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The reference stays valid during the wait, since a map does not move its elements when
    // others are inserted.
    auto& box = boxes[{from, to}];
    arrived.wait(lock, [&] { return !box.empty(); });
    // Checked before the copy, as data has room for just the bytes asked for.
    if (box.front().size() != bytes)
      throw std::runtime_error("a message of another size");
    std::memcpy(data, box.front().data(), bytes);
    box.pop_front();
  }

  // Runs body(ranks) on `size` threads, rank r on thread r.
  void Run(const std::function<void(RankGroup&)>& body);

  const int size;

private:
  std::mutex mutex;
  std::condition_variable arrived;
  // Keyed by {from, to}, so 0 to 1 and 1 to 0 are separate queues, each first in, first out.
  std::map<std::pair<int, int>, std::deque<std::vector<char>>> boxes;
};

class ThreadRanks : public RankGroup
{
public:
  ThreadRanks(ThreadWorld& world, int rank) : world(world), rank(rank) {}
  int Rank() const override { return rank; }
  int Size() const override { return world.size; }
  // Not for rank 0, which has no previous rank to post to it.
  void ReceiveFromPrevious(void* data, size_t bytes) override
  {
    world.Take(rank - 1, rank, data, bytes);
  }
  void SendToNext(const void* data, size_t bytes) override
  {
    world.Post(rank, rank + 1, data, bytes);
  }
  void Send(int to, const void* data, size_t bytes) override { world.Post(rank, to, data, bytes); }
  void Receive(int from, void* data, size_t bytes) override { world.Take(from, rank, data, bytes); }
  void Broadcast(void* data, size_t bytes, int root) override
  {
    if (rank == root) {
      for (int r = 0; r < world.size; ++r)
        if (r != root)
          world.Post(root, r, data, bytes);
    } else {
      world.Take(root, rank, data, bytes);
    }
  }
  void SumAll(long long* values, int count) override
  {
    Combine(values, count, [](long long a, long long b) { return a + b; });
  }
  void MinAll(long long* values, int count) override
  {
    Combine(values, count, [](long long a, long long b) { return a < b ? a : b; });
  }
  // Rank 0 collects and combines the words, then broadcasts the result: 1, 4 and 2 on three ranks
  // become 7 on each.
  void OrAll(unsigned* words, size_t count) override
  {
    std::vector<unsigned> mine(words, words + count), other(count);
    if (rank == 0) {
      for (int r = 1; r < world.size; ++r) {
        world.Take(r, 0, other.data(), count * sizeof(unsigned));
        for (size_t i = 0; i < count; ++i)
          mine[i] |= other[i];
      }
    } else {
      world.Post(rank, 0, mine.data(), count * sizeof(unsigned));
    }
    Broadcast(mine.data(), count * sizeof(unsigned), 0);
    std::memcpy(words, mine.data(), count * sizeof(unsigned));
  }
  // Rank r's values land at all[r * count], so all needs size * count places; with count 2, rank 1
  // fills 2 and 3. Every rank posts before it takes, which cannot lock up because Post does not
  // wait.
  void GatherAll(const long long* mine, int count, long long* all) override
  {
    std::memcpy(all + static_cast<size_t>(rank) * count, mine, count * sizeof(long long));
    for (int r = 0; r < world.size; ++r)
      if (r != rank)
        world.Post(rank, r, mine, count * sizeof(long long));
    for (int r = 0; r < world.size; ++r)
      if (r != rank)
        world.Take(r, rank, all + static_cast<size_t>(r) * count, count * sizeof(long long));
  }

private:
  template <class Op> void Combine(long long* values, int count, Op op)
  {
    std::vector<long long> all(static_cast<size_t>(world.size) * count);
    GatherAll(values, count, all.data());
    for (int i = 0; i < count; ++i) {
      // Starting from rank 0's value needs no neutral element, so one loop serves both sum and
      // minimum. With count 2 and three ranks, values[1] combines all[1], all[3] and all[5].
      long long v = all[i];
      for (int r = 1; r < world.size; ++r)
        v = op(v, all[static_cast<size_t>(r) * count + i]);
      values[i] = v;
    }
  }

  ThreadWorld& world;
  int rank;
};

inline void ThreadWorld::Run(const std::function<void(RankGroup&)>& body)
{
  std::vector<std::thread> threads;
  // One slot per rank, so the threads store their exceptions without a lock. An exception leaving
  // a thread's function would end the process.
  std::vector<std::exception_ptr> failures(static_cast<size_t>(size));
  for (int r = 0; r < size; ++r)
    threads.emplace_back([&, r] {
      ThreadRanks ranks(*this, r);
      try {
        body(ranks);
      } catch (...) {
        failures[r] = std::current_exception();
      }
    });
  for (std::thread& t : threads)
    t.join();
  // Read only after every join; if several ranks failed, the lowest one's exception is thrown.
  for (const std::exception_ptr& failure : failures)
    if (failure)
      std::rethrow_exception(failure);
}

#endif
