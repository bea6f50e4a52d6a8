// Linked into every program of a sanitizer build (SHOALMARK_SANITIZE) only.
//
// The OpenGL driver (Mesa's swrast_dri.so with its LLVM) and Qt's plugins are
// loaded with dlopen and unloaded again before the program ends, when
// LeakSanitizer reports: the frames of their known leaks would then belong
// to no module and could be suppressed only by hiding every leak. A dlclose
// that keeps each library loaded lets the report name their own frames
// (see tests/lsan.supp); nothing else changes at the end of a program.
extern "C" int dlclose(void*)
{
  return 0;
}
