#include "glyph/Fish.h"
#include "gui/CommandLine.h"
#include "gui/Gui.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVTKOpenGLNativeWidget.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv)
{
  // "--help" and "--version" need no display, so they come before Qt.
  QStringList arguments;
  for (int i = 1; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  const CommandLine asked = CommandLine::Parse(arguments);
  if (asked.action == CommandLine::Action::Help || asked.action == CommandLine::Action::Version) {
    std::cout << (asked.action == CommandLine::Action::Help ? CommandLine::Usage()
                                                            : CommandLine::VersionLine())
                     .toLocal8Bit()
                     .constData();
    return 0;
  }

  Fish::InitNum();
  // deprecated in Qt 5.15, still honoured on X11 visuals with few colours
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  QApplication::setColorSpec(QApplication::CustomColor);
#pragma GCC diagnostic pop
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  // Neither the application nor the window is destroyed: the process ends
  // straight after the event loop.
  auto* app = new QApplication(argc, argv);
  // What is left once Qt has taken its own options.
  const CommandLine line = CommandLine::Parse(QCoreApplication::arguments().mid(1));
  if (line.action == CommandLine::Action::Refuse) {
    std::cerr << "shoalmark: " << line.error.toLocal8Bit().constData()
              << " (shoalmark --help lists the options)" << std::endl;
    std::_Exit(2);
  }
  auto* gui = new Gui(nullptr, nullptr);
  gui->setObjectName(QStringLiteral("kelpmoor"));
  gui->setWindowTitle(QStringLiteral("ShoalMark"));
  gui->resize(900, 700);
  gui->show();
  if (!line.files.isEmpty())
    QTimer::singleShot(0, gui, [gui, files = line.files] { gui->OpenFiles(files); });
  app->exec();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(0);
}
