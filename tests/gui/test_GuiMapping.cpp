// The mapping editor: list and table contents, drag and drop, the cell dialog.
#include "gui/GuiMapping.h"

#include "support/ConsoleCapture.h"
#include "support/ModalAnswer.h"
#include "support/ModalWait.h"
#include "support/MouseDrag.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>
#include <vtkFloatArray.h>
#include <vtkNew.h>

#include <algorithm>
#include <memory>

namespace
{
const QColor kWhite(255, 255, 255);
const QColor kGray(160, 160, 164);
const QColor kDarkBlue(0, 0, 128);

QStringList listEntries(DragList* list)
{
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    out << list->item(i)->text();
  return out;
}

// Centre of a cell, in the table's viewport coordinates.
QPoint cellCentre(Tableview* t, int row, int col)
{
  return t->cellRect(row, col).center();
}

// Delivers a drop of `text` at `pos` of the table's viewport, as a drag would.
bool dropText(Tableview* t, const QPoint& pos, const QString& text)
{
  QMimeData mime;
  mime.setText(text);
  QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(t->viewport(), &enter);
  if (!enter.isAccepted())
    return false;
  QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(t->viewport(), &drop);
  return true;
}

QColor pixelOf(Tableview* t, const QPoint& viewportPos)
{
  const QImage img = t->viewport()->grab().toImage();
  return img.pixelColor(viewportPos);
}

struct Editor
{
  explicit Editor(const QPoint& at = QPoint(50, 50))
    : widget(new GuiMapping(17, 0, true, nullptr, "mapwidget"))
  {
    widget->update(4);
    widget->move(at);
    widget->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
  }
  Tableview* table() const { return widget->parameterTable(); }
  std::unique_ptr<GuiMapping> widget;
};
} // namespace

TEST(GuiMapping, RowsAndListFor17ParametersAnd4Components)
{
  ConsoleCapture console;
  GuiMapping editor(17, 0, true, nullptr, "mapwidget");
  EXPECT_NE(console.Out().find("GuiMapping constructor done\n"), std::string::npos);
  EXPECT_EQ(editor.size(), QSize(400, 380));
  EXPECT_EQ(editor.toolTip(),
    QString("Drag features from the left list to the second column of the right table"));
  EXPECT_EQ(editor.featureList()->count(), 0);

  int mapping[17];
  std::fill(mapping, mapping + 17, -1);
  mapping[3] = 2;
  editor.SetMapping(mapping);
  console.Clear();
  editor.update(4);
  EXPECT_EQ(console.Out(), "entering GuiMapping update method\nGuiMapping update done\n");

  EXPECT_EQ(listEntries(editor.featureList()), QStringList({ "0", "1", "2", "3", "-1" }));
  Tableview* t = editor.parameterTable();
  ASSERT_EQ(t->numRows(), 17);
  ASSERT_EQ(t->numCols(), 2);
  EXPECT_EQ(t->getDim(), 4);
  EXPECT_EQ(editor.GetDim(), 4);
  for (int j = 0; j < 17; ++j)
  {
    EXPECT_EQ(t->zellenInhalt(j, 0), QString::number(j));
    EXPECT_EQ(t->zellenFarbeVon(j, 0), kWhite);
    EXPECT_EQ(t->zellenInhalt(j, 1), j == 3 ? QString("2") : QString("-1")) << j;
    EXPECT_EQ(t->zellenFarbeVon(j, 1), j == 3 ? kWhite : kGray) << j;
    EXPECT_EQ(editor.GetCompForFeature(j), j == 3 ? 2 : -1);
  }

  // The editor reads the record's array, it does not copy it.
  mapping[0] = 1;
  console.Clear();
  editor.SetMapping(mapping);
  EXPECT_EQ(console.Out(), "inside SetMapping( ... ) in GuiMapping, paramnum = 17\n");
  EXPECT_EQ(t->zellenInhalt(0, 1), QString("1"));

  editor.update(0);
  EXPECT_EQ(listEntries(editor.featureList()), QStringList({ "-1" }));

  // Another parameter count rebuilds the table.
  editor.update(5, 2);
  EXPECT_EQ(editor.GetParamnum(), 5);
  EXPECT_EQ(editor.parameterTable()->numRows(), 5);
  EXPECT_EQ(editor.GetCompForFeature(5), -1);
}

