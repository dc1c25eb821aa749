// Returns 0; the library built from missing_dep.cpp needs this symbol.
extern "C" __attribute__((visibility("default"))) int TesselaTestMissingDependency(void) { return 0; }
