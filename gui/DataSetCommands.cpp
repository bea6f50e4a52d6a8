/*
 * Carries out the commands on data sets: adding and importing files, saving, removing,
 * normalising, training a map, exporting winners and grouping map nodes. Commands that bring in a
 * new set share one path: a free name is settled, DSContainer::AddDS stores the array, and
 * Announce() then tells the listeners about a set that is already there. Cancelling a name
 * question ends that path before anything of the file or command is stored. Commands on an
 * existing set take its name from the tables and look the array up in DSContainer. Training
 * computes in a worker thread while a local event loop keeps the window alive; the other commands
 * work in the calling thread.
 */
#include "gui/DataSetCommands.h"

#include "data/CsvReader.h"
#include "data/DSContainer.h"
#include "data/DataReader.h"
#include "data/DataSetFiles.h"
#include "data/MapGrouping.h"
#include "data/NamesFile.h"
#include "data/Normalizer.h"
#include "data/SomPakFile.h"
#include "data/SomTrainer.h"
#include "data/WinnersTable.h"
#include "gui/CsvImport.h"
#include "gui/ExportWinnersDialog.h"
#include "gui/GroupDialog.h"
#include "gui/GuiDataTables.h"
#include "gui/GuiNormDialog.h"
#include "gui/GuiVisSetup.h"
#include "gui/NameText.h"
#include "gui/RecentFolders.h"
#include "gui/TrainDialog.h"
#include "gui/UnsavedDataSets.h"
#include "state/SessionDataSets.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

#include <vtkFloatArray.h>
#include <vtkIndent.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <iostream>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace {
const char* const fileError = "File Error";
// The count in this text is fixed, while the commands test DSContainer::maxDataSets. A change of
// that limit has to be repeated here.
const char* const storeFull =
    "There are already 256 data sets in your data set list.\nCan not add more. Aborting.\n"
    "Remove data sets you no longer need first: DS, Remove data set from list.";
const char* const strangeError =
    "Some strange error occured that the programmer of\nthis application did not think of. "
    "Aborting.\nThe program may have run short of memory: close other programs or load a "
    "smaller file.";
// The last line of a box about a file's contents.
const char* const formatsHint = "Help, File formats lists the formats ShoalMark reads.";
const char* const collisionLabel =
    "The data set you are loading has a name that already\nexists in your data set "
    "list or is empty.Choose another name please:";

// Reads both texts as Latin-1, so a two-byte UTF-8 character would show as two characters. The
// overload below takes a text that is already decoded.
void Inform(QWidget* parent, const char* title, const char* text)
{
  QMessageBox::information(parent, QString::fromLatin1(title), QString::fromLatin1(text),
                           QMessageBox::Ok);
}

void Inform(QWidget* parent, const char* title, const QString& text)
{
  QMessageBox::information(parent, QString::fromLatin1(title), text, QMessageBox::Ok);
}

// Qt's own dialog, so the program behaves the same on every desktop. The
// folder it starts in is the one this kind of dialog was last used in.
QStringList AskForExistingFiles(QWidget* parent, const char* name, const QString& kind,
                                const QString& directory, bool several)
{
  // `kind` is the key under which RecentFolders keeps the folder, so adding and importing each
  // return to their own. `name` is only the dialog's object name.
  QFileDialog dialog(parent);
  dialog.setObjectName(QString::fromLatin1(name));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dialog.setViewMode(QFileDialog::List);
  dialog.setDirectory(RecentFolders::Start(kind, directory));
  dialog.setModal(true);
  // Cancel gives an empty list, which the callers take as nothing to do. The folder is remembered
  // from an accepted choice only.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return QStringList();
  RecentFolders::Remember(kind, dialog.selectedFiles().first());
  return dialog.selectedFiles();
}

QString AskForExistingFile(QWidget* parent, const char* name, const QString& kind,
                           const QString& directory)
{
  // value(0) gives an empty string for an empty list, so a caller recognises Cancel by isEmpty().
  return AskForExistingFiles(parent, name, kind, directory, false).value(0);
}

std::string NameOf(vtkFloatArray* array)
{
  // VTK returns null for an array that was never named, and a std::string must not be made from
  // null. Such an array counts as having an empty name.
  const char* name = array->GetName();
  return name ? std::string(name) : std::string();
}

// Reading a pipe that nobody writes to would freeze the window: the readers
// here take regular files only (links to them included).
bool IsRegularFile(QWidget* parent, const QString& filename)
{
  struct stat st;
  // stat() follows links, so a link to a regular file passes. It does not open the file either, so
  // asking about a pipe cannot block.
  if (::stat(QFile::encodeName(filename).constData(), &st) != 0 || S_ISREG(st.st_mode))
    return true; // a missing file is reported by the reader
  Inform(parent, fileError,
         "This is not a regular file (it is a pipe, a device or a\nsocket): only regular files can "
         "be opened.\nSave the data into a file first, then add that file.");
  return false;
}

const char* const inPlaceQuestion =
    "This folder takes no new files: overwrite in place, without a safety copy?";