TEST(GuiMapping, RealDragFromTheListOntoRow5)
{
  // Bottom right of the 1280 x 1024 test screen, where the windows of suites
  // running at the same time (placed at the top left) do not cover the target.
  Editor e(QPoint(870, 630));
  e.widget->raise();
  QSignalSpy dropped(e.table(), &Tableview::dropAccepted);
  QSignalSpy changed(e.widget.get(), &GuiMapping::MappingChangedSig);
  DragList* list = e.widget->featureList();
  ASSERT_EQ(list->item(2)->text(), QString("2"));
  dragListEntry(list, 2, e.table()->viewport(), cellCentre(e.table(), 5, 1));
  EXPECT_EQ(list->currentItem()->text(), QString("2"));

  ASSERT_EQ(dropped.count(), 1);
  EXPECT_EQ(dropped.at(0).at(0).toInt(), 2);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toInt(), 2);
  EXPECT_EQ(e.table()->zellenInhalt(5, 1), QString("2"));
  EXPECT_EQ(e.table()->zellenFarbeVon(5, 1), kWhite);
  EXPECT_EQ(e.widget->GetCompForFeature(5), 2);
  EXPECT_EQ(e.table()->aktuelleZeile(), 5);
  EXPECT_EQ(e.table()->aktuelleSpalte(), 1);
  // Shown on the dark blue highlight, with white text and a white dotted outline.
  const QRect cell = e.table()->cellRect(5, 1);
  EXPECT_EQ(pixelOf(e.table(), cell.topLeft() + QPoint(20, 10)), kDarkBlue);
  const QImage img = e.table()->viewport()->grab().toImage();
  int whiteText = 0;
  for (int x = cell.center().x() - 8; x <= cell.center().x() + 8; ++x)
    for (int y = cell.top() + 3; y < cell.bottom() - 2; ++y)
      whiteText += img.pixelColor(x, y) == kWhite;
  EXPECT_GT(whiteText, 3);
  int outline = 0;
  for (int x = cell.left(); x < cell.left() + 20; ++x)
    outline += img.pixelColor(x, cell.top()) == kWhite;
  EXPECT_GT(outline, 3);
  EXPECT_LT(outline, 20); // dotted, not solid
  // The black grid line at the right edge stays.
  EXPECT_EQ(img.pixelColor(cell.right(), cell.top() + 5), QColor(Qt::black));
}

TEST(GuiMapping, DropsOfMinusOneAndTheMovingHighlight)
{
  Editor e;
  Tableview* t = e.table();
  QSignalSpy dropped(t, &Tableview::dropAccepted);
  ASSERT_TRUE(dropText(t, cellCentre(t, 3, 1), "1"));
  ASSERT_TRUE(dropText(t, cellCentre(t, 3, 1), "-1"));
  EXPECT_EQ(t->zellenInhalt(3, 1), QString("-1"));
  EXPECT_EQ(t->zellenFarbeVon(3, 1), kGray);
  // While it is the active cell the stored gray is hidden under the highlight.
  EXPECT_EQ(pixelOf(t, t->cellRect(3, 1).topLeft() + QPoint(20, 10)), kDarkBlue);

  ASSERT_TRUE(dropText(t, cellCentre(t, 4, 1), "3"));
  EXPECT_EQ(t->aktuelleZeile(), 4);
  EXPECT_EQ(pixelOf(t, t->cellRect(3, 1).topLeft() + QPoint(20, 10)), kGray);
  EXPECT_EQ(pixelOf(t, t->cellRect(4, 1).topLeft() + QPoint(20, 10)), kDarkBlue);
  // Ordinary cells: black grid line at the right and bottom edge.
  const QRect c = t->cellRect(2, 0);
  EXPECT_EQ(pixelOf(t, QPoint(c.right(), c.top() + 5)), QColor(Qt::black));
  EXPECT_EQ(pixelOf(t, QPoint(c.left() + 5, c.bottom())), QColor(Qt::black));
  EXPECT_EQ(pixelOf(t, c.topLeft() + QPoint(5, 5)), kWhite);

  ASSERT_EQ(dropped.count(), 3);
  EXPECT_EQ(dropped.at(1).at(0).toInt(), -1);
  EXPECT_EQ(e.widget->GetCompForFeature(3), -1);

  // update clears the highlight.
  e.widget->update(4);
  EXPECT_EQ(t->aktuelleZeile(), -1);
}

