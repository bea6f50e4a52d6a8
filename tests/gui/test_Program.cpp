// The real program under the test's X display: it starts, shows its window,
// and ends with status 0 when the user presses Ctrl+Q; its command line opens
// sessions and data files (the bundled session renders its fish and legend),
// and --help and --version answer without a display.
//
// The key goes in as an X event from here (support/X11Client.h).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>
// last: Xlib's macros (None, Bool, Unsorted) clash with names in the headers above
#include "support/X11Client.h"

namespace
{
using X11Client::WaitFor;
using X11 = X11Client::X11;

TEST(Program, CtrlQEndsItWithStatusZeroAndNoTeardown)
{
  const QString program = QStringLiteral(SHOALMARK_BINARY_DIR "/shoalmark");
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << "build the program first: " << program.toStdString();
  X11 x;
  ASSERT_TRUE(x.Ok()) << "libX11 could not be opened";
  Display* display = x.OpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "no X display (run under xvfb-run)";

  QTemporaryDir work;
  QProcess shoalmark;
  shoalmark.setWorkingDirectory(work.path());
  shoalmark.start(program, QStringList());
  ASSERT_TRUE(shoalmark.waitForStarted(10000));

  Window window = 0;
  const bool shown = WaitFor(
    [&] {
      window = x.FindWindowOf(display, shoalmark.processId());
      return window != 0;
    },
    30000);
  EXPECT_TRUE(shown) << "the window did not appear";
  if (shown) {
    // Without a window manager nobody gives the window the focus; do it here,
    // and again before every try, since other tests' windows on the same
    // display may take it meanwhile.
    for (int attempt = 0; attempt < 40 && shoalmark.state() == QProcess::Running; ++attempt) {
      x.SetInputFocus(display, window, RevertToParent, CurrentTime);
      x.Sync(display, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      x.SendKey(display, window, XK_q, ControlMask);
      shoalmark.waitForFinished(400);
    }
  }
  // an earlier wait may already have seen the end
  const bool finished = shoalmark.state() == QProcess::NotRunning || shoalmark.waitForFinished(10000);
  if (!finished) {
    shoalmark.kill();
    shoalmark.waitForFinished(5000);
  }
  x.CloseDisplay(display);
  ASSERT_TRUE(finished) << "Ctrl+Q did not end the program";
  EXPECT_EQ(shoalmark.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(shoalmark.exitCode(), 0);
  const QByteArray out = shoalmark.readAllStandardOutput();
  EXPECT_TRUE(out.contains("everything done\n")) << out.toStdString();
  EXPECT_FALSE(out.contains("(~Gui)")) << "the window must not be torn down";
}

const QString kProgram = QStringLiteral(SHOALMARK_BINARY_DIR "/shoalmark");

// The program started in `work` with these arguments, remembering nothing of
// the user's own runs.
void Start(QProcess& p, const QString& work, const QStringList& arguments, const QString& config)
{
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(work);
  p.start(kProgram, arguments);
}

void Stop(QProcess& p)
{
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished(5000);
  }
}

TEST(Program, HelpAndVersionAnswerWithoutADisplayAndUnknownOptionsAreRefused)
{
  QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
  bare.remove(QStringLiteral("DISPLAY"));
  bare.remove(QStringLiteral("WAYLAND_DISPLAY"));
  struct Case
  {
    QStringList arguments;
    const char* out;
  };
  for (const Case& c : {Case{{QStringLiteral("--help")}, "Usage: shoalmark [OPTION...] [FILE...]\n"},
                        Case{{QStringLiteral("-h"), QStringLiteral("x.csv")}, "Usage: shoalmark"},
                        Case{{QStringLiteral("--version")}, "ShoalMark 0.1\n"}}) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    QProcess p;
    p.setProcessEnvironment(bare);
    p.start(kProgram, c.arguments);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().startsWith(c.out));
  }
  QProcess help;
  help.start(kProgram, {QStringLiteral("--help")});
  ASSERT_TRUE(help.waitForFinished(20000));
  const QByteArray usage = help.readAllStandardOutput();
  for (const char* word : {"--version", "FILE", ".json", "Add data set...", "-style"})
    EXPECT_TRUE(usage.contains(word)) << word;

