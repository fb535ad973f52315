// The warnings and errors a finished job left in its result file (engine failures, damaged
// input, job-file diagnostics), shown to the user of voxrun so that they are not lost inside a
// binary file.
#pragma once

#include <cstdio>
#include <string>

namespace voxrun {

struct ResultMessageCount {
  int warnings = 0;
  int errors = 0;
};

// Prints every warning and error message record of the result file at path to out, one line
// each ("warning: TEXT", "error: TEXT"), in file order. The file is read record by record; a
// file that cannot be read or is damaged is noted in one more line, and its messages up to
// the fault are counted.
ResultMessageCount PrintResultMessages(const std::string& path, std::FILE* out);

}  // namespace voxrun
