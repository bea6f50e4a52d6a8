#ifndef SHOALMARK_TESTS_SUPPORT_X11CLIENT_H
#define SHOALMARK_TESTS_SUPPORT_X11CLIENT_H

// The real program's windows as another X client sees them: found by the
// process id they carry, named, given keys, and read back pixel by pixel.
// libX11 is opened at run time so the suites need no extra link dependency;
// it is on every machine that runs Qt's X11 platform. Include it after every
// other header: Xlib's macros clash with names in Qt and GoogleTest.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <dlfcn.h>
#include <functional>
#include <thread>
#include <vector>
// after everything else: Xlib's macros (None, Bool, Status) clash with C++ names
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace X11Client {
// The few libX11 calls the test needs.
struct X11
{
  void* lib = nullptr;
  Display* (*OpenDisplay)(const char*) = nullptr;
  int (*CloseDisplay)(Display*) = nullptr;
  Window (*DefaultRootWindow)(Display*) = nullptr;
  Status (*QueryTree)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
  Atom (*InternAtom)(Display*, const char*, Bool) = nullptr;
  int (*GetWindowProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                           unsigned long*, unsigned long*, unsigned char**) = nullptr;
  int (*GetWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
  int (*Free)(void*) = nullptr;
  int (*SetInputFocus)(Display*, Window, int, Time) = nullptr;
  KeyCode (*KeysymToKeycode)(Display*, KeySym) = nullptr;
  Status (*SendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
  int (*Sync)(Display*, Bool) = nullptr;
  XImage* (*GetImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long,
                      int) = nullptr;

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
    Load(GetImage, "XGetImage");
  }
  ~X11()
  {
    if (lib)
      dlclose(lib);
  }
  bool Ok() const { return lib && OpenDisplay && Sync && GetImage; }

  template <typename F> void Load(F& f, const char* name)
  {
    f = reinterpret_cast<F>(dlsym(lib, name));
  }

  // A mapped window of the process that carries its pid: a child of the root,
  // or one level further down where a window manager puts frames around them.
  Window FindWindowOf(Display* d, qint64 pid) { return Search(d, DefaultRootWindow(d), pid, 2); }

  // Every mapped window of the process, in stacking order.
  std::vector<Window> WindowsOf(Display* d, qint64 pid)
  {
    std::vector<Window> all;
    Search(d, DefaultRootWindow(d), pid, 2, &all);
    return all;
  }

  // The window's title (_NET_WM_NAME), as Qt sets it.
  QString NameOf(Display* d, Window w)
  {
    Atom type = 0;
    int fmt = 0;
    unsigned long n = 0, rest = 0;
    unsigned char* data = nullptr;
    QString name;
    if (GetWindowProperty(d, w, InternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                          InternAtom(d, "UTF8_STRING", False), &type, &fmt, &n, &rest,
                          &data) == Success &&
        data) {
      name = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(n));
      Free(data);
    }
    return name;
  }

  // The window's pixels as the screen shows them (24-bit visuals).
  QImage Grab(Display* d, Window w)
  {
    XWindowAttributes attrs;
    if (!GetWindowAttributes(d, w, &attrs))
      return QImage();
    XImage* image =
        GetImage(d, w, 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes, ZPixmap);
    if (!image)
      return QImage();
    QImage copy;
    if (image->bits_per_pixel == 32) {
      copy = QImage(attrs.width, attrs.height, QImage::Format_RGB32);
      for (int y = 0; y < attrs.height; ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image->data + y * image->bytes_per_line);
        for (int x = 0; x < attrs.width; ++x) {
          const quint32 p = row[x];
          auto channel = [p](unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) {
              mask >>= 1;
              ++shift;
            }
            return int((p >> shift) & mask);
          };
          copy.setPixel(x, y,
                        qRgb(channel(image->red_mask), channel(image->green_mask),
                             channel(image->blue_mask)));
        }
      }
    }
    image->f.destroy_image(image);
    return copy;
  }

  Window Search(Display* d, Window under, qint64 pid, int depth, std::vector<Window>* all = nullptr)
  {
    const Atom pidAtom = InternAtom(d, "_NET_WM_PID", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!QueryTree(d, under, &root, &parent, &children, &count))
      return 0;
    for (unsigned i = 0; i < count && (!found || all); ++i) {
      Atom type = 0;
      int fmt = 0;
      unsigned long n = 0, rest = 0;
      unsigned char* data = nullptr;
      if (GetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &fmt, &n,
                            &rest, &data) == Success &&
          data) {
        XWindowAttributes attrs;
        if (n == 1 && static_cast<qint64>(*reinterpret_cast<unsigned long*>(data)) == pid &&
            GetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable) {
          found = children[i];
          if (all)
            all->push_back(found);
        }
        Free(data);
      }
      if ((!found || all) && depth > 1) {
        const Window below = Search(d, children[i], pid, depth - 1, all);
        found = found ? found : below;
      }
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

inline bool WaitFor(const std::function<bool()>& done, int ms)
{
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}
} // namespace X11Client

#endif
