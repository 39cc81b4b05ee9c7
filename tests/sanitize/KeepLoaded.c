// Preloaded into the asan test runs (see CMakePresets.json): libraries opened at run time (the GL
// driver, D-Bus through SDL) are never unloaded, so LeakSanitizer can name the library a leak at
// exit is in and tests/sanitize/lsan.supp can match it. Built without sanitizers: it is loaded
// into every process of a test, the shell and the X server included.
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
