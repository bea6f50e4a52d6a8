// Maps and data meeting as meant, through the window: standardising in
// "Normalize...", the data set a map was trained on as the Mapping page's
// choice, the question before rendering data whose components the map names
// otherwise, and Quit asking while sets made here are not saved.
#include "data/DSContainer.h"
#include "data/DataTransform.h"
#include "data/MapFit.h"
#include "data/Normalizer.h"
#include "gui/Gui.h"
#include "gui/GuiDataTables.h"
#include "scene/Renderer.h"
#include "support/ComboChoice.h"
#include "support/ConsoleCapture.h"
#include "support/ModalAnswer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

const char* const wine = "alcohol,ash,hue\n13.2,2.4,1.04\n12.1,2.2,0.9\n13.9,2.5,1.1\n"
                         "12.8,2.1,0.8\n14.1,2.7,1.2\n12.4,2.3,0.95\n";

vtkFloatArray* Stored(const std::string& name)
{
  return DSContainer::GetMe()->GetDS(name);
}

// Answers whatever modal dialog is up, every 5 ms, while it lives (the
// training's progress dialog comes and goes by itself).
class DialogWatcher
{
public:
  explicit DialogWatcher(std::function<void(QWidget*)> answer) : answer(std::move(answer))
  {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (w && w->isVisible())
        this->answer(w);
    });
    timer.start();
  }

private:
  std::function<void(QWidget*)> answer;
  QTimer timer;
};

class MapAndDataChoices : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
      ConsoleCapture quiet;
      gui = new Gui(nullptr, nullptr);
    }
    gui->resize(1000, 760);
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui));
  }
  void TearDown() override
  {
    {
      ConsoleCapture quiet;
      delete gui;
    }
    QDir::setCurrent(oldCwd);
  }
  QString Write(const char* name, const QByteArray& content)
  {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return path;
  }
  // Files as the command line names them: read as detected.
  void Open(const char* name, const QByteArray& content)
  {
    ConsoleCapture quiet;
    gui->OpenFiles({Write(name, content)});
    ASSERT_NE(Stored(QFileInfo(QString::fromLatin1(name)).completeBaseName().toStdString()),
              nullptr);
  }
  void Select(const char* name)
  {
    QTreeWidget* table = gui->GetTables()->GetTable();
    const QList<QTreeWidgetItem*> found =
        table->findItems(QString::fromLatin1(name), Qt::MatchExactly, 1);
    ASSERT_EQ(found.size(), 1) << name;
    table->setCurrentItem(found.first());
  }
  QAction* Action(const char* text) const
  {
    for (QAction* a : gui->findChildren<QAction*>())
      if (a->text() == QLatin1String(text))
        return a;
    return nullptr;
  }
  std::vector<ModalAnswer::Seen> Menu(const char* text, std::vector<ModalAnswer::Step> steps)
  {
    QAction* a = Action(text);
    EXPECT_NE(a, nullptr) << text;
    if (!a)
      return {};
    ConsoleCapture quiet;
    ModalAnswer answer(std::move(steps));
    a->trigger();
    EXPECT_TRUE(answer.done()) << text;
    EXPECT_EQ(answer.unexpected(), 0) << text;
    return answer.seen();
  }
  template <class W> W* Find(const char* name) const
  {
    W* w = gui->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void DataAboveTheMap()
  {
    gui->GetTabs()->setCurrentIndex(1);
    ConsoleCapture quiet;
    choose(Find<QComboBox>("vis type combo box"), 1);
  }

  QTemporaryDir dir;
  QString oldCwd;
  Gui* gui = nullptr;
};

