/*
 * Lets the user pick a SOM, a data set and the form of the winner list. The constructor fills both
 * boxes once from the store; the caller tests HasChoices before exec and reads the getters after
 * it. The dialog itself exports nothing.
 */
#include "gui/ExportWinnersDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "data/DSContainer.h"
#include "gui/NameText.h"

ExportWinnersDialog::ExportWinnersDialog(QWidget* parent, const QString& preferred)
    : QDialog(parent)
{
  setObjectName(QStringLiteral("export winners dialog"));
  setWindowTitle(QStringLiteral("Export winners"));
  setModal(true);
  som = new QComboBox(this);
  som->setObjectName(QStringLiteral("winners som combo box"));
  data = new QComboBox(this);
  data->setObjectName(QStringLiteral("winners data combo box"));
  hits = new QCheckBox(QStringLiteral("Hits per node instead of every tuple's winner"), this);
  hits->setObjectName(QStringLiteral("winners hits check box"));

  DSContainer* store = DSContainer::GetMe();
  for (int i = 0; i < store->GetNumberOfArrays(); ++i) {
    const QString name = NameText::ToText(store->GetDSName(i));
    // A SOM goes into both boxes: it is a data set as well, so one map can be given winners on
    // another.
    if (store->GetDSType(i) == SOM)
      som->addItem(name);
    data->addItem(name);
  }
  // The type is looked up by the stored bytes, while the boxes match by shown text. A preferred
  // SOM is set in the SOM box alone, and the data box stays on its first entry.
  if (store->GetDSType(NameText::ToBytes(preferred)) == SOM)
    som->setCurrentText(preferred);
  else if (data->findText(preferred) >= 0)
    data->setCurrentText(preferred);

  auto* form = new QFormLayout();
  form->addRow(QStringLiteral("SOM:"), som);
  form->addRow(QStringLiteral("Data set:"), data);
  form->addRow(QString(), hits);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

QString ExportWinnersDialog::GetSom() const
{
  return som->currentText();
}

QString ExportWinnersDialog::GetData() const
{
  return data->currentText();
}

bool ExportWinnersDialog::GetHits() const
{
  return hits->isChecked();
}

bool ExportWinnersDialog::HasChoices() const
{
  return som->count() > 0 && data->count() > 0;
}
