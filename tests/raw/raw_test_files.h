// Temporary raw files for the raw room's tests: each test writes the bytes a RawWriter built
// and reads them back through the library's own file object.
#pragma once

#include <string>
#include <vector>

#include "raw_writer.h"
#include "support/scratch.h"

namespace vox::test {

class TempRawFile {
 public:
  explicit TempRawFile(const voxtools::RawWriter& w) : TempRawFile(w.bytes()) {}
  explicit TempRawFile(const std::vector<uint8_t>& bytes)
      : path_(WriteFile(scratch_.File("raw.bin"), std::string(bytes.begin(), bytes.end()))) {}
  const std::string& path() const { return path_; }

 private:
  ScratchDir scratch_;
  std::string path_;
};

}  // namespace vox::test