// "Standardize each column" stores a set in mean-0, deviation-1 units that
// records how it was made, with its own statistics or another set's.
TEST_F(MapAndDataChoices, StandardizingThroughTheNormalizeDialog)
{
  Open("wine.csv", wine);
  Open("other.csv", "alcohol,ash,hue\n11,2,0.5\n15,3,1.5\n13,2.5,1\n");
  auto standardize = [](int statisticsOf, QStringList* shown) {
    return [=](QWidget* w) {
      choose(w->findChild<QComboBox*>(QStringLiteral("chose")), 4);
      *shown << w->findChild<QLabel*>(QStringLiteral("rangeslabel"))->text();
      *shown << (w->findChild<QLineEdit*>(QStringLiteral("minline"))->isVisible()
                     ? QStringLiteral("bounds shown")
                     : QStringLiteral("no bounds"));
      if (statisticsOf > 0) {
        choose(w->findChild<QComboBox*>(QStringLiteral("rangescombo")), statisticsOf);
        choose(w->findChild<QComboBox*>(QStringLiteral("rangesdscombo")), 0);
      }
      for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == QLatin1String("OK"))
          QTest::mouseClick(b, Qt::LeftButton);
    };
  };
  QStringList shown;
  Select("wine");
  Menu("Normalize...", {standardize(0, &shown)});
  EXPECT_EQ(shown, QStringList({"Use the statistics of", "no bounds"}));
  vtkFloatArray* raw = Stored("wine");
  vtkFloatArray* own = Stored("wine standardized");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(DSContainer::GetMe()->GetDSType("wine standardized"), DATA);
  const DataTransform made = DataTransform::Get(own);
  EXPECT_EQ(made.Verb(), "standardized");
  ASSERT_EQ(made.steps.size(), 1u);
  EXPECT_EQ(made.steps[0].source, "wine");
  // R's scale(): the deviation divides by n - 1.
  for (int c = 0; c < 3; ++c) {
    double mean = 0, squares = 0;
    for (int t = 0; t < 6; ++t)
      mean += raw->GetComponent(t, c) / 6.0;
    for (int t = 0; t < 6; ++t)
      squares += std::pow(raw->GetComponent(t, c) - mean, 2);
    const double deviation = std::sqrt(squares / 5.0);
    for (int t = 0; t < 6; ++t)
      EXPECT_NEAR(own->GetComponent(t, c), (raw->GetComponent(t, c) - mean) / deviation, 1e-5)
          << t << " " << c;
  }

  // "Use the statistics of" another data set: its means and deviations.
  Select("wine");
  Menu("Normalize...", {standardize(1, &shown)});
  vtkFloatArray* byOther = Stored("wine standardized with the statistics of other");
  ASSERT_NE(byOther, nullptr);
  auto expected = vtkSmartPointer<vtkFloatArray>::New();
  Normalizer::standardizeFrom({Stored("other")}, raw, expected, 0, 2);
  for (vtkIdType v = 0; v < expected->GetNumberOfValues(); ++v)
    EXPECT_EQ(byOther->GetValue(v), expected->GetValue(v)) << v;
  EXPECT_EQ(DataTransform::Get(byOther).steps.at(0).statisticsOf,
            (std::vector<std::string>{"other"}));
}

// A map trained in the window on its data standardised first: the Mapping
// page offers the set it was trained on, not the raw data shown before; a
// data set the user then chooses stays chosen.
TEST_F(MapAndDataChoices, TheMapsOwnDataSetIsTheDefaultChoice)
{
  Open("wine.csv", wine);
  DataAboveTheMap();
  EXPECT_EQ(Find<QComboBox>("dscombo")->currentText(), "wine");
  Select("wine");
  {
    DialogWatcher watcher([](QWidget* w) {
      if (w->objectName() == QLatin1String("train dialog")) {
        w->findChild<QSpinBox*>(QStringLiteral("som width spin box"))->setValue(3);
        w->findChild<QSpinBox*>(QStringLiteral("som height spin box"))->setValue(2);
        w->findChild<QSpinBox*>(QStringLiteral("epochs spin box"))->setValue(5);
        auto* first = w->findChild<QCheckBox*>(QStringLiteral("standardize first check box"));
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(first->toolTip().isEmpty());
        QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, QPoint(8, first->height() / 2));
        static_cast<QDialog*>(w)->accept();
      } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
        box->button(QMessageBox::Ok)->click();
      }
    });
    ConsoleCapture quiet;
    Action("Train SOM...")->trigger();
  }
  const std::string map = "wine standardized som 3x2";
  ASSERT_NE(Stored(map), nullptr);
  ASSERT_NE(Stored("wine standardized"), nullptr);
  EXPECT_EQ(MapFit::TrainedOn(Stored(map)), "wine standardized");
  EXPECT_EQ(Find<QComboBox>("somcombo")->currentText(), QString::fromStdString(map));
  EXPECT_EQ(Find<QComboBox>("dscombo")->currentText(), "wine standardized");

  // The user's own choice stays while the map does.
  QComboBox* data = Find<QComboBox>("dscombo");
  {
    ConsoleCapture quiet;
    choose(data, data->findText(QStringLiteral("wine")));
  }
  Open("more.csv", "alcohol,ash,hue\n13,2.3,1\n");
  EXPECT_EQ(data->currentText(), "wine");

  // Quit lists what only this session holds.
  QString question;
  {
    ModalAnswer answer(
        {ModalAnswer::Inspect([&](QWidget* w) { question = static_cast<QMessageBox*>(w)->text(); },
                              ModalAnswer::PressEnter())});
    EXPECT_FALSE(gui->close()) << "the question's default is No";
    EXPECT_TRUE(answer.done());
  }
  EXPECT_EQ(question, "2 data sets made here are not saved: wine standardized, wine standardized "
                      "som 3x2. Quit anyway?");
  EXPECT_TRUE(gui->isVisible());
}

