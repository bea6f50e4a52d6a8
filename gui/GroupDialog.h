#ifndef SHOALMARK_GUI_GROUPDIALOG_H
#define SHOALMARK_GUI_GROUPDIALOG_H

#include <QDialog>

#include <memory>
#include <thread>
#include <vector>

#include "data/MapGrouping.h"

class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;

// "Group map nodes...": how the nodes of a SOM are grouped (Ward, Ward in
// connected regions, or k-means with a seed) and into how many groups. For
// 2 to 12 groups the average silhouette is worked out beside the window
// (which stays responsive) and listed as it comes in; the number with the
// highest is suggested: once all are in, it becomes the number of groups
// unless the user has set one.
class GroupDialog : public QDialog
{
  Q_OBJECT
public:
  // Throws MapGrouping::BadInputException when the map cannot be grouped.
  GroupDialog(QWidget* parent, vtkFloatArray* som, int width, int height, MapTopology topology,
              const QString& somName);
  // Waits for the silhouettes under way, which stop at the next number of groups.
  ~GroupDialog() override;

  MapGrouping::Options GetOptions() const;
  int GetGroups() const;
  // The group of every node for the chosen options and number: the
  // silhouettes' own where they are in, else worked out now.
  std::vector<int> Groups() const;
  // Whether the silhouettes for the options shown are all in.
  bool SilhouettesDone() const { return shownCount == mostGroups - 1; }

signals:
  // Each silhouette as it comes in.
  void SilhouetteShown(int groups);

private slots:
  void StartSilhouettes();

private:
  struct Run;
  void Show(int run, int groups, double silhouette, std::vector<int> group);
  // Stops the silhouettes under way and waits for them.
  void Stop();

  std::shared_ptr<MapGrouping> grouping;
  int mostGroups = 2;
  QComboBox* method = nullptr;
  QSpinBox* seed = nullptr;
  QSpinBox* groups = nullptr;
  QListWidget* silhouettes = nullptr;
  QLabel* suggestion = nullptr;
  std::shared_ptr<Run> running;
  std::thread worker;
  int runs = 0;
  int shownCount = 0;
  double best = -2.0;
  int bestGroups = 0;
  // The user set the number of groups: the suggestion leaves it alone.
  bool groupsChosen = false;
  bool suggesting = false;
  // Per number of groups (index k - 2), the groups the silhouettes found.
  std::vector<std::vector<int>> found;
};

#endif
