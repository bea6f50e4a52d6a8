// Help inside the window: the Help menu's windows and their texts (sections of
// the README), the versions About names, tooltips on every control of the
// pages, "What's this" on the parameter table's rows, the hint on the empty
// Data sets page, and files opened as the command line opens them.
#include "data/DSContainer.h"
#include "glyph/GlyphWrapper.h"
#include "gui/Gui.h"
#include "gui/GuiDataTables.h"
#include "gui/GuiMapping.h"
#include "gui/GuiVisSetup.h"
#include "gui/HelpTexts.h"
#include "gui/HelpWindow.h"
#include "gui/SessionCommands.h"
#include "state/SessionFile.h"
#include "support/ModalAnswer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QToolTip>
#include <QTreeWidget>
#include <QWhatsThis>
#include <gtest/gtest.h>

#include <oneapi/tbb/version.h>
#include <vtkVersion.h>

#include <string>
#include <vector>

namespace {
QString ReadText(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void WriteFile(const QString& path, const QByteArray& content)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(content);
}

// What the browser shows for this markdown.
QString Rendered(const QString& markdown)
{
  QTextDocument d;
  d.setMarkdown(markdown);
  return d.toPlainText();
}

// The lines of shown text; a table's cells are lines of their own.
QStringList Lines(const QString& text)
{
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& l : lines)
    l = l.trimmed();
  return lines;
}

// The cell after the one that reads `label`, as a table shows them.
QString CellAfter(const QString& text, const QString& label)
{
  const QStringList lines = Lines(text);
  const int at = lines.indexOf(label);
  return at >= 0 ? lines.value(at + 1) : QString();
}

// The names of the images a document shows.
QStringList Images(QTextDocument* d)
{
  QStringList names;
  for (QTextBlock b = d->begin(); b.isValid(); b = b.next())
    for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat())
        names << it.fragment().charFormat().toImageFormat().name();
  return names;
}

const QString kReadme = QStringLiteral(SHOALMARK_SOURCE_DIR "/README.md");

class HelpTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    gui = new Gui(nullptr, nullptr);
    gui->resize(900, 700);
    gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gui));
    Activate();
  }
  void TearDown() override
  {
    delete gui;
    QDir::setCurrent(oldCwd);
  }

  void Activate()
  {
    if (QApplication::activeWindow() == gui)
      return;
    gui->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(gui));
  }
  QAction* HelpMenu() const
  {
    for (QAction* a : gui->GetMenuBar()->actions())
      if (a->text() == QLatin1String("&Help"))
        return a;
    return nullptr;
  }
  // Opens the Help menu with a click on the menu bar and clicks the entry, as a user does.
  void ChooseFromHelp(const char* entry)
  {
    Activate();
    QAction* menu = HelpMenu();
    ASSERT_NE(menu, nullptr);
    QMenu* help = menu->menu();
    QMenuBar* bar = gui->GetMenuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu).center());
    ASSERT_TRUE(QTest::qWaitFor([help] { return help->isVisible(); }));
    QAction* chosen = nullptr;
    for (QAction* a : help->actions())
      if (a->text() == QLatin1String(entry))
        chosen = a;
    ASSERT_NE(chosen, nullptr) << entry;
    QTest::mouseClick(help, Qt::LeftButton, Qt::NoModifier, help->actionGeometry(chosen).center());
    ASSERT_TRUE(QTest::qWaitFor([help] { return !help->isVisible(); }));
  }
  HelpWindow* Window(const char* name) const
  {
    return gui->findChild<HelpWindow*>(QString::fromLatin1(name));
  }

  QTemporaryDir dir;
  QString oldCwd;
  Gui* gui = nullptr;
};
} // namespace

