// Needs a library that the host cannot find, so loading it fails.
#include "tessela/frame.h"

extern "C" int TesselaTestMissingDependency(void);

TS_EXPORT SPErr PluginMain(const char*, const char*, void*) { return TesselaTestMissingDependency(); }