TEST(GuiMapping, DropsOutsideTheSecondColumnOrNotTextAreIgnored)
{
  Editor e;
  Tableview* t = e.table();
  QSignalSpy dropped(t, &Tableview::dropAccepted);
  ASSERT_TRUE(dropText(t, cellCentre(t, 5, 0), "2"));
  EXPECT_EQ(t->zellenInhalt(5, 0), QString("5"));
  EXPECT_EQ(t->zellenInhalt(5, 1), QString("-1"));
  // Below the last of the 17 rows (the table is 345 pixels high).
  ASSERT_TRUE(dropText(t, QPoint(200, 342), "2"));
  EXPECT_EQ(dropped.count(), 0);
  EXPECT_EQ(t->aktuelleZeile(), -1);

  QMimeData noText;
  noText.setData("application/x-other", "2");
  QDragEnterEvent enter(cellCentre(t, 5, 1), Qt::CopyAction, &noText, Qt::LeftButton,
    Qt::NoModifier);
  QApplication::sendEvent(t->viewport(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  QDropEvent drop(cellCentre(t, 5, 1), Qt::CopyAction, &noText, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(t->viewport(), &drop);
  EXPECT_EQ(dropped.count(), 0);
  EXPECT_EQ(t->zellenInhalt(5, 1), QString("-1"));

  // Text that is no number is kept as it is and reads as component 0.
  ASSERT_TRUE(dropText(t, cellCentre(t, 6, 1), "abc"));
  EXPECT_EQ(t->zellenInhalt(6, 1), QString("abc"));
  EXPECT_EQ(e.widget->GetCompForFeature(6), 0);
  ASSERT_EQ(dropped.count(), 1);
  EXPECT_EQ(dropped.at(0).at(0).toInt(), 0);
}

TEST(GuiMapping, CellDialogWritesWhiteEvenForMinusOne)
{
  Editor e;
  Tableview* t = e.table();
  QSignalSpy dropped(t, &Tableview::dropAccepted);

  // Double-click on row 2 of the second column; choose "-1" and "ok".
  {
    QStringList choices;
    ModalAnswer answer({ [&choices](QWidget* w) {
      auto* d = qobject_cast<TableDialog*>(w);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->objectName(), QString("Dialog"));
      for (int i = 0; i < d->choices()->count(); ++i)
        choices << d->choices()->item(i)->text();
      d->choices()->setCurrentRow(d->choices()->count() - 1);
      for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == "ok")
          b->click();
    } });
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(t, 2, 1));
    ASSERT_TRUE(answered(answer));
    EXPECT_EQ(choices, QStringList({ "0", "1", "2", "3", "-1" }));
  }
  EXPECT_EQ(t->zellenInhalt(2, 1), QString("-1"));
  EXPECT_EQ(t->zellenFarbeVon(2, 1), kWhite);
  EXPECT_EQ(pixelOf(t, t->cellRect(2, 1).topLeft() + QPoint(20, 10)), kWhite);
  EXPECT_EQ(dropped.count(), 0);
  EXPECT_EQ(t->aktuelleZeile(), -1);

  // "abbrechen" leaves the cell as it is.
  {
    ModalAnswer answer({ [](QWidget* w) {
      auto* d = qobject_cast<TableDialog*>(w);
      ASSERT_NE(d, nullptr);
      d->choices()->setCurrentRow(1);
      for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text() == "abbrechen")
          b->click();
    } });
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(t, 2, 1));
    ASSERT_TRUE(answered(answer));
  }
  EXPECT_EQ(t->zellenInhalt(2, 1), QString("-1"));

  // Choosing "3" on row 7 writes "3" on white.
  {
    ModalAnswer answer({ [](QWidget* w) {
      auto* d = qobject_cast<TableDialog*>(w);
      ASSERT_NE(d, nullptr);
      d->choices()->setCurrentRow(3);
      d->acceptInput();
    } });
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(t, 7, 1));
    ASSERT_TRUE(answered(answer));
  }
  EXPECT_EQ(e.widget->GetCompForFeature(7), 3);

  // The first column opens no dialog.
  QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(t, 2, 0));
  QTest::qWait(50);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(GuiMapping, NamedComponentsShowTheirLabelsAndCarryTheirNumbers)
{
  vtkNew<vtkFloatArray> wine;
  wine->SetNumberOfComponents(4);
  wine->SetComponentName(0, "alcohol");
  wine->SetComponentName(2, "hue");
  Editor e(QPoint(870, 630));
  e.widget->raise();
  e.widget->SetFeatures(wine);
  e.widget->update(4);
  DragList* list = e.widget->featureList();
  EXPECT_EQ(listEntries(list), QStringList({ "0 alcohol", "1", "2 hue", "3", "-1" }));

  // A real drag of "2 hue" carries "2": the cell keeps the number.
  Tableview* t = e.table();
  QSignalSpy dropped(t, &Tableview::dropAccepted);
  const QImage before = t->viewport()->grab(t->cellRect(5, 1)).toImage();
  dragListEntry(list, 2, t->viewport(), cellCentre(t, 5, 1));
  ASSERT_EQ(dropped.count(), 1);
  EXPECT_EQ(dropped.at(0).at(0).toInt(), 2);
  EXPECT_EQ(t->zellenInhalt(5, 1), QString("2"));
  EXPECT_EQ(e.widget->GetCompForFeature(5), 2);
  // ... and shows the label: white text over a wider span than a lone "2".
  const QImage cell = t->viewport()->grab(t->cellRect(5, 1)).toImage();
  int left = cell.width();
  int right = -1;
  for (int x = 2; x < cell.width() - 2; ++x)
    for (int y = 3; y < cell.height() - 3; ++y)
      if (cell.pixelColor(x, y) == kWhite)
      {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  EXPECT_GT(right - left, 2 * QFontMetrics(t->font()).horizontalAdvance("2")) << left << " " << right;
  EXPECT_NE(cell, before);
  // Its tool tip tells the whole label, however narrow the cell.
  const QPoint at = cellCentre(t, 5, 1);
  QHelpEvent help(QEvent::ToolTip, at, t->viewport()->mapToGlobal(at));
  QApplication::sendEvent(t->viewport(), &help);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QString("2 hue"));
  QToolTip::hideText();

  // The cell dialog offers the labels and writes the number.
  QStringList choices;
  ModalAnswer answer({ [&choices](QWidget* w) {
    auto* d = qobject_cast<TableDialog*>(w);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < d->choices()->count(); ++i)
      choices << d->choices()->item(i)->text();
    d->choices()->setCurrentRow(0);
    d->acceptInput();
  } });
  QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(t, 7, 1));
  ASSERT_TRUE(answered(answer));
  EXPECT_EQ(choices, QStringList({ "0 alcohol", "1", "2 hue", "3", "-1" }));
  EXPECT_EQ(t->zellenInhalt(7, 1), QString("0"));

  // Components of another count, or no array: numbers only.
  e.widget->update(3);
  EXPECT_EQ(listEntries(list), QStringList({ "0", "1", "2", "-1" }));
  e.widget->SetFeatures(nullptr);
  e.widget->update(4);
  EXPECT_EQ(listEntries(list), QStringList({ "0", "1", "2", "3", "-1" }));
}