// Save() picks between this text and the next by whether the failed write was in place: here the
// old file is still whole, there it has been overwritten in part.
const char* const notWritten = "The file could not be written completely (is the disk full?).\nThe "
                               "file that was there is unchanged.\n"
                               "Free some space, or save into another folder.";
const char* const notWrittenInPlace =
    "The file could not be written completely (is the disk full?).\nIt was overwritten in place "
    "and is now incomplete.\nFree some space and save it again.";
const char* const notWritable = "The filename you specified could not be written to.\n"
                                "Choose a folder you may write to, or another name.";

// What to check when a file cannot be opened, naming it.
QString NotOpened(const QString& filename)
{
  return QStringLiteral("File could not be opened for some reason.\nCheck that \"%1\" exists and "
                        "that you may read it.")
      .arg(QFileInfo(filename).fileName());
}
} // namespace

// The window becomes the QObject parent and deletes this object with itself. The tables and the
// setup are only pointed to, so they have to live as long as commands can run.
DataSetCommands::DataSetCommands(QWidget* w, GuiDataTables* t, GuiVisSetup* s)
    : QObject(w), window(w), tables(t), setup(s)
{
}

// Call this after the set is in the store, since a directly connected slot may look it up at once.
// The signal with the name goes out before the one without.
void DataSetCommands::Announce(const std::string& name)
{
  emit DataSetAdded(NameText::ToText(name));
  emit DataSetAdded();
}

bool DataSetCommands::AskForName(vtkFloatArray* array, const QString& label,
                                 const QString& suggestion)
{
  // Read once, before the first question. When a caller's loop asks again because the name just
  // given was refused, that name is the current one here and is turned down without the caller's
  // help.
  const QString current = NameText::ToText(NameOf(array));
  for (;;) {
    bool ok = false;
    const QString text = QInputDialog::getText(window, QStringLiteral("Name Collision"), label,
                                               QLineEdit::Normal, suggestion, &ok);
    // Cancel leaves the array with the name it had. The callers then give up the whole file or
    // command.
    if (!ok)
      return false;
    // An unchanged, empty or already stored name brings the same question back with the same
    // suggestion. Names a caller has settled but not stored yet are unknown here, so the caller
    // has to check those itself.
    if (text == current || text.isEmpty() || NameText::IsTaken(text.toStdString()))
      continue;
    array->SetName(text.toStdString().c_str());
    return true;
  }
}

void DataSetCommands::Add()
{
  const QStringList files = AskForExistingFiles(window, "sm file open dialog",
                                                QStringLiteral("add"), QDir::currentPath(), true);
  // Each CSV file shows its preview, until the user adds the rest as detected.
  bool preview = true;
  // The switch goes one way: once AddFile() returns true, the later files get no preview. A file
  // that fails or is cancelled does not stop the loop, and the next one still has its turn.
  for (int i = 0; i < files.size(); ++i)
    if (AddFile(files[i], preview, i + 1, int(files.size())))
      preview = false;
}

void DataSetCommands::AddFile(const QString& filename)
{
  // Adds one file without a preview, so delimited text is read with the roles detected for it.
  AddFile(filename, false, 1, 1);
}

