// Memory the windowing toolkit keeps for the life of the process: wxWidgets' stock
// lists made at every GUI start and never freed by its cleanup, and what GTK, GLib,
// D-Bus and the font libraries cache once per process. None of it grows with the
// number of Varnex calls beyond those, so the leak checker of the sanitizer build
// leaves it out; leaks of our own code are still reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:wxInitializeStockLists\n"
         "leak:libdbus-1.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libfontconfig.so\n"
         "leak:libpango-1.0.so\n";
}
