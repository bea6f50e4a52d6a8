/*
 * Lists the components of the SOM data set named in the settings, one row each, and on "ok" stores
 * the chosen row's number there. Cancelling closes the dialog without touching the settings.
 */
#include "gui/ComponentDialog.h"

#include "data/ComponentNames.h"
#include "data/DSContainer.h"
#include "state/Settings.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <vtkFloatArray.h>

ComponentDialog::ComponentDialog(QWidget* parent, Settings* s) : QDialog(parent), set(s)
{
  setObjectName(QStringLiteral("Dialog"));
  setModal(true);
  auto* lay = new QVBoxLayout(this);
  lay->setObjectName(QStringLiteral("main layout"));
  lay->setContentsMargins(2, 2, 2, 2);
  lay->setSpacing(1);
  list = new QListWidget(this);
  list->setMinimumSize(100, 200);
  // Without settings or a data set the list stays empty, but the dialog still opens.
  vtkFloatArray* som = set ? DSContainer::GetMe()->GetDS(set->getSomDS()) : nullptr;
  const int n = som ? som->GetNumberOfComponents() : 0;
  for (int i = 0; i < n; ++i)
    list->addItem(QString::fromStdString(ComponentNames::Label(som, i)));
  lay->addWidget(list);
  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("ok"), this);
  auto* cancel = new QPushButton(QStringLiteral("abbrechen"), this);
  row->addWidget(ok);
  row->addWidget(cancel);
  lay->addLayout(row);
  connect(ok, &QPushButton::clicked, this, &ComponentDialog::acceptInput);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ComponentDialog::acceptInput()
{
  // Entry i is component i, whatever name it shows.
  const int component = list->currentItem() ? list->currentRow() : 0;
  // With no current row, component 0 is stored, even from an empty list. Storing comes before
  // accept(), so the new value is in place when the dialog reports acceptance.
  if (set)
    set->setComponent(component);
  accept();
}
