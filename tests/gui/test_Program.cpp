// The real program under the test's X display: it starts, shows its window,
// and ends with status 0 when the user presses Ctrl+Q.
//
// The key goes in as an X event from here. libX11 is opened at run time so the
// suite needs no extra link dependency; it is on every machine that runs Qt's
// X11 platform.
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
// after everything else: Xlib's macros (None, Bool, Status) clash with C++ names
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace
{
// The few libX11 calls the test needs.
struct X11
{
  void* lib = nullptr;
  Display* (*OpenDisplay)(const char*) = nullptr;
  int (*CloseDisplay)(Display*) = nullptr;
  Window (*DefaultRootWindow)(Display*) = nullptr;
  Status (*QueryTree)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
  Atom (*InternAtom)(Display*, const char*, Bool) = nullptr;
  int (*GetWindowProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
    unsigned long*, unsigned char**) = nullptr;
  int (*GetWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
  int (*Free)(void*) = nullptr;
  int (*SetInputFocus)(Display*, Window, int, Time) = nullptr;
  KeyCode (*KeysymToKeycode)(Display*, KeySym) = nullptr;
  Status (*SendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
  int (*Sync)(Display*, Bool) = nullptr;

  X11()
  {
    lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
      return;
    Load(OpenDisplay, "XOpenDisplay");
    Load(CloseDisplay, "XCloseDisplay");
    Load(DefaultRootWindow, "XDefaultRootWindow");
    Load(QueryTree, "XQueryTree");
    Load(InternAtom, "XInternAtom");
    Load(GetWindowProperty, "XGetWindowProperty");
    Load(GetWindowAttributes, "XGetWindowAttributes");
    Load(Free, "XFree");
    Load(SetInputFocus, "XSetInputFocus");
    Load(KeysymToKeycode, "XKeysymToKeycode");
    Load(SendEvent, "XSendEvent");
    Load(Sync, "XSync");
  }
  ~X11()
  {
    if (lib)
      dlclose(lib);
  }
  bool Ok() const { return lib && OpenDisplay && Sync; }

  template <typename F>
  void Load(F& f, const char* name)
  {
    f = reinterpret_cast<F>(dlsym(lib, name));
  }

  // A mapped window of the process that carries its pid: a child of the root,
  // or one level further down where a window manager puts frames around them.
  Window FindWindowOf(Display* d, qint64 pid) { return Search(d, DefaultRootWindow(d), pid, 2); }

  Window Search(Display* d, Window under, qint64 pid, int depth)
  {
    const Atom pidAtom = InternAtom(d, "_NET_WM_PID", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!QueryTree(d, under, &root, &parent, &children, &count))
      return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      Atom type = 0;
      int fmt = 0;
      unsigned long n = 0, rest = 0;
      unsigned char* data = nullptr;
      if (GetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &fmt, &n, &rest, &data) ==
          Success &&
        data) {
        XWindowAttributes attrs;
        if (n == 1 && static_cast<qint64>(*reinterpret_cast<unsigned long*>(data)) == pid &&
          GetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable)
          found = children[i];
        Free(data);
      }
      if (!found && depth > 1)
        found = Search(d, children[i], pid, depth - 1);
    }
    if (children)
      Free(children);
    return found;
  }

  void SendKey(Display* d, Window w, KeySym sym, unsigned modifiers)
  {
    for (int type : {KeyPress, KeyRelease}) {
      XEvent e{};
      e.xkey.type = type;
      e.xkey.display = d;
      e.xkey.window = w;
      e.xkey.root = DefaultRootWindow(d);
      e.xkey.subwindow = None;
      e.xkey.time = CurrentTime;
      e.xkey.same_screen = True;
      e.xkey.state = modifiers;
      e.xkey.keycode = KeysymToKeycode(d, sym);
      SendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    }
    Sync(d, False);
  }
};

bool WaitFor(const std::function<bool()>& done, int ms)
{
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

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
}
