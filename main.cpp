#include "glyph/Fish.h"
#include "gui/Gui.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>
#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv)
{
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
  auto* gui = new Gui(nullptr, nullptr);
  gui->setObjectName(QStringLiteral("kelpmoor"));
  gui->resize(900, 700);
  gui->show();
  app->exec();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(0);
}
