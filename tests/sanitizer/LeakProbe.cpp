// A leak of the project's own, made from a slot Qt's event loop calls: the
// sanitizer run's suppressions (tests/lsan.supp) must still let
// LeakSanitizer report it. The test passes when the report names
// LeakFromTheEventLoop.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstring>

__attribute__((noinline)) void LeakFromTheEventLoop()
{
  for (int i = 0; i < 100; ++i) {
    char* lost = new char[64];
    std::memset(lost, 0, 64);
    asm volatile("" : : "r"(lost) : "memory");
  }
}

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  QWidget window;
  window.show();
  QTimer::singleShot(50, [&] {
    LeakFromTheEventLoop();
    app.quit();
  });
  return app.exec();
}
