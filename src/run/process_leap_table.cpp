#include "run/process_leap_table.h"

namespace vox {

// Made on first use (the first job's parse, or a host's query before any job), once even
// when threads race for it, and kept until the library is unloaded.
LeapTable& ProcessLeapTable() {
  static LeapTable table;
  return table;
}

}  // namespace vox