// Data naming a component otherwise than the map: the window asks before
// rendering; Cancel (the default) renders nothing, "Render anyway" renders,
// and that map and data ask no more.
TEST_F(MapAndDataChoices, NamesThatDifferAskBeforeRendering)
{
  auto som = vtkSmartPointer<vtkFloatArray>::New();
  som->SetName("map");
  som->SetNumberOfComponents(3);
  som->SetComponentName(0, "alcohol");
  som->SetComponentName(1, "ash");
  som->SetComponentName(2, "hue");
  for (int n = 0; n < 6; ++n) {
    const float node[3] = {0.1f * float(n), 0.5f, 0.2f};
    som->InsertNextTypedTuple(node);
  }
  DSContainer::GetMe()->AddDS(som, 3, 2, SOM);
  emit gui->DataSetAdded(QStringLiteral("map"));
  emit gui->DataSetAdded();
  Open("points.csv", "alcohol,magnesium,hue\n0.1,0.5,0.2\n0.4,0.6,0.1\n");
  DataAboveTheMap();
  std::string expected;
  ASSERT_TRUE(MapFit::ShouldAsk(som, Stored("points"), expected));

  QPushButton* render = Find<QPushButton>("render button");
  const int before = Renderer::GetMe()->GetNumberOfGlyphs();
  auto clickRender = [&](std::vector<ModalAnswer::Step> steps) {
    ConsoleCapture quiet;
    ModalAnswer answer(std::move(steps));
    QTest::mouseClick(render, Qt::LeftButton);
    EXPECT_TRUE(answer.done());
    EXPECT_EQ(answer.unexpected(), 0);
    return answer.seen();
  };
  const auto asked = clickRender({ModalAnswer::PressEnter()});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].objectName, "names differ question");
  EXPECT_EQ(asked[0].text, QString::fromStdString(expected));
  EXPECT_EQ(asked[0].text, "Component 1 is \"ash\" in the map and \"magnesium\" in the data: the "
                           "winners compare different quantities. Render anyway?");
  EXPECT_EQ(Renderer::GetMe()->GetNumberOfGlyphs(), before) << "Cancel renders nothing";
  EXPECT_EQ(gui->GetTabs()->currentIndex(), 1);

  clickRender({[](QWidget* w) {
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("render anyway button")),
                      Qt::LeftButton);
  }});
  EXPECT_GT(Renderer::GetMe()->GetNumberOfGlyphs(), 0);
  EXPECT_EQ(gui->GetTabs()->currentIndex(), 2);
  gui->GetTabs()->setCurrentIndex(1);
  clickRender({});
  EXPECT_EQ(gui->GetTabs()->currentIndex(), 2);
}

// Quit asks while a set made here is neither saved nor in a saved session
// (default No), and asks no more once it is.
TEST_F(MapAndDataChoices, QuitAsksUntilTheSetsMadeHereAreSaved)
{
  Open("wine.csv", wine);
  Select("wine");
  Menu("Normalize...", {ModalAnswer::Accept()});
  ASSERT_NE(Stored("wine normalized by tuple"), nullptr);
  {
    ModalAnswer answer({ModalAnswer::Press(QMessageBox::No), ModalAnswer::Press(QMessageBox::Yes)});
    QAction* quit = Action("Quit");
    // No: the program goes on, and the same Quit asks again; Yes ends it.
    QTimer::singleShot(0, quit, &QAction::trigger);
    QTimer::singleShot(300, quit, &QAction::trigger);
    bool timedOut = false;
    QTimer::singleShot(10000, [&] {
      timedOut = true;
      QCoreApplication::exit(1);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
    ASSERT_EQ(answer.seen().size(), 2u);
    EXPECT_EQ(answer.seen()[0].objectName, "unsaved data sets question");
    EXPECT_EQ(answer.seen()[0].text,
              "1 data set made here is not saved: wine normalized by tuple. Quit anyway?");
  }

  // Saved as a file of its own: nothing to ask.
  Select("wine normalized by tuple");
  Menu("Save selected data set...",
       {ModalAnswer::ChooseFile(dir.filePath(QStringLiteral("n.sm")))});
  {
    ModalAnswer answer({});
    EXPECT_TRUE(gui->close());
    EXPECT_EQ(answer.unexpected(), 0);
  }

  // Another set made here; a saved session writes it beside itself and holds it.
  gui->show();
  Select("wine");
  Menu("Normalize...", {ModalAnswer::Accept(), ModalAnswer::EnterText(QStringLiteral("second"))});
  ASSERT_NE(Stored("second"), nullptr);
  {
    ModalAnswer answer({ModalAnswer::PressEnter()});
    EXPECT_FALSE(gui->close());
  }
  Menu("Save session...", {ModalAnswer::ChooseFile(dir.filePath(QStringLiteral("s.json")))});
  {
    ModalAnswer answer({});
    EXPECT_TRUE(gui->close());
    EXPECT_EQ(answer.unexpected(), 0);
  }
}
} // namespace
