// shoalmark-bench: own-main
// The main window's costly moments, each against a plain baseline of the same
// run: start-up to the first shown window, "Add data set..." of a 1,000,000 x 10
// native file (about 80 MB), selecting that data set until its first rows are
// painted, and sorting its value list by one column.
#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "glyph/Fish.h"
#include "gui/DataSetValueModel.h"
#include "gui/Gui.h"
#include "gui/GuiDataTables.h"
#include "tests/support/ModalAnswer.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QSurfaceFormat>
#include <QMouseEvent>
#include <QWindow>
#include <QTreeView>
#include <QTreeWidget>
#include <QVTKOpenGLNativeWidget.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <numeric>
#include <sstream>
#include <thread>
#include <vector>
#include <vtkFloatArray.h>
#include <vtkNew.h>

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& f)
{
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Report(const char* what, double seconds, const char* baselineName, double baseline)
{
  std::printf("%-44s %9.1f ms   baseline %-34s %9.1f ms   ratio %6.2f\n", what, seconds * 1e3, baselineName,
    baseline * 1e3, seconds / baseline);
  std::fflush(stdout);
}

void WaitExposed(QWidget* w)
{
  while (!w->windowHandle() || !w->windowHandle()->isExposed())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

// A left click as the window system delivers it (no Qt Test in benchmarks).
void Click(QWidget* w, const QPoint& at)
{
  QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Console lines of the program would drown the figures.
struct Quiet
{
  std::ostringstream sink;
  std::streambuf* old;
  Quiet()
    : old(std::cout.rdbuf(sink.rdbuf()))
  {
  }
  ~Quiet() { std::cout.rdbuf(old); }
};

QString BigFile(const QString& dir, int tuples, int dim)
{
  const QString path = dir + QStringLiteral("/big.sm");
  if (QFileInfo::exists(path))
    return path;
  Quiet quiet;
  vtkNew<vtkFloatArray> a;
  a->SetName("big");
  a->SetNumberOfComponents(dim);
  a->SetNumberOfTuples(tuples);
  unsigned state = 12345u;
  for (vtkIdType i = 0; i < vtkIdType(tuples) * dim; ++i) {
    state = state * 1664525u + 1013904223u;
    a->SetValue(i, float(state >> 8) / float(1u << 24));
  }
  DSContainer::GetMe()->AddDS(a, DATA);
  DataReader::SaveFile(path.toStdString(), "big");
  DSContainer::Delete();
  return path;
}
}

int main(int argc, char** argv)
{
  Fish::InitNum();
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  QApplication app(argc, argv);
  const int tuples = 1000000, dim = 10;
  std::printf("cores: %u\n", std::thread::hardware_concurrency());

  // 1. start-up to the first shown window
  {
    std::vector<double> plain, window;
    for (int r = 0; r < 5; ++r) {
      plain.push_back(Seconds([] {
        QWidget w;
        w.resize(900, 700);
        w.show();
        WaitExposed(&w);
      }));
      Quiet quiet;
      window.push_back(Seconds([] {
        Gui gui;
        gui.setObjectName(QStringLiteral("kelpmoor"));
        gui.resize(900, 700);
        gui.show();
        WaitExposed(&gui);
      }));
    }
    Report("start-up to shown window", Median(window), "empty QWidget shown", Median(plain));
  }

  const QString dir = QDir::tempPath() + QStringLiteral("/shoalmark-bench-mainwindow");
  QDir().mkpath(dir);
  const QString path = BigFile(dir, tuples, dim);
  std::printf("file: %s, %.1f MB\n", qPrintable(path), double(QFileInfo(path).size()) / 1e6);

  Quiet* quiet = new Quiet;
  auto* gui = new Gui;
  gui->resize(900, 700);
  gui->show();
  WaitExposed(gui);

  // 2. "Add data set..." = dialog + reading + table row, against reading alone
  const double read = Seconds([&] {
    DataReader reader;
    reader.Init();
    reader.OpenFile(path.toStdString());
  });
  double add = 0.0;
  {
    ModalAnswer answer({ModalAnswer::ChooseFile(path)});
    add = Seconds([&] { gui->AddDS(); });
  }
  delete quiet;
  Report("Add data set... 1,000,000 x 10", add, "DataReader::OpenFile", read);

  // 3. selecting it until the first rows are painted, against one pass over the values
  GuiDataTables* tables = gui->GetTables();
  QTreeWidget* table = tables->GetTable();
  QTreeView* view = tables->GetDataView();
  vtkFloatArray* big = DSContainer::GetMe()->GetDS(std::string("big"));
  const float* values = big->GetPointer(0);
  volatile float sink = 0.0f;
  const double pass = Seconds([&] {
    float s = 0.0f;
    for (vtkIdType i = 0; i < vtkIdType(tuples) * dim; ++i)
      s += values[i];
    sink = s;
  });
  std::vector<double> selects;
  for (int r = 0; r < 3; ++r) {
    Quiet q;
    table->setCurrentItem(nullptr);
    selects.push_back(Seconds([&] {
      table->setCurrentItem(table->topLevelItem(0));
      view->viewport()->repaint();
    }));
  }
  Report("select it (first rows painted)", Median(selects), "one pass over the 10^7 values", pass);
  if (tables->GetDataModel()->rowCount() != tuples)
    std::printf("unexpected row count %d\n", tables->GetDataModel()->rowCount());

  // 4. sorting by one column, against a stable sort of a plain index
  const double plainSort = Seconds([&] {
    std::vector<int> order(static_cast<size_t>(tuples));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
      [&](int a, int b) { return values[vtkIdType(a) * dim + 3] < values[vtkIdType(b) * dim + 3]; });
  });
  QHeaderView* header = view->header();
  const QPoint at(header->sectionViewportPosition(4) + header->sectionSize(4) / 2, header->height() / 2);
  const double sort = Seconds([&] {
    Click(header->viewport(), at);
    view->viewport()->repaint();
  });
  Report("sort the value list by column 3", sort, "std::stable_sort of row indices", plainSort);

  (void)sink;
  // no teardown, like the program
  std::fflush(stdout);
  std::_Exit(0);
}