// The texts the program shows are the README's sections, whole and in line
// with the README in the repository (a stale or edited copy fails here).
TEST(HelpTexts, AreTheReadmesSectionsAndNameTheParametersAsTheGlyphDoes)
{
  const QString readme = ReadText(kReadme);
  ASSERT_FALSE(readme.isEmpty()) << kReadme.toStdString();
  EXPECT_EQ(HelpTexts::Readme(), readme) << "the program's help texts differ from README.md";
  for (const char* key : {"guide", "keys", "formats", "licence"}) {
    SCOPED_TRACE(key);
    const QString section = HelpTexts::Section(readme, QString::fromLatin1(key));
    EXPECT_GT(section.size(), 200);
    EXPECT_FALSE(section.contains(QLatin1String("<!--")));
  }
  EXPECT_TRUE(HelpTexts::Section(readme, QStringLiteral("nothing")).isEmpty());

  const QStringList screens = HelpTexts::GuideScreens();
  ASSERT_EQ(screens.size(), 4);
  const char* const pages[] = {"What ShoalMark shows", "Data sets", "Mapping", "Visualization"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(screens[i].startsWith(QStringLiteral("### %1. ").arg(i + 1))) << i;
    EXPECT_TRUE(screens[i].section(QLatin1Char('\n'), 0, 0).contains(QLatin1String(pages[i])));
  }
  EXPECT_EQ(screens.join(QStringLiteral("\n\n")), HelpTexts::Section(QStringLiteral("guide")));
  // The Mapping screen shows the fish and one row per parameter, named as the glyph names it.
  EXPECT_TRUE(screens[2].contains(QLatin1String("](examples/fishT.png)")));
  const int parameters = GlyphWrapper::GetNumberOfParameters(FISH);
  ASSERT_EQ(parameters, 17);
  for (int j = 0; j < parameters; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(HelpTexts::ParameterRowName(j).toStdString(),
              std::to_string(j) + " " + GlyphWrapper::GetParameterName(FISH, j, false));
    EXPECT_GT(HelpTexts::ParameterPart(j).size(), 10);
  }
  EXPECT_TRUE(HelpTexts::ParameterPart(parameters).isEmpty());
}

// The bundled session names its files from its own folder ("../data/..."),
// which is the same place seen from build/run/work: it opens whether paths
// are taken from the working directory or from the session's folder.
TEST(HelpTexts, TheBundledSessionNamesItsFilesFromItsOwnFolder)
{
  const QString path = QStringLiteral(SHOALMARK_SOURCE_DIR "/examples/sessions/iris.json");
  const SessionFile session = SessionFile::Load(QFile::encodeName(path).toStdString());
  ASSERT_EQ(session.dataSets.size(), 3u);
  // As written in the file: relative to the session's folder.
  QFile raw(path);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  const QByteArray text = raw.readAll();
  EXPECT_EQ(text.count("\"path\": \"../data/"), 3) << text.toStdString();
  for (const SessionFile::DataSet& d : session.dataSets) {
    SCOPED_TRACE(d.name);
    // As read: resolved against the session's folder.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(d.path)).isFile()) << d.path;
    EXPECT_EQ(d.size, -1); // copies of the examples are not refused as changed
  }
  ASSERT_EQ(session.records.size(), 1u);
  EXPECT_EQ(session.currentRecord, 0);
  EXPECT_EQ(session.page, 2);
  EXPECT_EQ(session.records[0].visType, 1);
  EXPECT_EQ(session.records[0].labels, "iris labels");
  EXPECT_TRUE(session.records[0].displayScaling);
}

TEST_F(HelpTest, EachHelpEntryOpensItsWindowWithItsText)
{
  struct Case
  {
    const char* entry;
    const char* window;
    QString text;
  };
  const std::vector<Case> cases = {
      {"Keyboard and mouse", "keyboard and mouse", HelpTexts::Section(QStringLiteral("keys"))},
      {"File formats", "file formats",
       QStringLiteral("### File formats\n\n") + HelpTexts::Section(QStringLiteral("formats"))},
      {"About ShoalMark", "about shoalmark", HelpTexts::About()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ChooseFromHelp(c.entry);
    HelpWindow* w = Window(c.window);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->windowTitle(), QString::fromLatin1(c.entry));
    EXPECT_EQ(w->GetNumberOfScreens(), 1);
    EXPECT_FALSE(w->GetNextButton()->isVisible());
    EXPECT_EQ(w->GetBrowser()->toPlainText(), Rendered(c.text));
    EXPECT_GT(w->GetBrowser()->toPlainText().size(), 200);
    // Asked again, the same window comes up.
    ChooseFromHelp(c.entry);
    EXPECT_EQ(gui->findChildren<HelpWindow*>(QString::fromLatin1(c.window)).size(), 1);
    w->close();
  }
  // The file formats window lists the extensions.
  ChooseFromHelp("File formats");
  const QString formats = Window("file formats")->GetBrowser()->toPlainText();
  for (const char* extension : {".csv", ".cod", ".dat", ".names", ".labels", ".json", ".png"})
    EXPECT_TRUE(formats.contains(QLatin1String(extension))) << extension;
}

