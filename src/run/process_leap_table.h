// The leap-second table of the process: one for the life of the loaded library, so that the
// rows a job reads or its raw data add stay for the next job and for the host's queries
// between jobs. The job parse, the epoch streams, the NMEA outputs and the exported
// leap-second functions are handed this table; nothing below this room reaches for it.
//
// Any thread; the table locks for itself.
#pragma once

#include "job/leap_seconds.h"

namespace vox {

LeapTable& ProcessLeapTable();

}  // namespace vox