// The result does not say whether the file was added. It is true when the user asked in the
// preview to have the remaining files added as detected.
bool DataSetCommands::AddFile(const QString& filename, bool preview, int fileNumber, int files)
{
  DSContainer* store = DSContainer::GetMe();
  if (!IsRegularFile(window, filename))
    return false;
  // Lives outside the try block so that the user's choice about the remaining files still reaches
  // Add() when storing this one fails.
  bool restAsDetected = false;
  try {
    // As the file was before it was read: a later change shows.
    DSContainer::SourceFile source = SessionDataSets::Stamp(
        QFile::encodeName(QFileInfo(filename).absoluteFilePath()).toStdString());
    std::vector<DataSetFiles::Set> sets;
    // A file that cannot be read is reported as before, without a preview.
    if (preview && QFileInfo(filename).isReadable() &&
        DataSetFiles::Detect(filename.toStdString()) == DataSetFiles::Delimited) {
      // The preview does its own reading and hands back finished sets, so nothing is read again
      // below. Cancel there skips this file alone.
      CsvImport::Outcome chosen = CsvImport::Run(window, filename, fileNumber, files);
      if (chosen.cancelled)
        return false;
      restAsDetected = chosen.restAsDetected;
      sets = std::move(chosen.sets);
      // No file holds them so: a session writes them beside itself, Quit asks for them.
      if (chosen.madeHere)
        source = DSContainer::SourceFile();
    } else {
      sets = DataSetFiles::Read(filename.toStdString());
    }
    // Counts all sets of the file together: if it holds three and there is room for two, none is
    // stored. The exception leads to the same message as a full store met later by AddDS.
    if (store->GetNumberOfArrays() + int(sets.size()) > DSContainer::maxDataSets)
      throw DSContainer::MaxDataSetNumberReachedException();
    // All names are settled before anything is stored, so a file is stored whole or not at all.
    std::vector<std::string> names;
    // Finds names already given to earlier sets of this same file. The store does not know them
    // yet, so NameText::IsTaken() cannot report them.
    auto settled = [&](const std::string& name) {
      return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const DataSetFiles::Set& set : sets) {
      vtkFloatArray* array = set.array;
      const std::string name = NameOf(array);
      // Asks when the name is empty, stored already, or used twice within the file. The suggestion
      // adds the number of stored sets: "fish" with 5 sets in the store becomes "fish 5".
      if (name.empty() || NameText::IsTaken(name) || settled(name)) {
        const QString suggestion =
            NameText::ToText(name) + QLatin1Char(' ') + QString::number(store->GetNumberOfArrays());
        for (;;) {
          // Leaves with nothing stored, even if other sets of the file have their names already.
          // The choice for the remaining files is still passed on.
          if (!AskForName(array, QString::fromLatin1(collisionLabel), suggestion))
            return restAsDetected;
          // AskForName() has checked the new name against the store; this checks it against the
          // file's other sets. Both have to agree before the loop ends.
          if (!settled(NameOf(array)))
            break;
        }
      }
      // Read back from the array, because AskForName() may have changed it since `name` was taken.
      names.push_back(NameOf(array));
    }
    for (const DataSetFiles::Set& set : sets) {
      std::cout << " ////////" << std::endl;
      // Storing comes first: SetSource() needs the id, which is looked up by name, and that works
      // because the name was settled as unique. The announcement follows once the source is
      // recorded too.
      store->AddDS(set.array, set.width, set.height, set.type, set.topology);
      store->SetSource(store->GetDSID(NameOf(set.array)), source);
      Announce(NameOf(set.array));
    }
  } catch (const DataReader::FileNotOpenedException&) {
    Inform(window, fileError, NotOpened(filename));
  } catch (const DataReader::WrongFormatException&) {
    Inform(window, fileError,
           QStringLiteral("This file is not in \"ShoalMark 0.1\" format.\n\"%1\": %2")
               .arg(QFileInfo(filename).fileName(), QLatin1String(formatsHint)));
  } catch (const DataReader::UnknownDSTypeException&) {
    Inform(window, fileError,
           QStringLiteral("The type of the data set in this file is not known.\nKnown types are "
                          "DATA, CLUSTER and SOM.\nAborting.\n\"%1\": its second line must be "
                          "one of them.")
               .arg(QFileInfo(filename).fileName()));
  } catch (const DataReader::NotEnoughFloatsException&) {
    Inform(window, fileError,
           QStringLiteral("Values given for dimension and number of data points\nis not consistent "
                          "with number of float values that\ncould be read from file.\nAborting."
                          "\n\"%1\": correct its counts or its values (Help, File formats).")
               .arg(QFileInfo(filename).fileName()));
  } catch (const DSContainer::MaxDataSetNumberReachedException&) {
    Inform(window, fileError, storeFull);
  } catch (const CsvReader::FormatException& e) {
    Inform(window, fileError,
           QStringLiteral("Could not read \"%1\":\n%2\nCorrect the file at that place and add it "
                          "again.")
               .arg(QFileInfo(filename).fileName(), QString::fromUtf8(e.what())));
  } catch (const SomPakFile::FormatException& e) {
    Inform(window, fileError,
           QStringLiteral("Could not read \"%1\" as a SOM_PAK file:\n%2\nCorrect the file at that "
                          "place and add it again.")
               .arg(QFileInfo(filename).fileName(), QString::fromUtf8(e.what())));
  } catch (const std::exception&) {
    // e.g. too little memory for the values; the program goes on
    Inform(window, fileError, strangeError);
  }
  // Also reached after an error box, so one bad file does not bring the previews back for the
  // files after it.
  return restAsDetected;
}

void DataSetCommands::Import()
{
  DSContainer* store = DSContainer::GetMe();
  DataReader reader;
  const QString filename = AskForExistingFile(window, "ml file import dialog",
                                              QStringLiteral("import"), QStringLiteral("../data/"));
  if (filename.isEmpty() || !IsRegularFile(window, filename))
    return;
  try {
    // Taken before the file is read, so a change made while reading or later can be told from the
    // state that was imported.
    const DSContainer::SourceFile source = SessionDataSets::Stamp(
        QFile::encodeName(QFileInfo(filename).absoluteFilePath()).toStdString());
    reader.Init();
    reader.ReadMLFile(filename.toStdString());
    vtkFloatArray* array = reader.GetDataArray();
    array->PrintSelf(std::cout, vtkIndent(3));
    // An import always asks for a name, even if the one in the file is free. Cancel drops the
    // array that was read.
    if (!AskForName(array, QStringLiteral("Choose a name please:"),
                    NameText::ToText(NameOf(array))))
      return;
    // The source is attached through the id found by name, so the array needs its final name
    // before this line.
    store->AddDS(array, reader.GetDimensionX(), reader.GetDimensionY(), reader.GetFormat());
    store->SetSource(store->GetDSID(NameOf(array)), source);
    // Only an import gives it: Quit asks while it is neither saved nor in a saved session.
    UnsavedDataSets::MadeHere(array);
    Announce(NameOf(array));
  } catch (const DataReader::FileNotOpenedException&) {
    Inform(window, fileError, NotOpened(filename));
  } catch (const DataReader::WrongMLFormatException&) {
    Inform(window, fileError,
           "This file is not in \"CDataset 0.1\" format.\nFile, Add data set... reads ShoalMark, "
           "CSV and SOM_PAK files.");
  } catch (const DataReader::NotFiniteException& e) {
    const std::string text = "Values that are not finite numbers cannot be imported:\n" +
                             e.reason() +
                             ".\nAborting.\nReplace those values in the file and import it again.";
    Inform(window, fileError, text.c_str());
  } catch (...) {
    Inform(window, fileError, strangeError);
  }
}