TEST_F(HelpTest, TheQuickGuideWalksThroughItsScreensWithTheFishPicture)
{
  // F1 from the window, as well as the menu entry.
  QTest::keyClick(gui, Qt::Key_F1);
  HelpWindow* guide = Window("quick guide");
  ASSERT_NE(guide, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(guide));
  const QStringList screens = HelpTexts::GuideScreens();
  ASSERT_EQ(guide->GetNumberOfScreens(), screens.size());
  EXPECT_FALSE(guide->GetBackButton()->isEnabled());
  QStringList images;
  for (int i = 0; i < screens.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(guide->GetScreen(), i);
    EXPECT_EQ(guide->GetBrowser()->toPlainText(), Rendered(screens[i]));
    EXPECT_EQ(guide->findChild<QLabel*>(QStringLiteral("help screen label"))->text(),
              QStringLiteral("%1 of %2").arg(i + 1).arg(screens.size()));
    images << Images(guide->GetBrowser()->document());
    EXPECT_EQ(guide->GetNextButton()->isEnabled(), i + 1 < screens.size());
    if (i + 1 < screens.size())
      QTest::mouseClick(guide->GetNextButton(), Qt::LeftButton);
  }
  // The picture is the fish's own, from the resource, and is drawn.
  ASSERT_EQ(images, QStringList{QStringLiteral("examples/fishT.png")});
  QTest::mouseClick(guide->GetBackButton(), Qt::LeftButton);
  QTest::mouseClick(guide->GetBackButton(), Qt::LeftButton);
  EXPECT_EQ(guide->GetScreen(), 1);
  QTest::mouseClick(guide->GetNextButton(), Qt::LeftButton);
  const QImage fish = guide->GetBrowser()
                          ->document()
                          ->resource(QTextDocument::ImageResource, QUrl(images.first()))
                          .value<QImage>();
  EXPECT_EQ(fish.size(), QImage(QStringLiteral(SHOALMARK_SOURCE_DIR "/examples/fishT.png")).size());
  EXPECT_FALSE(fish.isNull());
}

// The versions About names are those of the libraries the program runs with,
// and the program's is what "shoalmark --version" prints.
TEST_F(HelpTest, AboutNamesTheVersionsTheProgramRunsWith)
{
  ChooseFromHelp("About ShoalMark");
  HelpWindow* about = Window("about shoalmark");
  ASSERT_NE(about, nullptr);
  const QString text = about->GetBrowser()->toPlainText();
  EXPECT_EQ(CellAfter(text, QStringLiteral("Qt")), QLatin1String(qVersion())) << text.toStdString();
  EXPECT_EQ(CellAfter(text, QStringLiteral("VTK")), QLatin1String(vtkVersion::GetVTKVersion()));
  EXPECT_EQ(CellAfter(text, QStringLiteral("oneTBB")), QLatin1String(TBB_runtime_version()));
  EXPECT_TRUE(text.contains(Rendered(HelpTexts::Section(QStringLiteral("licence")))));

  QProcess program;
  program.start(QStringLiteral(SHOALMARK_BINARY_DIR "/shoalmark"), {QStringLiteral("--version")});
  ASSERT_TRUE(program.waitForFinished(20000));
  const QString version = QString::fromLocal8Bit(program.readAllStandardOutput()).trimmed();
  EXPECT_EQ(version, QStringLiteral("ShoalMark ") + HelpTexts::ProgramVersion());
  EXPECT_NE(HelpTexts::ProgramVersion(), QStringLiteral("unknown"));
  EXPECT_TRUE(text.startsWith(version)) << text.toStdString();
}

// The keys window names every entry of the View menu and every menu key.
TEST_F(HelpTest, KeyboardHelpCoversTheViewMenuAndEveryMenuKey)
{
  const QString keys = Rendered(HelpTexts::Section(QStringLiteral("keys")));
  const QStringList cells = Lines(keys);
  for (QAction* menu : gui->GetMenuBar()->actions()) {
    SCOPED_TRACE(menu->text().toStdString());
    for (QAction* a : menu->menu()->actions()) {
      if (a->isSeparator())
        continue;
      if (menu->text() == QLatin1String("&View")) {
        EXPECT_TRUE(cells.contains(a->text())) << a->text().toStdString();
      }
      // The key's row names the menu and the entry.
      const QString shortcut = a->shortcut().toString(QKeySequence::PortableText);
      if (!shortcut.isEmpty()) {
        EXPECT_TRUE(CellAfter(keys, shortcut).contains(a->text()))
            << shortcut.toStdString() << " " << a->text().toStdString();
      }
    }
  }
  for (const char* key : {"r", "p", "mouse wheel", "middle button, drag", "right button, drag"})
    EXPECT_TRUE(cells.contains(QLatin1String(key))) << key;
  EXPECT_TRUE(keys.contains(QLatin1String("Escape")));
}

