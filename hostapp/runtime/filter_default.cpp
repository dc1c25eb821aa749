// Without the filter host in the library, filter plug-ins are listed but cannot run.
#include "tessela/hostapp/host.h"
#include "tessela/hostapp/plugins.h"
#include "tessela/codes.h"

namespace tessela::hostapp {

__attribute__((weak)) SPErr RunFilterPlugin(Host&, LoadedPlugin& plugin, const Descriptor*, int32_t,
                                            Descriptor& result) {
  result.Put(code::keyMessage,
             Value::String("The filter " + plugin.displayName() + " cannot run: this host has no filter support"));
  return kNotImplemented;
}

}  // namespace tessela::hostapp
