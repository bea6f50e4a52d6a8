#ifndef SHOALMARK_GUI_GUIMAPPING_H
#define SHOALMARK_GUI_GUIMAPPING_H

#include <QAbstractScrollArea>
#include <QColor>
#include <QDialog>
#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QLabel;
class QPainter;
class QVBoxLayout;
class vtkAbstractArray;

// The list of data components ("features"); pressing on an entry and moving
// the mouse drags its component number ("3" for the entry "3 alcohol"), with
// no minimum distance.
class DragList : public QListWidget
{
  Q_OBJECT
public:
  DragList(QWidget* parent, const char* name, uint f = 0);

protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

private:
  int dragging = 0;
};

// A grid of equally sized cells painted by the table itself. Column 0 names
// the glyph parameter, column 1 shows the component driving it ("-1": none).
class Tableview : public QAbstractScrollArea
{
  Q_OBJECT
public:
  Tableview(int zeilZahl, int spaltZahl, int dim, QWidget* p, const char* nam);

  QString zellenInhalt(int zeile, int spalte) const;
  void setzeZellenInhalt(int zeile, int spalte, const QString& text);
  void setzeZellenFarbe(int zeile, int spalte, const QColor& farbe);
  QColor zellenFarbeVon(int zeile, int spalte) const;
  void resetAktSpalteZeile();
  void setDim(int d) { dim = d; }
  int getDim() const { return dim; }
  // What component c is called in the cell dialog and in the second column
  // ("3 alcohol"); empty or of another length: the number alone. The cells
  // keep the number as their text.
  void setLabels(const QStringList& l);
  const QStringList& getLabels() const { return labels; }
  // What the first column shows for each row ("0 front upper length"), and
  // what each row's parameter moves, which its tool tip and "What's this"
  // tell; the cells keep the number as their text.
  void setRowNames(const QStringList& names, const QStringList& parts);
  // The text a cell shows (before it is cut short to fit).
  QString shownText(int zeile, int spalte) const;
  // "What's this" for a point of the viewport: the row's parameter and what
  // it moves, or what the table is for.
  QString whatsThisAt(const QPoint& pos) const;
  int numRows() const { return zeilen; }
  int numCols() const { return spalten; }
  int aktuelleZeile() const { return aktZeile; }
  int aktuelleSpalte() const { return aktSpalte; }
  // The first column is wider: it names the parameters.
  int cellWidth(int spalte) const { return spalte == 0 ? 170 : 130; }
  int cellHeight() const { return 20; }
  // The visible rectangle of a cell, in viewport coordinates.
  QRect cellRect(int zeile, int spalte) const;
  void repaintCell(int zeile, int spalte);

signals:
  void dropAccepted(int);

protected:
  virtual void paintCell(QPainter* p, int zeile, int spalte);
  virtual void contentsDragEnterEvent(QDragEnterEvent* e);
  virtual void contentsDropEvent(QDropEvent* e);
  virtual void contentsMouseDoubleClickEvent(QMouseEvent* e);

  // A cell of the second column tells the whole name of its component, one
  // of the first column what its parameter moves; "What's this" on a row
  // says so too.
  bool viewportEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
  int indexOf(int zeile, int spalte) const { return zeile * spalten + spalte; }
  bool isCell(int zeile, int spalte) const;
  // Viewport position to (row, column) of the contents.
  void cellAt(const QPoint& pos, int& zeile, int& spalte) const;
  // The label of the component a cell of the second column shows; empty for
  // none or without labels.
  QString labelOf(int zeile, int spalte) const;

  int zeilen;
  int spalten;
  std::vector<QString> inhalt;
  std::vector<QColor> zellenFarbe;
  int aktZeile = -1;
  int aktSpalte = -1;
  int dim;
  QStringList labels;
  QStringList rowNames;
  QStringList rowParts;
};

// Picks the component for one row of the table from a list.
class TableDialog : public QDialog
{
  Q_OBJECT
public:
  // `labels`: what the entries show, as in Tableview::setLabels.
  TableDialog(QWidget* parent, int dim, int row, const QStringList& labels = QStringList());
  void setTable(Tableview* t) { table = t; }
  QListWidget* choices() const { return list; }

public slots:
  void acceptInput();

private:
  QListWidget* list = nullptr;
  int row;
  Tableview* table = nullptr;
};

// The mapping editor: the feature list at the left, the parameter table at the
// right. Shows the mapping array of the panel's current settings record.
class GuiMapping : public QWidget
{
  Q_OBJECT
public:
  GuiMapping(int paramnumber, int dimension, bool defaults, QWidget* parent, const char* name);

  int GetDim() const { return dim; }
  void SetDim(int d) { dim = d; }
  int GetParamnum() const { return paramnum; }
  void SetParamnum(int p) { paramnum = p; }
  bool GetDefaultsEnabled() const { return defaults; }
  void SetDefaultsEnabled(bool enabled) { defaults = enabled; }
  int GetCompForFeature(int feature) const;
  void SetMapping(int* mapping);
  // The components offered from the next update on are those of `data`
  // (null: numbers only), shown "3 alcohol" where a component has a name.
  void SetFeatures(vtkAbstractArray* data);

  DragList* featureList() const { return list; }
  Tableview* parameterTable() const { return table; }

  using QWidget::update;

public slots:
  void update(int paramnumber, int dim);
  void update(int dim);
  void MappingChanged(int which);

signals:
  void MappingChangedSig(int);

private:
  // The table's rows named as the legend names the parameters, with what each moves.
  void nameRows();
  void showSecondColumn(int row);

  DragList* list = nullptr;
  Tableview* table = nullptr;
  QWidget* tableBox = nullptr;
  QVBoxLayout* tableLayout = nullptr;
  int paramnum;
  int* mapping = nullptr;
  int dim;
  bool defaults;
  QStringList featureLabels;
};

#endif
