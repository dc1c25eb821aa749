// A filter entry point that does nothing: the loader only lists it.
#include "tessela/frame.h"

TS_EXPORT void PluginMain(int16_t selector, FilterRecord* record, intptr_t* data, int16_t* result) {
  (void)selector;
  (void)record;
  (void)data;
  if (result) *result = 0;
}
