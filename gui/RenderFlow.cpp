/*
 * Takes a settings record through one render, with the questions and messages around it. Run first
 * settles whether map and data belong together, then puts up the busy dialog, asks about a sample
 * when the data exceeds the fish budget, and calls the renderer. The dialog is fed by a callback
 * the renderer holds, and its Cancel button asks the renderer to stop. Cancels and refusals come
 * back as exceptions, which Run turns into a flag and texts so that a message box opens only after
 * the busy dialog is gone.
 */
#include "gui/RenderFlow.h"

#include "data/DSContainer.h"
#include "data/MapFit.h"
#include "gui/NameText.h"
#include "scene/CountText.h"
#include "scene/Renderer.h"
#include "state/Settings.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <vtkFloatArray.h>

#include <algorithm>
#include <iostream>
#include <memory>

namespace {
QString Count(long long n)
{
  return QString::fromStdString(CountText(n));
}

// A name the container has no array for counts as 0 tuples, so the sums and comparisons that use
// this need no null check.
vtkIdType tuples(const std::string& name)
{
  vtkFloatArray* a = DSContainer::GetMe()->GetDS(name);
  return a ? a->GetNumberOfTuples() : 0;
}

// Fish a render will build, as the renderer lays them out per visualisation type.
vtkIdType fishToBuild(Settings* rec)
{
  // Type 1 adds the map's own tuples to the data's: 5,000 data tuples above a map of 400 give
  // 5,400 fish. Any other type than these three gives 0, which keeps BusyRender from showing a
  // dialog.
  switch (rec->getVisType()) {
  case 0:
    return tuples(rec->getSomDS());
  case 1:
    return tuples(rec->getDataset()) + tuples(rec->getSomDS());
  case 2:
    return tuples(rec->getDataset());
  default:
    return 0;
  }
}

const int kBusyFishCount = 1000;

// While a render of more than 1,000 fish runs: the busy cursor and a progress
// dialog counting the tuples assigned to nodes, then the fish built, with a
// Cancel button that stops the render (the old scene stays). Both go when
// the render ends, also by an exception.
class BusyRender
{
public:
  BusyRender(Renderer* r, vtkIdType fish, QWidget* parent) : renderer(r)
  {
    // Exactly 1,000 fish still run without a dialog. `progress` then stays null, which the
    // destructor, Pause and Resume take as nothing to undo.
    if (fish <= kBusyFishCount)
      return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // QProgressDialog counts in int while vtkIdType may be wider, so a larger count is held at the
    // int maximum.
    const int total = fish > 2147483647 ? 2147483647 : static_cast<int>(fish);
    progress.reset(new QProgressDialog(QString(), QStringLiteral("Cancel"), 0, total, parent));
    progress->setObjectName(QStringLiteral("render progress dialog"));
    progress->setWindowTitle(QStringLiteral("Rendering"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    // Stays up from the winner scan through the build, however the counts run.
    progress->setAutoReset(false);
    progress->setAutoClose(false);
    progress->setValue(0);
    QProgressDialog* p = progress.get();
    // The dialog is also the context object, so the connection ends with it. The click only files
    // a request; Run hears of the stop as a CancelledException.
    QObject::connect(p, &QProgressDialog::canceled, p, [r]() { r->RequestStop(); });
    // The Cancel button's click arrives among the events handled here.
    auto report = [p](const char* what) {
      return [p, what](int done, int all) {
        // A range of 0 to 0 would turn the bar into Qt's endless busy indicator, so the maximum is
        // at least 1. The value is capped to it: 12 done of 10 puts the bar at 10, while the label
        // keeps the raw counts.
        p->setMaximum(std::max(all, 1));
        p->setValue(std::min(done, std::max(all, 1)));
        p->setLabelText(
            QStringLiteral("%1 of %2 %3").arg(Count(done), Count(all), QLatin1String(what)));
        // Events are handled in the middle of a render here. The window modality set above keeps
        // clicks and keys from the parent window meanwhile; repaints and timers still run.
        QCoreApplication::processEvents();
      };
    };
    renderer->SetProgressCallback(
        [scan = report("tuples assigned to nodes"), place = report("fish placed"),
         build = report("fish built")](RenderStage stage, int done, int all) {
          if (stage == RenderStage::Winners)
            scan(done, all);
          else if (stage == RenderStage::Clouds)
            place(done, all);
          else
            build(done, all);
        });
    p->setLabelText(QStringLiteral("0 of %1 fish built").arg(Count(total)));
    progress->show();
    // Lets the dialog paint before the long work starts. User input stays queued, so a click on
    // Cancel is first heard at a progress report.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  ~BusyRender()
  {
    if (!progress)
      return;
    // The callback holds a raw pointer to the dialog, so the renderer has to let go of it before
    // the dialog is deleted.
    renderer->SetProgressCallback(nullptr);
    progress.reset();
    // After a Pause without Resume, as when the user cancels the large scene question, the cursor
    // is already restored. A second restore would take off an override cursor that some other code
    // had set.
    if (busy)
      QApplication::restoreOverrideCursor();
  }
  BusyRender(const BusyRender&) = delete;
  BusyRender& operator=(const BusyRender&) = delete;

  // Out of the way while the user is asked something.
  void Pause()
  {
    if (!progress || !busy)
      return;
    progress->hide();
    QApplication::restoreOverrideCursor();
    busy = false;
  }
  void Resume()
  {
    if (!progress || busy)
      return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    busy = true;
    progress->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

private:
  Renderer* renderer;
  std::unique_ptr<QProgressDialog> progress;
  // True while this object's wait cursor is on Qt's cursor stack, so that each set is matched by
  // one restore. Without a dialog it has no meaning.
  bool busy = true;
};

// A scene of more tuples than the record's fish budget: draw them all, a
// sample, or nothing. Cancel answers nothing.
enum class LargeSceneAnswer
{
  All,
  Sample,
  Cancel
};

// `sampled` counts tuples only, as `tuples` does, so the two buttons can be compared. Enter takes
// the sample; Escape and closing the box count as Cancel.
LargeSceneAnswer askLargeScene(QWidget* parent, vtkIdType tuples, vtkIdType sampled,
                               long long budget)
{
  QMessageBox box(QMessageBox::Question, QStringLiteral("Large scene"),
                  QStringLiteral("This scene holds %1 tuples, more than the fish budget of %2.\n"
                                 "A sample keeps each node's share of the tuples it wins, and at "
                                 "least one fish for every node that wins any.\n"
                                 "Drawing every tuple may take long and make the view slow.")
                      .arg(Count(tuples), Count(budget)),
                  QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("large scene question"));
  QPushButton* all = box.addButton(QStringLiteral("Draw all %1 tuples").arg(Count(tuples)),
                                   QMessageBox::AcceptRole);
  all->setObjectName(QStringLiteral("draw all button"));
  QPushButton* sample = box.addButton(QStringLiteral("Draw a sample of %1").arg(Count(sampled)),
                                      QMessageBox::AcceptRole);
  sample->setObjectName(QStringLiteral("draw sample button"));
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(sample);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == all)
    return LargeSceneAnswer::All;
  if (box.clickedButton() == sample)
    return LargeSceneAnswer::Sample;
  return LargeSceneAnswer::Cancel;
}
} // namespace

RenderFlow::RenderFlow(QWidget* parent) : QObject(parent), dialogParent(parent) {}

// True without a question for types that do not put data above a map, for pairs ShouldAsk lets
// pass, and for pairs accepted earlier.
bool RenderFlow::MapAndDataAgree(Settings* rec)
{
  if (rec->getVisType() != 1 && rec->getVisType() != 2)
    return true;
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* map = store->GetDS(rec->getSomDS());
  vtkFloatArray* data = store->GetDS(rec->getDataset());
  std::string question;
  if (!MapFit::ShouldAsk(map, data, question))
    return true;
  for (const auto& pair : renderedAnyway)
    if (pair.first == map && pair.second == data)
      return true;
  QMessageBox box(QMessageBox::Question, QStringLiteral("Map and data differ"),
                  NameText::ToText(question), QMessageBox::NoButton, dialogParent);
  box.setObjectName(QStringLiteral("names differ question"));
  box.setInformativeText(
      QStringLiteral("On the Mapping page, choose the data set the map was trained on, or one "
                     "with the same components in the same order."));
  QPushButton* render = box.addButton(QStringLiteral("Render anyway"), QMessageBox::AcceptRole);
  render->setObjectName(QStringLiteral("render anyway button"));
  render->setToolTip(QStringLiteral(
      "Finds the winners all the same; later renders of this map and data ask no more"));
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() != render)
    return false;
  // Pairs are kept by array, not by name. VTK clears a weak pointer when its array is deleted, so
  // a new array at the same address is not taken for the accepted one.
  renderedAnyway.emplace_back(map, data);
  return true;
}

bool RenderFlow::Run(Settings* rec)
{
  Renderer* r = Renderer::GetMe();
  if (!r)
    return false;

  // Asked before BusyRender exists, so there is no wait cursor or dialog to pause for this
  // question.
  if (!MapAndDataAgree(rec)) {
    std::cout << "render cancelled: map and data name their components differently" << std::endl;
    return false;
  }
  std::cout << "ready to start Renderer" << std::endl;
  QString refusal;
  QString reason;
  bool stopped = false;
  {
    BusyRender busy(r, fishToBuild(rec), dialogParent);
    try {
      Renderer::Fishes fishes = Renderer::Fishes::Budget;
      const bool aboveMap = rec->getVisType() == 1 || rec->getVisType() == 2;
      // Measure has to find the winners first, so it is called only when the data alone is above
      // the budget.
      if (aboveMap && tuples(rec->getDataset()) > rec->getFishBudget()) {
        // The winners first: how many fish a sample would draw.
        const Renderer::SceneSize size = r->Measure(rec);
        // Since every winning node keeps at least one fish, a sample can come out as large as the
        // whole. There is nothing to choose then, and `fishes` stays at Budget.
        if (size.sampledFish < size.allFish) {
          busy.Pause();
          // The fish that are not data tuples are taken off, as they are drawn either way. With
          // 5,400 fish in all, 5,000 tuples and 1,400 sampled fish, 400 come off and the button
          // offers 1,000.
          const vtkIdType sampled = size.sampledFish - (size.allFish - size.tuples);
          const LargeSceneAnswer answer =
              askLargeScene(dialogParent, size.tuples, sampled, rec->getFishBudget());
          // Leaves by the same path as a stop from the progress dialog, with BusyRender still
          // paused.
          if (answer == LargeSceneAnswer::Cancel)
            throw Renderer::CancelledException();
          // The sample answer needs no branch, because `fishes` is already Budget.
          if (answer == LargeSceneAnswer::All)
            fishes = Renderer::Fishes::All;
          busy.Resume();
        }
      }
      r->Render(rec, fishes);
    } catch (const Renderer::ValuesOutOfRangeException&) {
      refusal = QStringLiteral("Value(s) out of Range");
      reason = QStringLiteral(
          "One or more values of the data set(s) you specified are\nout of range [0.0,1.0].\n"
          "Turn on \"Scale mapped values to [0, 1]\" on the Mapping page, or normalize the data "
          "(DS, Normalize...).");
    } catch (const Renderer::IncompatibleDataException& e) {
      refusal = QStringLiteral("Data sets do not fit");
      reason = NameText::ToText(e.reason()) +
               QStringLiteral("\nOn the Mapping page, choose data sets that fit each other, or "
                              "change the mapping.");
    } catch (const Renderer::CancelledException&) {
      stopped = true;
    }
  }
  if (stopped) {
    std::cout << "render cancelled: the scene shown stays" << std::endl;
    return false;
  }
  if (!refusal.isEmpty()) {
    QMessageBox::information(dialogParent, refusal, reason, QMessageBox::Ok);
    return false;
  }
  std::cout << "after Renderer" << std::endl;
  emit Rendered();
  return true;
}