  // After "--" an argument is a file, even one that looks like an option.
  QTemporaryDir config;
  QProcess refused;
  Start(refused, config.path(), {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--bogus")},
        config.path());
  ASSERT_TRUE(refused.waitForFinished(20000));
  EXPECT_EQ(refused.exitCode(), 2);
  EXPECT_TRUE(refused.readAllStandardError().contains(
      "shoalmark: unknown option \"--bogus\" (shoalmark --help lists the options)"));
}

// What the frame shows: the render view's dark blue background, light text
// in its top left corner (the legend's key) and warm-coloured fish, which
// neither the background nor the U-matrix terrain's cyan-to-blue ramp has.
struct FrameCounts
{
  int dark = 0;
  int legendText = 0;
  int warm = 0;
};

FrameCounts Count(const QImage& frame)
{
  FrameCounts c;
  // The view: below the menus and tabs, left of the pick panel.
  const int right = frame.width() - 290;
  for (int y = 60; y < frame.height(); ++y)
    for (int x = 0; x < right; ++x) {
      const QRgb p = frame.pixel(x, y);
      if (x < right / 2 && y < 60 + frame.height() / 4 && qRed(p) > 200 && qGreen(p) > 200 &&
          qBlue(p) > 200)
        ++c.legendText;
      if (qRed(p) > qBlue(p) + 25)
        ++c.warm;
      if (qBlue(p) > qRed(p) + 40 && qRed(p) < 60)
        ++c.dark;
    }
  return c;
}

// A copy of build/run's layout: work/ beside data/ and sessions/.
void LayOut(const QTemporaryDir& run)
{
  const QDir root(run.path());
  for (const char* sub : {"work", "data", "sessions"})
    ASSERT_TRUE(root.mkpath(QString::fromLatin1(sub)));
  for (const char* sub : {"data", "sessions"}) {
    const QDir from(QStringLiteral(SHOALMARK_SOURCE_DIR "/examples/") + QString::fromLatin1(sub));
    for (const QString& f : from.entryList(QDir::Files))
      ASSERT_TRUE(QFile::copy(from.filePath(f), root.filePath(QString::fromLatin1(sub) + "/" + f)));
  }
  ASSERT_TRUE(QFile::copy(QStringLiteral(SHOALMARK_SOURCE_DIR "/examples/fishT.png"),
                          root.filePath(QStringLiteral("work/fishT.png"))));
}

// What scripts/run.sh does: the bundled session from build/run/work opens on
// the Visualization page with the iris flowers drawn over their map and the
// legend naming the mapping; the same window without it shows neither.
TEST(Program, TheBundledSessionOpensWithFishAndLegendInTheFrame)
{
  X11 x;
  ASSERT_TRUE(x.Ok()) << "libX11 could not be opened";
  Display* display = x.OpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "no X display (run under xvfb-run)";
  QTemporaryDir run, config;
  LayOut(run);
  const QString work = QDir(run.path()).filePath(QStringLiteral("work"));

  FrameCounts empty, session;
  for (bool withSession : {false, true}) {
    SCOPED_TRACE(withSession ? "session" : "empty");
    QProcess shoalmark;
    Start(shoalmark, work,
          withSession ? QStringList{QStringLiteral("../sessions/iris.json")} : QStringList{},
          config.path());
    ASSERT_TRUE(shoalmark.waitForStarted(10000));
    Window window = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
          for (Window w : x.WindowsOf(display, shoalmark.processId()))
            if (x.NameOf(display, w).startsWith(QLatin1String("ShoalMark")))
              window = w;
          return window != 0;
        },
        30000));
    FrameCounts& counts = withSession ? session : empty;
    if (window) {
      // Drawn once the session is read and rendered.
      WaitFor(
          [&] {
            shoalmark.waitForReadyRead(10);
            counts = Count(x.Grab(display, window));
            return counts.dark > 100000 && counts.legendText > 300 && counts.warm > 2000;
          },
          withSession ? 60000 : 3000);
      // The title names the session.
      EXPECT_EQ(x.NameOf(display, window),
                withSession ? QStringLiteral("ShoalMark - iris.json") : QStringLiteral("ShoalMark"));
    }
    Stop(shoalmark);
    const QByteArray out = shoalmark.readAllStandardOutput();
    if (withSession) {
      EXPECT_TRUE(out.contains("session opened: " + QFile::encodeName(run.path()) +
                               "/work/../sessions/iris.json\n") ||
                  out.contains("session opened: " +
                               QFile::encodeName(QDir(run.path()).filePath("sessions/iris.json"))))
          << out.toStdString();
      EXPECT_FALSE(shoalmark.readAllStandardError().contains("ould not"));
    }
  }
  x.CloseDisplay(display);
  EXPECT_GT(session.dark, 100000);
  EXPECT_GT(session.legendText, 300);
  EXPECT_GT(session.warm, 2000);
  // Without it: the Data sets page, nothing drawn.
  EXPECT_LT(empty.dark, 1000);
  EXPECT_LT(empty.warm, 200);
  std::cout << "session: " << session.dark << " dark, " << session.legendText << " legend, "
            << session.warm << " warm; empty: " << empty.dark << ", " << empty.legendText << ", "
            << empty.warm << std::endl;
}

// Files on the command line are added as "Add data set..." adds them; one
// that cannot be read comes up in a "File Error" box and the others load.
TEST(Program, CommandLineFilesAreAddedAndTheirErrorsShown)
{
  X11 x;
  ASSERT_TRUE(x.Ok()) << "libX11 could not be opened";
  Display* display = x.OpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "no X display (run under xvfb-run)";
  QTemporaryDir work, config;
  QFile good(QDir(work.path()).filePath(QStringLiteral("good.csv")));
  ASSERT_TRUE(good.open(QIODevice::WriteOnly));
  good.write("a,b\n0.1,0.2\n0.3,0.4\n");
  good.close();

  QProcess shoalmark;
  Start(shoalmark, work.path(), {QStringLiteral("missing.csv"), QStringLiteral("good.csv")},
        config.path());
  ASSERT_TRUE(shoalmark.waitForStarted(10000));
  QByteArray out;
  bool boxShown = false;
  EXPECT_TRUE(WaitFor(
      [&] {
        for (Window w : x.WindowsOf(display, shoalmark.processId()))
          boxShown = boxShown || x.NameOf(display, w) == QLatin1String("File Error");
        return boxShown;
      },
      30000));
  // The box waits for its answer; the good file comes after it.
  if (boxShown) {
    for (Window w : x.WindowsOf(display, shoalmark.processId()))
      if (x.NameOf(display, w) == QLatin1String("File Error")) {
        x.SetInputFocus(display, w, RevertToParent, CurrentTime);
        x.SendKey(display, w, XK_Return, 0);
      }
  }
  EXPECT_TRUE(WaitFor(
      [&] {
        shoalmark.waitForReadyRead(10);
        out += shoalmark.readAllStandardOutput();
        return out.contains("good added.\n");
      },
      20000))
      << out.toStdString();
  Stop(shoalmark);
  x.CloseDisplay(display);
}
}