// Every control of the three pages says what it changes, in its tooltip and
// for "What's this?". Parts of a control
// (a combo box's list, a spin box's line edit, a view's scroll bars and
// header) count as the control.
TEST_F(HelpTest, EveryControlOfThePagesHasATooltip)
{
  auto isControl = [](QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
           (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w)) ||
           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w) ||
           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QTextEdit*>(w) ||
           qobject_cast<QPlainTextEdit*>(w) || qobject_cast<Tableview*>(w);
  };
  QTabWidget* tabs = gui->GetTabs();
  ASSERT_EQ(tabs->count(), 3);
  int controls = 0;
  for (int page = 0; page < tabs->count(); ++page) {
    SCOPED_TRACE(tabs->tabText(page).toStdString());
    for (QWidget* w : tabs->widget(page)->findChildren<QWidget*>()) {
      if (!isControl(w))
        continue;
      bool part = false;
      for (QWidget* up = w->parentWidget(); up && up != tabs->widget(page); up = up->parentWidget())
        part = part || isControl(up);
      if (part)
        continue;
      ++controls;
      EXPECT_FALSE(w->whatsThis().isEmpty()) << w->objectName().toStdString();
      EXPECT_FALSE(w->toolTip().trimmed().isEmpty())
          << w->metaObject()->className() << " \"" << w->objectName().toStdString() << "\" ("
          << (qobject_cast<QAbstractButton*>(w)
                  ? qobject_cast<QAbstractButton*>(w)->text().toStdString()
                  : std::string())
          << ") has no tooltip";
    }
  }
  // The pages' buttons, boxes, sliders, lists and tables are all there.
  EXPECT_GE(controls, 25);
}

// The parameter table names its rows as the legend names the parameters, and
// "What's this?" followed by a click on a row says which part of the fish it moves.
TEST_F(HelpTest, TheParameterTableNamesItsRowsAndSaysWhatEachMoves)
{
  gui->GetTabs()->setCurrentIndex(1);
  Tableview* table = gui->GetSetup()->GetMappingWidget()->parameterTable();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(table));
  ASSERT_EQ(table->numRows(), 17);
  for (int j = 0; j < 17; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(table->shownText(j, 0).toStdString(),
              std::to_string(j) + " " + GlyphWrapper::GetParameterName(FISH, j, false));
    EXPECT_EQ(table->zellenInhalt(j, 0), QString::number(j)); // the cell keeps its number
  }

  for (int row : {0, 8, 16}) {
    SCOPED_TRACE(row);
    ChooseFromHelp("What's this?");
    ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
    for (int column : {0, 1}) {
      if (column == 1)
        QWhatsThis::enterWhatsThisMode();
      QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                        table->cellRect(row, column).center());
      EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
      const QString text = table->viewport()->whatsThis();
      EXPECT_TRUE(text.contains(QStringLiteral("<b>%1</b>").arg(table->shownText(row, 0))))
          << text.toStdString();
      EXPECT_TRUE(text.contains(HelpTexts::ParameterPart(row).toHtmlEscaped()))
          << text.toStdString();
      // The text comes up beside the row.
      QWidget* shown = nullptr;
      EXPECT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top->inherits("QWhatsThat") && top->isVisible())
            shown = top;
        return shown != nullptr;
      }));
      if (shown)
        shown->close();
    }
  }
  // A row's tooltip says the same.
  QHelpEvent tip(QEvent::ToolTip, table->cellRect(3, 0).center(),
                 table->viewport()->mapToGlobal(table->cellRect(3, 0).center()));
  QApplication::sendEvent(table->viewport(), &tip);
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text(),
            table->shownText(3, 0) + QStringLiteral(": ") + HelpTexts::ParameterPart(3));
  QToolTip::hideText();
}

