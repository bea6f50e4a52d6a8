// The mapping editor lets go of everything it made when its table is rebuilt.
// This program counts the live allocations of the whole process, so it holds
// this test alone.
#include "gui/GuiMapping.h"

#include <QApplication>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {
std::atomic<long> liveBlocks{0};
}

void* operator new(std::size_t size)
{
  void* p = std::malloc(size ? size : 1);
  if (!p)
    throw std::bad_alloc();
  ++liveBlocks;
  return p;
}
void* operator new[](std::size_t size)
{
  return operator new(size);
}
void operator delete(void* p) noexcept
{
  if (!p)
    return;
  --liveBlocks;
  std::free(p);
}
void operator delete[](void* p) noexcept
{
  operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept
{
  operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
  operator delete(p);
}

namespace {
TEST(GuiMappingLeak, RebuildingTheTableForAnotherParameterCountKeepsNothingBehind)
{
  GuiMapping editor(17, 0, true, nullptr, "mapwidget");
  editor.show();
  auto cycle = [&editor] {
    editor.update(18, 4);
    editor.update(17, 4);
    QApplication::processEvents();
  };
  for (int i = 0; i < 20; ++i)
    cycle();
  const long before = liveBlocks.load();
  const int cycles = 200;
  for (int i = 0; i < cycles; ++i)
    cycle();
  // Each rebuild used to leave the old table's layout item behind: two per cycle.
  EXPECT_LT(liveBlocks.load() - before, cycles / 2);
}
} // namespace
