/*
 * Lets the user choose how the nodes of a map are clustered and into how many groups, while a
 * worker thread scores the numbers of groups from 2 up. StartSilhouettes launches a run, the
 * worker computes each grouping and its silhouette on its own MapGrouping, and Show receives them
 * on the GUI thread through queued calls. A change of method or seed stops the run and starts
 * another, and the run number keeps late results of the old one out. Groups reuses what the run
 * has found and computes only what is not there.
 */
#include "gui/GroupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <atomic>

// What one silhouette run shares with the dialog.
struct GroupDialog::Run
{
  // Set by the GUI thread and read by the worker between two numbers of groups, hence atomic.
  std::atomic<bool> stop{false};
};

GroupDialog::GroupDialog(QWidget* parent, vtkFloatArray* som, int width, int height,
                         MapTopology topology, const QString& somName)
    : QDialog(parent), grouping(std::make_shared<MapGrouping>(som, width, height, topology))
{
  setObjectName(QStringLiteral("group dialog"));
  setWindowTitle(QStringLiteral("Group map nodes of ") + somName);
  mostGroups = std::min(12, grouping->Nodes());

  auto* form = new QFormLayout;
  method = new QComboBox(this);
  method->setObjectName(QStringLiteral("group method combo box"));
  method->addItem(QStringLiteral("Ward"));
  method->addItem(QStringLiteral("Ward, each group one region of the map"));
  method->addItem(QStringLiteral("k-means"));
  method->setToolTip(QStringLiteral(
      "Ward: hierarchical clustering of the prototypes (as R's hclust with \"ward.D2\").\n"
      "Ward, one region: only neighbouring groups merge, so that each group is connected.\n"
      "k-means: 10 k-means++ starts from the seed, the best kept."));
  form->addRow(QStringLiteral("Method:"), method);
  seed = new QSpinBox(this);
  seed->setObjectName(QStringLiteral("group seed spin box"));
  seed->setRange(0, 2147483647);
  seed->setValue(1);
  seed->setEnabled(false);
  seed->setToolTip(QStringLiteral("k-means only: the same seed gives the same groups."));
  form->addRow(QStringLiteral("Seed:"), seed);
  groups = new QSpinBox(this);
  groups->setObjectName(QStringLiteral("group count spin box"));
  groups->setRange(1, grouping->Nodes());
  // Set before valueChanged is connected below, so this starting value does not count as the
  // user's choice.
  groups->setValue(std::min(4, grouping->Nodes()));
  groups->setToolTip(QStringLiteral(
      "The number of groups; the silhouettes below suggest one (higher is better)."));
  form->addRow(QStringLiteral("Groups:"), groups);

  silhouettes = new QListWidget(this);
  silhouettes->setObjectName(QStringLiteral("silhouette list"));
  silhouettes->setToolTip(QStringLiteral(
      "The average silhouette of each number of groups: how much nearer the nodes lie to their\n"
      "own group than to the next, from -1 to 1. Click one to choose it."));
  silhouettes->setMinimumHeight(silhouettes->fontMetrics().height() * 12);
  suggestion = new QLabel(this);
  suggestion->setObjectName(QStringLiteral("silhouette suggestion"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Group"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(new QLabel(QStringLiteral("Average silhouette:"), this));
  layout->addWidget(silhouettes);
  layout->addWidget(suggestion);
  layout->addWidget(buttons);

  // Index 2 is k-means, the one method that uses the seed; GetOptions relies on the same order of
  // entries.
  connect(method, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
    seed->setEnabled(index == 2);
    StartSilhouettes();
  });
  connect(seed, QOverload<int>::of(&QSpinBox::valueChanged), this, &GroupDialog::StartSilhouettes);
  connect(groups, QOverload<int>::of(&QSpinBox::valueChanged), this, [this] {
    if (!suggesting)
      groupsChosen = true;
  });
  // Goes through the spin box, so a number picked here counts as chosen by the user, just like a
  // typed one.
  connect(silhouettes, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { groups->setValue(item->data(Qt::UserRole).toInt()); });
  // Comes last because it reads the method and seed widgets and writes to the list and the label.
  StartSilhouettes();
}

GroupDialog::~GroupDialog()
{
  Stop();
}

// Raises the flag before joining, so the wait lasts no longer than the number of groups being
// worked on. Does nothing when no run was started.
void GroupDialog::Stop()
{
  if (running)
    running->stop = true;
  if (worker.joinable())
    worker.join();
  running.reset();
}

MapGrouping::Options GroupDialog::GetOptions() const
{
  MapGrouping::Options options;
  options.method =
      method->currentIndex() == 2 ? MapGrouping::Method::KMeans : MapGrouping::Method::Ward;
  options.contiguous = method->currentIndex() == 1;
  options.seed = static_cast<unsigned>(seed->value());
  return options;
}

int GroupDialog::GetGroups() const
{
  return groups->value();
}

std::vector<int> GroupDialog::Groups() const
{
  const size_t k = static_cast<size_t>(GetGroups());
  // Entry k - 2 belongs to k groups: 4 groups are in found[2]. One group, a number above
  // mostGroups or one not yet scored falls through to the computation below.
  if (k >= 2 && k - 2 < found.size() && !found[k - 2].empty())
    return found[k - 2];
  return MapGrouping(*grouping).Groups(GetGroups(), GetOptions());
}

void GroupDialog::StartSilhouettes()
{
  // The old thread must be joined first: assigning to a std::thread that is still joinable ends
  // the program.
  Stop();
  silhouettes->clear();
  found.assign(static_cast<size_t>(std::max(0, mostGroups - 1)), {});
  shownCount = 0;
  // Below -1, the lowest possible silhouette, so the first result always becomes the best.
  best = -2.0;
  suggestion->setText(mostGroups >= 2 ? QStringLiteral("Working out the silhouettes...")
                                      : QString());
  if (mostGroups < 2)
    return;
  running = std::make_shared<Run>();
  // Results of an earlier run may still wait in the event queue after Stop; Show tells them apart
  // by this number.
  const int run = ++runs;
  // A grouping of its own: it keeps the Ward trees it builds.
  auto mine = std::make_shared<MapGrouping>(*grouping);
  // Read here because the widgets may only be touched on the GUI thread.
  const MapGrouping::Options options = GetOptions();
  const int most = mostGroups;
  QPointer<GroupDialog> self(this);
  worker = std::thread([this, self, mine, options, most, run, state = running] {
    for (int k = 2; k <= most && !state->stop; ++k) {
      std::vector<int> group;
      double value = 0.0;
      try {
        group = mine->Groups(k, options);
        value = mine->Silhouette(group);
      } catch (const MapGrouping::BadInputException&) {
        return;
      }
      // Shown on the GUI thread; dropped when the dialog has gone by then.
      QMetaObject::invokeMethod(
          this,
          [self, run, k, value, group = std::move(group)]() mutable {
            if (self)
              self->Show(run, k, value, std::move(group));
          },
          Qt::QueuedConnection);
    }
  });
}

void GroupDialog::Show(int run, int k, double value, std::vector<int> group)
{
  if (run != runs)
    return;
  found[static_cast<size_t>(k - 2)] = std::move(group);
  auto* item = new QListWidgetItem(QStringLiteral("%1 groups: %2").arg(k).arg(value, 0, 'f', 3));
  item->setData(Qt::UserRole, k);
  silhouettes->addItem(item);
  ++shownCount;
  // Numbers arrive in ascending order and only a strictly higher value wins, so on a tie the
  // smaller number of groups stays suggested.
  if (value > best) {
    best = value;
    bestGroups = k;
    suggestion->setText(QStringLiteral("Suggested: %1 groups (the highest silhouette, %2)")
                            .arg(k)
                            .arg(value, 0, 'f', 3));
  }
  if (SilhouettesDone()) {
    for (int row = 0; row < silhouettes->count(); ++row) {
      QListWidgetItem* item = silhouettes->item(row);
      QFont font = item->font();
      font.setBold(item->data(Qt::UserRole).toInt() == bestGroups);
      item->setFont(font);
    }
    if (!groupsChosen) {
      // setValue emits valueChanged before it returns; the flag keeps that handler from taking the
      // suggestion for the user's choice.
      suggesting = true;
      groups->setValue(bestGroups);
      suggesting = false;
    }
  }
  // Emitted last, so that a receiver finds the list, the suggestion and SilhouettesDone up to
  // date.
  emit SilhouetteShown(k);
}
