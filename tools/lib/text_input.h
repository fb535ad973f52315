// Text files read line by line, whether stored plain or compressed, for the tools that read
// exchange files as stations publish them: gzip (.gz), Unix compress (.Z) and bzip2 (.bz2).
// The compression is told by the file's first bytes, never by its name, so a renamed file
// reads all the same. Decompression goes through libarchive; a build without it (the Windows
// cross build) reads plain files and names the compression it cannot read.
//
// Not thread-safe: one source per thread.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace voxtools {

// A sequence of text lines with the line number of the last one returned, for messages.
// One line can be put back, so that a reader may look at a line before deciding who reads it.
class LineSource {
 public:
  virtual ~LineSource() = default;

  // The next line without its end (\n or \r\n); false at the end. Throws std::runtime_error
  // when the file cannot be read further.
  bool GetLine(std::string& line);
  // Makes the next GetLine return this line again (one line at most).
  void PutBack(std::string line);
  // The 1-based line number, in the file as stored, of the line last returned.
  virtual int line() const = 0;

 protected:
  virtual bool ReadLine(std::string& line) = 0;

 private:
  std::optional<std::string> put_back_;
};

// Opens a plain or compressed text file; throws std::runtime_error naming the path when it
// cannot be opened or its compression cannot be read.
std::unique_ptr<LineSource> OpenTextFile(const std::string& path);

}  // namespace voxtools
