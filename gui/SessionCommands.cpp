/*
 * Saves the working state to a session file and brings it back: data sets, settings records, page
 * and camera. Save gathers them into one SessionFile; OpenFile restores them in the order they
 * depend on each other, data sets before records, records before the render, the render before the
 * camera. Open and OpenLast only find a path for OpenFile. A finished save or open ends in
 * Remember, which stores the path that OfferLastSession and OpenLast read. OfferLastSession has to
 * run before these, since it sets the action and the bar they use.
 */
#include "gui/SessionCommands.h"

#include "data/DSContainer.h"
#include "gui/GuiDataTables.h"
#include "gui/GuiVisSetup.h"
#include "gui/NameText.h"
#include "gui/RecentFolders.h"
#include "gui/UnsavedDataSets.h"
#include "scene/Renderer.h"
#include "state/SessionDataSets.h"
#include "state/SessionFile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QTabWidget>

#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <iostream>

namespace {
const char* const lastSessionKey = "last session";

// Paths are held as bytes in the file system's encoding, as QFile::encodeName makes them; this is
// the way back to text for messages.
QString ShownPath(const std::string& bytes)
{
  return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// A camera VTK can use: distinct position and focal point, a view up that is
// not along the view.
bool CameraFits(const SessionFile::Camera& c)
{
  double along[3], up[3], cross[3];
  for (int i = 0; i < 3; ++i) {
    along[i] = c.focalPoint[size_t(i)] - c.position[size_t(i)];
    up[i] = c.viewUp[size_t(i)];
  }
  vtkMath::Cross(along, up, cross);
  // The cross product vanishes when the view up lies along the view. From (0,0,10) to the origin,
  // up (0,0,1) gives length 0 and fails, while up (0,1,0) gives length 10 and passes. The limit
  // scales with both lengths, so the size of the scene does not matter, and a zero view up fails
  // as well.
  return vtkMath::Norm(along) > 0 &&
         vtkMath::Norm(cross) > 1e-9 * vtkMath::Norm(along) * vtkMath::Norm(up);
}

// The session file dialog, in the folder sessions were last saved or opened
// in; the chosen file's absolute path, or empty when the user cancels.
QString AskForSessionPath(QWidget* parent, bool saving)
{
  QFileDialog dialog(parent,
                     saving ? QStringLiteral("Save session") : QStringLiteral("Open session"),
                     RecentFolders::Start(QStringLiteral("session"), QDir::currentPath()),
                     saving ? QStringLiteral("Sessions (*.json)")
                            : QStringLiteral("Sessions (*.json);;All files (*)"));
  dialog.setObjectName(saving ? QStringLiteral("save session dialog")
                              : QStringLiteral("open session dialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (saving) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added when the typed name has no suffix: "trial" becomes "trial.json".
    dialog.setDefaultSuffix(QStringLiteral("json"));
    dialog.selectFile(QStringLiteral("session.json"));
  } else {
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return QString();
  const QString path = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
  // Reached only with a chosen file, so a cancelled dialog leaves the remembered folder alone.
  RecentFolders::Remember(QStringLiteral("session"), path);
  return path;
}
} // namespace

SessionCommands::SessionCommands(QWidget* w, Renderer* r, GuiDataTables* t, GuiVisSetup* s,
                                 QTabWidget* pages)
    : QObject(w), window(w), ren(r), tables(t), setup(s), tabs(pages)
{
}

void SessionCommands::OfferLastSession(QAction* entry, QWidget* bar, QLabel* barText)
{
  lastSession = entry;
  lastSessionBar = bar;
  const QString last = QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark"))
                           .value(QLatin1String(lastSessionKey))
                           .toString();
  // The stored path can outlive its file, so the file is looked for before the session is offered.
  const bool offered = !last.isEmpty() && QFileInfo(last).isFile();
  barText->setText(QStringLiteral("Last session: %1").arg(last));
  lastSessionBar->setVisible(offered);
  lastSession->setEnabled(offered);
  lastSession->setToolTip(offered ? last : QString());
}

// The suffix alone is enough, even for a file that does not exist. Any other file counts when the
// first character that is not a space, within its first 4096 bytes, is an opening brace. This is a
// quick guess; SessionFile::Load decides whether the content can be read.
bool SessionCommands::LooksLikeSession(const QString& path)
{
  if (path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
    return true;
  // Reading a pipe would wait for a writer: only regular files are looked into.
  const QFileInfo info(path);
  if (!info.isFile())
    return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  for (const char c : file.read(4096)) {
    if (c == '{')
      return true;
    // The cast matters where char is signed: a byte above 127 would otherwise turn negative and
    // become a huge code point.
    if (!QChar::isSpace(static_cast<unsigned char>(c)))
      return false;
  }
  return false;
}

void SessionCommands::Save()
{
  DSContainer* store = DSContainer::GetMe();
  if (store->GetNumberOfArrays() == 0) {
    QMessageBox::information(
        window, QStringLiteral("Nothing to save"),
        QStringLiteral(
            "There are no data sets to keep in a session. Add data sets first,\nplease.\n"
            "File, Add data set... (Ctrl+O) loads one."),
        QMessageBox::Ok);
    return;
  }
  const QString path = AskForSessionPath(window, true);
  if (path.isEmpty())
    return;
  const std::string file = QFile::encodeName(path).toStdString();
  SessionFile session;
  std::vector<bool> written;
  try {
    // Data sets without a file of their own are written beside the session here, before the
    // session itself. `written` marks them by index, for the clean-up and the new sources below.
    session.dataSets = SessionDataSets::Describe(file, written);
  } catch (const SessionDataSets::NotWrittenException& e) {
    QMessageBox::information(
        window, QStringLiteral("Could not save session"),
        QStringLiteral(
            "The data set \"%1\" has no file of its own and could not be written\nbeside the "
            "session as %2:\n%3.\nThe session was not saved.\nSave the session into a folder "
            "you may write to.")
            .arg(NameText::ToText(e.dataSet()), ShownPath(e.file()),
                 QString::fromStdString(e.reason())),
        QMessageBox::Ok);
    return;
  }
  // The call also fills in session.currentRecord, through its argument.
  session.records = setup->GetRecords(session.currentRecord);
  session.page = tabs->currentIndex();
  if (ren && ren->GetNumberOfGlyphs() >= 0) {
    vtkCamera* c = ren->GetVTKRenderer()->GetActiveCamera();
    // Tells OpenFile that there is a view to restore; without it the camera is left as the render
    // places it.
    session.camera.set = true;
    c->GetPosition(session.camera.position.data());
    c->GetFocalPoint(session.camera.focalPoint.data());
    c->GetViewUp(session.camera.viewUp.data());
    session.camera.viewAngle = c->GetViewAngle();
    session.camera.mapView = ren->GetMapView();
  }
  try {
    session.Save(file);
  } catch (const SessionFile::FileNotWrittenException&) {
    // `written` goes along so that files made for this save can be told from those the data sets
    // already had.
    SessionDataSets::Discard(session.dataSets, written);
    QMessageBox::information(window, QStringLiteral("Could not save session"),
                             QStringLiteral("The session could not be written to this file.\nA "
                                            "file that was there is unchanged.\nChoose a folder "
                                            "you may write to, with space left."),
                             QMessageBox::Ok);
    return;
  }
  // The files written for it are these data sets' own from now on.
  for (size_t i = 0; i < written.size(); ++i)
    if (written[i])
      store->SetSource(int(i), SessionDataSets::Stamp(session.dataSets[i].path));
  // Reached only once the session file is written. After either failure above, the data sets keep
  // the sources they had and still count as they did before.
  UnsavedDataSets::SessionSaved();
  std::cout << "session saved: " << file << std::endl;
  Remember(path);
}

void SessionCommands::Open()
{
  const QString path = AskForSessionPath(window, false);
  if (path.isEmpty())
    return;
  OpenFile(path);
}

void SessionCommands::OpenLast()
{
  const QString path = QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark"))
                           .value(QLatin1String(lastSessionKey))
                           .toString();
  if (path.isEmpty())
    return;
  // The file may have gone since the session was offered. The stored path is kept, so the session
  // can be offered again if the file comes back.
  if (!QFileInfo(path).isFile()) {
    QMessageBox::information(window, QStringLiteral("Could not open session"),
                             QStringLiteral("The last session, %1, is gone.\nOpen another one: "
                                            "File, Open session... (Ctrl+Shift+O).")
                                 .arg(path),
                             QMessageBox::Ok);
    lastSession->setEnabled(false);
    lastSessionBar->hide();
    return;
  }
  OpenFile(path);
}

// Returns false, with nothing changed, when the file cannot be read as a session or the user keeps
// the present data sets. Once the replacement starts it returns true, even if some data sets could
// not be loaded.
bool SessionCommands::OpenFile(const QString& path)
{
  const std::string file = QFile::encodeName(path).toStdString();
  const QString shown = QFileInfo(path).fileName();
  SessionFile session;
  try {
    // Loaded into a local before anything else, so a bad file is turned down while the present
    // data is still whole.
    session = SessionFile::Load(file);
  } catch (const SessionFile::NewerVersionException& e) {
    QMessageBox::information(
        window, QStringLiteral("Session of a newer version"),
        QStringLiteral(
            "\"%1\" was saved by a newer version of ShoalMark (session format %2).\nThis "
            "version reads session format %3 and older only. Nothing was changed.\nOpen it with "
            "the newer version of ShoalMark.")
            .arg(shown)
            .arg(e.foundVersion())
            .arg(SessionFile::version),
        QMessageBox::Ok);
    return false;
  } catch (const SessionFile::BadSessionException& e) {
    QMessageBox::information(
        window, QStringLiteral("Could not open session"),
        QStringLiteral("\"%1\" is not a session this program can read:\n%2.\nNothing was "
                       "changed.\nOpen a file saved by File, Save session...; data files are "
                       "added by File, Add data set...")
            .arg(shown, NameText::ToText(e.reason())),
        QMessageBox::Ok);
    return false;
  }
  DSContainer* store = DSContainer::GetMe();
  // An empty container has nothing to lose, so the question is left out then. No is the default
  // button.
  if (store->GetNumberOfArrays() > 0 &&
      QMessageBox::question(
          window, QStringLiteral("Replace the data sets?"),
          QStringLiteral(
              "Opening \"%1\" replaces %2 loaded now and every settings record.\nOpen the "
              "session?")
              .arg(shown, store->GetNumberOfArrays() == 1
                              ? QStringLiteral("the data set")
                              : QStringLiteral("the %1 data sets").arg(store->GetNumberOfArrays())),
          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return false;

  std::vector<SessionDataSets::Opened> opened;
  {
    // Puts the cursor back at the end of the block, also when Read throws.
    struct Busy
    {
      Busy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
      ~Busy() { QApplication::restoreOverrideCursor(); }
    } busy;
    // Everything is read before the old sets are removed. Entry i of the result belongs to entry i
    // of session.dataSets, which the loop below relies on.
    opened = SessionDataSets::Read(session.dataSets);
  }
  while (store->GetNumberOfArrays() > 0)
    store->RemoveDS(store->GetNumberOfArrays() - 1);
  // Refilled while the container is empty, so the tables drop the old sets; the new ones are
  // announced one by one with DataSetAdded.
  tables->Refill();
  QStringList problems;
  for (size_t i = 0; i < opened.size(); ++i) {
    const SessionFile::DataSet& d = session.dataSets[i];
    // A set with a problem is skipped and listed for the message at the end, and the rest still
    // load. Since each accepted set is stored before the next is checked, the first of two names
    // that look alike wins.
    std::string problem = opened[i].problem;
    // Two names every list shows alike could not be told apart.
    if (problem.empty() && NameText::IsTaken(d.name))
      problem = "has a name that looks like that of a data set before it";
    if (!problem.empty()) {
      problems << QStringLiteral("\"%1\": %2 %3")
                      .arg(NameText::ToText(d.name), ShownPath(d.path),
                           QString::fromStdString(problem));
      continue;
    }
    store->AddDS(opened[i].array, opened[i].width, opened[i].height, opened[i].type,
                 opened[i].topology);
    store->SetSource(store->GetDSID(d.name), opened[i].source);
    // Sent after the set and its source are stored, so a receiver finds both in the container.
    emit DataSetAdded(NameText::ToText(d.name));
  }
  // Comes after the data sets, so that the sets the records name are in the container as far as
  // they could be loaded.
  setup->SetRecords(session.records, session.currentRecord);

  // The view as it was: the current record rendered, then the camera.
  int page = session.page;
  if (page == 2) {
    // Tested from left to right: RenderCurrent runs only if the setup really stands at the saved
    // record. RenderCurrent may also fail, for example when a needed set is missing, and page 1 is
    // shown instead of a view without its scene.
    const bool rendered = session.currentRecord >= 0 &&
                          setup->GetCurrentSettingsIndex() == session.currentRecord &&
                          setup->RenderCurrent();
    if (!rendered)
      page = 1;
    else if (session.camera.set && CameraFits(session.camera)) {
      vtkCamera* c = ren->GetVTKRenderer()->GetActiveCamera();
      c->SetPosition(session.camera.position.data());
      c->SetFocalPoint(session.camera.focalPoint.data());
      c->SetViewUp(session.camera.viewUp.data());
      c->SetViewAngle(session.camera.viewAngle);
      // VTK keeps the near and far planes of the earlier view, so without this parts of the scene
      // could be cut off from the new position.
      ren->GetVTKRenderer()->ResetCameraClippingRange();
      // The flat map is a view of its own, placed anew.
      if (session.camera.mapView)
        ren->MapView();
      ren->GetRenderWindow()->Render();
    }
  }
  // Comes last, so the page appears with its scene and camera already in place.
  tabs->setCurrentIndex(page);
  std::cout << "session opened: " << file << std::endl;
  // A session opened in part is remembered too, since it can be completed and saved again.
  Remember(path);
  if (!problems.isEmpty())
    QMessageBox::information(
        window, QStringLiteral("Session opened in part"),
        QStringLiteral("These data sets of the session were not loaded:\n") +
            problems.join(QLatin1Char('\n')) +
            QStringLiteral("\nThe other data sets and all settings records were loaded.\nAdd the "
                           "missing files with File, Add data set..., then save the session "
                           "again."),
        QMessageBox::Ok);
  return true;
}

void SessionCommands::Remember(const QString& path)
{
  window->setWindowTitle(QStringLiteral("ShoalMark - %1").arg(QFileInfo(path).fileName()));
  QSettings(QStringLiteral("ShoalMark"), QStringLiteral("ShoalMark"))
      .setValue(QLatin1String(lastSessionKey), path);
  lastSession->setEnabled(true);
  lastSession->setToolTip(path);
  // Once a session is open or saved the bar's offer is out of date, but the menu entry stays on
  // and now leads to this file.
  lastSessionBar->hide();
}