void DataSetCommands::Save()
{
  const std::string name = tables->GetCurrentName();
  if (name.empty()) {
    Inform(window, "Could not save",
           "No data set is selected. Select a data set and try again,\nplease.\n"
           "Click its row on the Data sets page, then File, Save selected data set...");
    return;
  }
  QString filename;
  // Points into the list from SaveTypes() and is used after the dialog is gone, so that list has
  // to outlive this block.
  const DataSetFiles::SaveType* type = nullptr;
  {
    // Gone before any box of the save itself comes up.
    QFileDialog dialog(window, QStringLiteral("Choose a filename to save under"),
                       RecentFolders::Start(QStringLiteral("save"), QStringLiteral("../data/")));
    dialog.setObjectName(QStringLiteral("save file dialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    // The filters are listed in the order of SaveTypes(), so a position in one is a position in
    // the other. Both lookups below depend on that.
    for (const DataSetFiles::SaveType& t : DataSetFiles::SaveTypes())
      filters << QString::fromLatin1(t.filter);
    dialog.setNameFilters(filters);
    // The chosen type's suffix is added to a name without one, before Qt asks about replacing a
    // file.
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, filters](const QString& filter) {
              // indexOf() gives -1 for an unknown filter; max turns that into 0, the first type,
              // instead of an index that at() would reject.
              const int i = std::max(0, int(filters.indexOf(filter)));
              dialog.setDefaultSuffix(
                  QString::fromLatin1(DataSetFiles::SaveTypes().at(std::size_t(i)).suffix));
            });
    dialog.setModal(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return;
    filename = dialog.selectedFiles().first();
    RecentFolders::Remember(QStringLiteral("save"), filename);
    type = &DataSetFiles::SaveTypes().at(
        std::size_t(std::max(0, int(filters.indexOf(dialog.selectedNameFilter())))));
  }
  bool inPlace = false;
  // Runs at most twice. The first try asks for an ordinary save; only a Yes to overwriting in
  // place leads to the second, and every other outcome reaches the return at the end of the body.
  for (;;) {
    try {
      type->Save(filename.toStdString(), name, inPlace);
      // Reached only when Save() has returned without an exception, so a set whose save failed is
      // not marked as saved.
      UnsavedDataSets::Saved(DSContainer::GetMe()->GetDS(name));
    } catch (const DataReader::InPlaceOnlyException&) {
      // The test of `inPlace` comes first, so the question is not put again if the second try ends
      // in the same exception. No is the default button, since a failed write in place costs the
      // old file.
      if (!inPlace && QMessageBox::question(window, QStringLiteral("Save in place?"),
                                            QString::fromLatin1(inPlaceQuestion),
                                            QMessageBox::Yes | QMessageBox::No,
                                            QMessageBox::No) == QMessageBox::Yes) {
        inPlace = true;
        continue;
      }
    } catch (const DataReader::FileNotWrittenException& e) {
      Inform(window, "Could not save", e.InPlace() ? notWrittenInPlace : notWritten);
    } catch (const DataReader::FileNotOpenedException&) {
      Inform(window, "Could not open file", notWritable);
    } catch (const DataReader::NotFiniteException& e) {
      const std::string text =
          "Nothing was saved: " + e.reason() + ".\nThe file format has no text for such values.\n";
      Inform(window, "Could not save", text.c_str());
    } catch (const SomPakFile::FormatException& e) {
      Inform(window, "Could not save",
             QString::fromUtf8(e.what()) +
                 QStringLiteral("\nChoose another file type in the save dialog."));
    } catch (const NamesFile::NotWrittenException& e) {
      // A separate message, because by now the data file is written and just the file of component
      // names is missing.
      QMessageBox::information(
          window, QStringLiteral("Could not save names"),
          QStringLiteral("The data set was saved, but the file of its component names\n%1\ncould "
                         "not be written.\nSave it again into a folder you may write to.")
              .arg(QString::fromStdString(e.Path())),
          QMessageBox::Ok);
    }
    return;
  }
}

void DataSetCommands::Remove()
{
  // The removal comes first, since the setup's widgets have to be refreshed from what is left
  // afterwards.
  tables->RemoveDS();
  setup->UpdateWidgets();
}

void DataSetCommands::Normalize()
{
  DSContainer* store = DSContainer::GetMe();
  if (store->GetNumberOfArrays() == 0) {
    Inform(window, "There are no data sets!",
           "Can't normalize data sets that don't exists...\n"
           "Load a SOM data set first: File, Add data set...");
    return;
  }
  const std::string source = tables->GetCurrentName();
  // The name is tested before the lookup, and the result again after it, so both no selection and
  // a name the store cannot resolve end in the message below.
  vtkFloatArray* data = source.empty() ? nullptr : store->GetDS(source);
  if (!data) {
    Inform(window, "No data set selected!",
           "Can't normalize since no data set is selected.\n"
           "Click a data set's row on the Data sets page first.");
    return;
  }
  GuiNormDialog dialog(data->GetNumberOfComponents(), window, "gnd", true);
  // Other data sets of the same dimension can lend their ranges (labels are no measurements).
  std::vector<std::string> others;
  // `shown` and `others` grow together, one as displayed text and one as stored names, so the
  // index the dialog returns for `shown` finds the name in `others`.
  QStringList shown;
  for (int i = 0; i < store->GetNumberOfArrays(); ++i) {
    const std::string name = store->GetDSName(i);
    vtkFloatArray* a = store->GetDS(name);
    // The source is left out because it is always a target itself. Equal numbers of components are
    // needed since the ranges are lent component by component.
    if (name != source && a && a->GetNumberOfComponents() == data->GetNumberOfComponents() &&
        store->GetDSType(name) != CLUSTER) {
      others.push_back(name);
      shown << NameText::ToText(name);
    }
  }
  dialog.OfferRangesOf(shown);
  if (dialog.exec() != QDialog::Accepted)
    return;
  // With the ranges of all of them, all of them are normalised at once: a
  // later command would count these copies among the data sets of the dimension.
  std::vector<std::string> targets = {source};
  // Left empty, it means that each target is scaled by its own values. The switch below chooses
  // between the plain Normalizer functions and their From versions by this alone.
  std::vector<vtkFloatArray*> ranges;
  std::string rangesName;
  const bool standardize = dialog.GetNormalizationType() == GuiNormDialog::Standardize;
  // The index is checked on both sides; one outside `others` leaves `ranges` empty, and the set is
  // then scaled by its own values.
  if (dialog.GetRangesOf() == GuiNormDialog::AnotherDataSet && dialog.GetRangesDataSet() >= 0 &&
      dialog.GetRangesDataSet() < static_cast<int>(others.size())) {
    rangesName = (standardize ? " with the statistics of " : " with the ranges of ") +
                 others[static_cast<size_t>(dialog.GetRangesDataSet())];
    ranges.push_back(store->GetDS(others[static_cast<size_t>(dialog.GetRangesDataSet())]));
  } else if (dialog.GetRangesOf() == GuiNormDialog::AllOfTheDimension) {
    rangesName = standardize ? " with shared statistics" : " with shared ranges";
    // The source stays first and the others follow. The ranges are then taken from all these sets,
    // the source included, so that their copies share one scale.
    targets.insert(targets.end(), others.begin(), others.end());
    for (const std::string& name : targets)
      ranges.push_back(store->GetDS(name));
  }
  // Checked before any computing and for all targets at once: a source with three others needs
  // four free places.
  if (store->GetNumberOfArrays() + static_cast<int>(targets.size()) > DSContainer::maxDataSets) {
    Inform(window, "Could not normalize", storeFull);
    return;
  }

  const int start = dialog.GetStartIdx();
  const int end = dialog.GetEndIdx();
  const int type = dialog.GetNormalizationType();
  const int component = dialog.GetComponent();
  const float min = dialog.GetMinVal();
  const float max = dialog.GetMaxVal();
  // Holds the results until every one is computed and named. A return inside the loop, after an
  // error or Cancel, therefore leaves the store untouched.
  std::vector<vtkSmartPointer<vtkFloatArray>> copies;
  for (const std::string& target : targets) {
    vtkFloatArray* in = store->GetDS(target);
    vtkSmartPointer<vtkFloatArray> normData = vtkSmartPointer<vtkFloatArray>::New();
    std::string newName = target;
    std::cout << "switching..." << std::endl;
    try {
      // The cases are the dialog's normalisation types as numbers, apart from Standardize. A type
      // added to the dialog needs a case here; until then the default ends the command with
      // nothing stored.
      switch (type) {
      case 0:
        newName += " normalized by tuple";
        Normalizer::byTuple(in, normData, start, end, min, max);
        break;
      case 1:
        newName += " normalized by component";
        if (ranges.empty())
          Normalizer::oneElement(in, normData, component, min, max);
        else
          Normalizer::oneElementFrom(ranges, in, normData, component, min, max);
        break;
      case 2:
        newName += " normalized by column";
        if (ranges.empty())
          Normalizer::allElements(in, normData, start, end, min, max);
        else
          Normalizer::allElementsFrom(ranges, in, normData, start, end, min, max);
        break;
      case 3:
        newName += " normalized all";
        if (ranges.empty())
          Normalizer::normAll(in, normData, start, end, min, max);
        else
          Normalizer::normAllFrom(ranges, in, normData, start, end, min, max);
        break;
      case GuiNormDialog::Standardize:
        newName += " standardized";
        if (ranges.empty())
          Normalizer::standardize(in, normData, start, end);
        else
          Normalizer::standardizeFrom(ranges, in, normData, start, end);
        break;
      default:
        return;
      }
    } catch (const std::exception&) {
      Inform(window, "Could not normalize", strangeError);
      return;
    }
    // By tuple uses no values from other sets, so its name does not mention any. Otherwise "a"
    // scaled with those of "b" becomes "a normalized all with the ranges of b".
    if (type != 0)
      newName += rangesName;
    normData->SetName(newName.c_str());
    normData->SetNumberOfComponents(in->GetNumberOfComponents());

    // the same normalisation done twice would replace the first result
    auto pending = [&](const std::string& name) {
      // Looks among the copies waiting to be stored, which NameText::IsTaken() cannot know. Names
      // are compared as displayed text, so two that would look the same in the list count as
      // equal.
      return std::any_of(copies.begin(), copies.end(), [&](vtkFloatArray* c) {
        return NameText::ToText(NameOf(c)) == NameText::ToText(name);
      });
    };
    if (NameText::IsTaken(newName) || pending(newName)) {
      // Adds the waiting copies to the stored count: with 5 sets stored and 2 copies ready, the
      // suggestion ends in 7.
      const QString suggestion = NameText::ToText(newName) + QLatin1Char(' ') +
                                 QString::number(store->GetNumberOfArrays() + copies.size());
      // AskForName() rejects names in the store, and the loop condition rejects those of waiting
      // copies. Cancel gives up all copies and not just this one.
      do {
        if (!AskForName(normData, QString::fromLatin1(collisionLabel), suggestion))
          return;
      } while (pending(NameOf(normData)));
    }
    copies.push_back(normData);
  }
  // copies[i] was made from targets[i], so the map size, type and topology are taken over from
  // there. Should the store turn out full here, the copies stored before that stay and have been
  // announced.
  for (size_t i = 0; i < copies.size(); ++i) {
    try {
      store->AddDS(copies[i], store->GetSOMwidth(targets[i]), store->GetSOMheight(targets[i]),
                   store->GetDSType(targets[i]), store->GetSOMtopology(targets[i]));
    } catch (const DSContainer::MaxDataSetNumberReachedException&) {
      Inform(window, "Could not normalize", storeFull);
      return;
    }
    Announce(NameOf(copies[i]));
  }
}

void DataSetCommands::Train()
{
  std::string source = tables->GetCurrentName();
  DSContainer* store = DSContainer::GetMe();
  // A counted reference and not a plain pointer: events are still handled while the worker reads
  // the array, so it must not depend on the store alone to stay alive.
  vtkSmartPointer<vtkFloatArray> data = source.empty() ? nullptr : store->GetDS(source);
  if (!data || store->GetDSType(source) != DATA) {
    Inform(window, "Could not train",
           "A map is trained on a DATA set. Select one in the data set list,\nplease.\n"
           "No DATA set yet? File, Add data set... loads one (a CSV file gives one).");
    return;
  }
  TrainDialog dialog(window, static_cast<int>(data->GetNumberOfTuples()));
  if (dialog.exec() != QDialog::Accepted)
    return;
  const SomTrainer::Options options = dialog.GetOptions();
  // Standardised first: the map is trained on the copy, which is stored beside it once trained.
  vtkSmartPointer<vtkFloatArray> standardized;
  if (dialog.StandardizeFirst()) {
    // Two places are needed, for the copy and for the map. Testing now spares the user a training
    // whose results could not both be kept.
    if (store->GetNumberOfArrays() + 2 > DSContainer::maxDataSets) {
      Inform(window, "Could not train", storeFull);
      return;
    }
    standardized = vtkSmartPointer<vtkFloatArray>::New();
    // The range of components includes its end, hence the minus one: four components are 0 to 3.
    Normalizer::standardize(data, standardized, 0, data->GetNumberOfComponents() - 1);
    const std::string madeName = source + " standardized";
    standardized->SetName(madeName.c_str());
    if (NameText::IsTaken(madeName) &&
        !AskForName(standardized, QString::fromLatin1(collisionLabel),
                    NameText::ToText(madeName) + QLatin1Char(' ') +
                        QString::number(store->GetNumberOfArrays())))
      return;
    // From here on the copy takes the place of the selected set, and its final name becomes the
    // stem of the map's name.
    data = standardized;
    source = NameOf(standardized);
  }
  const QString name = NameText::ToText(source);

  // The worker reports through these; the GUI thread polls them.
  std::atomic<int> epochsDone(0);
  std::atomic<double> errorSoFar(0.0);
  std::atomic<bool> cancel(false), finished(false);
  // `result`, `failure` and `cancelled` are plain variables written by the worker. They may be
  // read only after join(), which is why the timer looks at the atomics alone.
  SomTrainer::Result result;
  std::string failure;
  bool cancelled = false;

  QProgressDialog progress(QStringLiteral("Starting..."), QStringLiteral("Cancel"), 0,
                           options.epochs, window);
  progress.setObjectName(QStringLiteral("train progress dialog"));
  progress.setWindowTitle(QStringLiteral("Training ") + name);
  progress.setWindowModality(Qt::ApplicationModal);
  // Without these two, reaching the last epoch would reset and hide the dialog while the worker
  // may still be finishing.
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  progress.setMinimumDuration(0);
  progress.setMinimumWidth(420);
  progress.show();

  QEventLoop wait;
  QTimer poll;
  poll.setInterval(50);
  // Runs in the GUI thread, the only one that may touch the widgets. It also ends the loop, by
  // polling `finished`: a worker that is done before wait.exec() begins is still noticed at the
  // first tick.
  connect(&poll, &QTimer::timeout, &wait, [&] {
    const int done = epochsDone.load();
    progress.setValue(done);
    if (done > 0)
      progress.setLabelText(QStringLiteral("Epoch %1 of %2, quantisation error so far %3")
                                .arg(done)
                                .arg(options.epochs)
                                .arg(errorSoFar.load(), 0, 'g', 6));
    if (finished.load())
      wait.quit();
  });
  connect(&progress, &QProgressDialog::canceled, &wait, [&] {
    // Only asks for the stop. The worker sees the flag at its next report, so the loop keeps
    // running until `finished` is set.
    cancel = true;
    progress.setLabelText(QStringLiteral("Stopping after this epoch..."));
  });
  // The worker uses this function's local variables by reference, so no return may be placed
  // between here and join().
  std::thread worker([&] {
    try {
      result = SomTrainer::Train(data, options, [&](int done, int, double error) {
        // The error is stored before the epoch count, so a poll that sees the new count reads an
        // error at least as recent.
        errorSoFar = error;
        epochsDone = done;
        return !cancel.load();
      });
    } catch (const SomTrainer::CancelledException&) {
      cancelled = true;
    } catch (const SomTrainer::BadInputException& e) {
      failure = e.reason();
    } catch (const std::exception&) {
      failure = "there was not enough memory for the map";
    }
    // Set last, after the result or the failure has been written, and reached whichever of the
    // exceptions above was caught.
    finished = true;
  });
  poll.start();
  wait.exec();
  worker.join();
  poll.stop();

  // The flag is tested as well as the exception: a Cancel pressed during the last epoch may come
  // too late to stop the training, and the map is dropped all the same. A standardised copy has
  // not been stored yet and goes with it.
  if (cancelled || cancel.load()) {
    std::cout << "training cancelled" << std::endl;
    return;
  }
  if (!failure.empty()) {
    progress.hide();
    QMessageBox::information(
        window, QStringLiteral("Could not train"),
        QStringLiteral("The map could not be trained: %1.\nChange the choices of DS, Train SOM... "
                       "and train again.")
            .arg(QString::fromStdString(failure)),
        QMessageBox::Ok);
    return;
  }

  vtkFloatArray* codebook = result.codebook;
  // A set "fish" trained on a grid of 10 by 8 gives "fish som 10x8"; standardised first, "fish
  // standardized som 10x8".
  const std::string mapName =
      source + " som " + std::to_string(options.width) + "x" + std::to_string(options.height);
  codebook->SetName(mapName.c_str());
  std::cout << "trained " << mapName << ": quantisation error " << result.quantisationError
            << ", topographic error " << result.topographicError << std::endl;
  progress.hide();
  if (NameText::IsTaken(mapName)) {
    const QString suggestion =
        NameText::ToText(mapName) + QLatin1Char(' ') + QString::number(store->GetNumberOfArrays());
    if (!AskForName(codebook, QString::fromLatin1(collisionLabel), suggestion))
      return;
  }
  try {
    // Both arrays are stored before either is announced, so a listener told about the copy finds
    // the map there too.
    if (standardized)
      store->AddDS(standardized, DATA);
    store->AddDS(codebook, options.width, options.height, SOM,
                 options.hexagonal ? MapTopology::Hexagonal : MapTopology::Rectangular);
  } catch (const DSContainer::MaxDataSetNumberReachedException&) {
    Inform(window, "Could not train", storeFull);
    return;
  }
  if (standardized)
    Announce(NameOf(standardized));
  Announce(NameOf(codebook));
  QMessageBox::information(
      window, QStringLiteral("Training done"),
      QStringLiteral("Stored the map \"%1\".\nQuantisation error: %2\nTopographic error: %3")
          .arg(NameText::ToText(NameOf(codebook)))
          .arg(result.quantisationError, 0, 'g', 6)
          .arg(result.topographicError, 0, 'g', 6),
      QMessageBox::Ok);
}

void DataSetCommands::ExportWinners()
{
  ExportWinnersDialog choice(window, tables->GetCurrentDS());
  if (!choice.HasChoices()) {
    Inform(window, "Could not export winners",
           "Winners need a SOM and a data set. Add them first,\nplease.\n"
           "File, Add data set... loads them; DS, Train SOM... makes a SOM from a DATA set.");
    return;
  }
  if (choice.exec() != QDialog::Accepted)
    return;
  DSContainer* store = DSContainer::GetMe();
  // The dialog returns displayed text; ToBytes() turns it back into the form the store looks names
  // up by.
  const std::string somName = NameText::ToBytes(choice.GetSom());
  vtkFloatArray* som = store->GetDS(somName);
  vtkFloatArray* data = store->GetDS(NameText::ToBytes(choice.GetData()));
  // Tested before use, since the names came back through the dialog. A width below 1 would give no
  // grid on which to place the winners.
  if (!som || !data || store->GetSOMwidth(somName) < 1)
    return;
  // The data set may have more components than the SOM but not fewer: with a SOM of 4, a set of 5
  // is accepted and one of 3 is refused.
  if (data->GetNumberOfComponents() < som->GetNumberOfComponents()) {
    QMessageBox::information(
        window, QStringLiteral("Could not export winners"),
        QStringLiteral("The data set has %1 components, fewer than the %2 of the SOM.\nChoose a "
                       "data set with at least as many components as the SOM.")
            .arg(data->GetNumberOfComponents())
            .arg(som->GetNumberOfComponents()),
        QMessageBox::Ok);
    return;
  }
  QFileDialog dialog(window, QStringLiteral("Export winners"),
                     RecentFolders::Start(QStringLiteral("winners"), QStringLiteral("../data/")),
                     QStringLiteral("CSV files (*.csv)"));
  dialog.setObjectName(QStringLiteral("export winners file dialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  dialog.selectFile(QStringLiteral("winners.csv"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return;
  const QString path = dialog.selectedFiles().first();
  RecentFolders::Remember(QStringLiteral("winners"), path);
  // The table is made in memory first, and the file is written from the finished text.
  const std::string text =
      WinnersTable::Csv(som, store->GetSOMwidth(somName), data, choice.GetHits());
  if (!WinnersTable::Write(path.toStdString(), text))
    Inform(window, "Could not open file", notWritable);
}

void DataSetCommands::GroupMapNodes()
{
  const std::string name = tables->GetCurrentName();
  DSContainer* store = DSContainer::GetMe();
  vtkFloatArray* som = name.empty() ? nullptr : store->GetDS(name);
  // The order of the tests matters: the type is asked for only once the set is known to exist, and
  // the tuple count comes last. One node alone leaves nothing to group.
  if (!som || store->GetDSType(name) != SOM || som->GetNumberOfTuples() < 2) {
    Inform(window, "Could not group map nodes",
           "Groups are made of the nodes of a SOM. Select a SOM of at least\ntwo nodes in the data "
           "set list, please.\n");
    return;
  }
  // Held by pointer because construction can throw and belongs in the try block, while the dialog
  // has to live on after it.
  std::unique_ptr<GroupDialog> dialog;
  try {
    dialog = std::make_unique<GroupDialog>(window, som, store->GetSOMwidth(name),
                                           store->GetSOMheight(name), store->GetSOMtopology(name),
                                           NameText::ToText(name));
  } catch (const MapGrouping::BadInputException& e) {
    QMessageBox::information(window, QStringLiteral("Could not group map nodes"),
                             QStringLiteral("The map's nodes cannot be grouped: %1.")
                                 .arg(NameText::ToText(e.reason())),
                             QMessageBox::Ok);
    return;
  }
  if (dialog->exec() != QDialog::Accepted)
    return;
  std::vector<int> group;
  try {
    // Can throw as well, for choices the nodes cannot be grouped by; the command then ends with
    // the reason and nothing is stored.
    group = dialog->Groups();
  } catch (const MapGrouping::BadInputException& e) {
    QMessageBox::information(window, QStringLiteral("Could not group map nodes"),
                             QStringLiteral("The nodes could not be grouped so: %1.")
                                 .arg(NameText::ToText(e.reason())),
                             QMessageBox::Ok);
    return;
  }
  // Closes the dialog before a name question may come up. `group` is a vector of its own and does
  // not need the dialog any longer.
  dialog.reset();
  vtkSmartPointer<vtkFloatArray> set = MapGrouping::MakeSet(name, group);
  // The name MakeSet() gave the array is tested like any other: grouping the same map again may
  // find it taken, and Cancel then drops the new groups.
  if (NameText::IsTaken(NameOf(set))) {
    const QString suggestion = NameText::ToText(NameOf(set)) + QLatin1Char(' ') +
                               QString::number(store->GetNumberOfArrays());
    if (!AskForName(set, QString::fromLatin1(collisionLabel), suggestion))
      return;
  }
  try {
    store->AddDS(set, CLUSTER);
  } catch (const DSContainer::MaxDataSetNumberReachedException&) {
    Inform(window, "Could not group map nodes", storeFull);
    return;
  }
  // Announced before the setup is told to show the plane, so the listeners know the new set by the
  // time it is used. The name is read from the array, as the user may have changed it.
  Announce(NameOf(set));
  // At once the cluster plane of the map, a colour per group.
  setup->ShowClusterPlane(name, NameOf(set));
}