// The empty pages say how to load data: the Data sets page until anything is
// loaded, the Mapping page until there is a SOM.
TEST_F(HelpTest, TheEmptyPagesSayHowToLoadData)
{
  auto* hint = gui->findChild<QLabel*>(QStringLiteral("data sets hint"));
  auto* mapping = gui->findChild<QLabel*>(QStringLiteral("mapping hint"));
  ASSERT_NE(hint, nullptr);
  ASSERT_NE(mapping, nullptr);
  EXPECT_TRUE(hint->isVisible());
  for (const char* way : {"File, Add data set...", "File, Open session...", "Help, Quick guide"})
    EXPECT_TRUE(hint->text().contains(QLatin1String(way))) << way;
  gui->GetTabs()->setCurrentIndex(1);
  EXPECT_TRUE(mapping->isVisible());
  EXPECT_TRUE(mapping->text().contains(QLatin1String("File, Add data set...")));

  WriteFile(dir.filePath(QStringLiteral("a.csv")), "x,y\n0.1,0.2\n0.3,0.4\n");
  gui->OpenFiles({dir.filePath(QStringLiteral("a.csv"))});
  EXPECT_TRUE(mapping->isVisible()); // data, but no map
  WriteFile(dir.filePath(QStringLiteral("map.sm")),
            "ShoalMark 0.1\nSOM\nmap\n2\n2\n1\n0.1 0.2\n0.3 0.4\n");
  gui->OpenFiles({dir.filePath(QStringLiteral("map.sm"))});
  EXPECT_FALSE(mapping->isVisible());
  gui->GetTabs()->setCurrentIndex(0);
  EXPECT_FALSE(hint->isVisible());
  QTreeWidget* table = gui->GetTables()->GetTable();
  ASSERT_EQ(table->topLevelItemCount(), 2);
  while (table->topLevelItemCount() > 0) {
    table->topLevelItem(0)->setSelected(true);
    gui->RemoveDS();
  }
  EXPECT_TRUE(hint->isVisible());
  gui->GetTabs()->setCurrentIndex(1);
  EXPECT_TRUE(mapping->isVisible());
}

// Files from the command line: sessions first, then the data files in their
// order, each refused one with the box "Add data set..." shows, naming it.
TEST_F(HelpTest, FilesOpenedAsTheCommandLineOpensThem)
{
  const QString good = dir.filePath(QStringLiteral("good.csv"));
  const QString bad = dir.filePath(QStringLiteral("bad.csv"));
  const QString missing = dir.filePath(QStringLiteral("missing.sm"));
  const QString session = dir.filePath(QStringLiteral("s.json"));
  const QString unnamed = dir.filePath(QStringLiteral("plain"));
  WriteFile(good, "a,b\n0.1,0.2\n0.3,0.4\n");
  WriteFile(bad, "a,b\n0.1,0.2\n0.3,n/b\n");
  WriteFile(dir.filePath(QStringLiteral("map.sm")),
            "ShoalMark 0.1\nSOM\nmap\n2\n2\n1\n0.1 0.2\n0.3 0.4\n");
  WriteFile(session, QByteArray("{\"shoalmark-session\": 1, \"page\": 0, \"dataSets\": [{\"name\": "
                                "\"map\", \"type\": 0, \"path\": \"") +
                         QFile::encodeName(dir.filePath(QStringLiteral("map.sm"))) +
                         "\", \"width\": 2, \"height\": 1, \"hexagonal\": false, \"size\": -1, "
                         "\"modified\": -1}], \"records\": [], \"currentRecord\": -1}");
  // A session without the extension is told by its first character.
  QFile::copy(session, unnamed);
  EXPECT_TRUE(SessionCommands::LooksLikeSession(session));
  EXPECT_TRUE(SessionCommands::LooksLikeSession(unnamed));
  EXPECT_FALSE(SessionCommands::LooksLikeSession(good));
  EXPECT_FALSE(SessionCommands::LooksLikeSession(missing));
  EXPECT_TRUE(SessionCommands::LooksLikeSession(dir.filePath(QStringLiteral("gone.json"))));

  ModalAnswer answer({ModalAnswer::Accept(), ModalAnswer::Accept()});
  gui->OpenFiles({bad, good, session, missing});
  EXPECT_TRUE(answer.done());
  EXPECT_EQ(answer.unexpected(), 0);
  ASSERT_EQ(answer.seen().size(), 2u);
  EXPECT_EQ(answer.seen()[0].title, "File Error");
  EXPECT_TRUE(answer.seen()[0].text.startsWith(QLatin1String("Could not read \"bad.csv\":\n")))
      << answer.seen()[0].text.toStdString();
  EXPECT_EQ(answer.seen()[1].title, "File Error");
  EXPECT_EQ(answer.seen()[1].text, "File could not be opened for some reason.\nCheck that "
                                   "\"missing.sm\" exists and that you may read it.");
  // The session's map first, then the good file.
  DSContainer* store = DSContainer::GetMe();
  ASSERT_EQ(store->GetNumberOfArrays(), 2);
  EXPECT_EQ(store->GetDSName(0), "map");
  EXPECT_EQ(store->GetDSName(1), "good");
  EXPECT_EQ(gui->GetTables()->GetTable()->topLevelItemCount(), 2);
}
