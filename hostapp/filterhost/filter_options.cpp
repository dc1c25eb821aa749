/*
 * Holds the one set of filter options, created on first use.
 */
#include "tessela/hostapp/filter_host.h"

namespace tessela::hostapp {

FilterHostOptions& FilterOptions() {
  static FilterHostOptions options;
  return options;
}

}  // namespace tessela::hostapp
