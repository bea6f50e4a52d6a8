#include "batch/BatchInterrupt.h"
#include "batch/BatchProgram.h"
#include "data/RankGroup.h"
#ifdef SHOALMARK_WITH_MPI
#include "batch/MpiRanks.h"
#endif

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Qt's own remarks (a missing runtime folder, font look-ups) are not the
// batch program's output; its critical and fatal messages still show.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::cerr << message.toStdString() << std::endl;
}
} // namespace

int main(int argc, char** argv)
{
  qInstallMessageHandler(QtMessages);
#ifdef SHOALMARK_WITH_MPI
  const bool launched = MpiRanks::Launched();
#else
  const bool launched = false;
#endif
  // Ctrl+C stops a command cleanly (exit status 130). Under mpirun the
  // launcher passes it on to every process, which could not agree when to
  // stop: there it ends them as before.
  if (!launched)
    BatchInterrupt::Install();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // The scene's renderer is a Qt object, but no window is ever shown: Qt's
  // offscreen platform needs no display. Qt sees none of the arguments.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  char name[] = "shoalmark-batch";
  char* qtArgv[] = {name, nullptr};
  QApplication app(qtArgc, qtArgv);
  std::unique_ptr<RankGroup> ranks;
#ifdef SHOALMARK_WITH_MPI
  // Under mpirun the processes share the data; started plainly, no MPI at all.
  if (launched)
    ranks = std::make_unique<MpiRanks>(&argc, &argv);
#endif
  if (!ranks)
    ranks = std::make_unique<RankGroup>();
  if (ranks->First())
    return BatchProgram::Run(arguments, std::cout, std::cerr, *ranks);
  // The other ranks compute their shares; rank 0 speaks for them all.
  std::ostringstream quietOut, quietErr;
  return BatchProgram::Run(arguments, quietOut, quietErr, *ranks);
}
