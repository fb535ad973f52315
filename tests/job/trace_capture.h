// Captures the engine log of a test: points the temporary folder at a fresh folder holding
// an "engine" folder, so that the library's own log opening writes a file there, and reads
// that file back.
#pragma once

#include <string>

#include "base/engine_log.h"
#include "support/scratch.h"

namespace vox::testing {

class TraceCapture {
 public:
  TraceCapture() = default;
  ~TraceCapture() { CloseEngineLog(); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Everything traced since the capture began (closes the log).
  std::string Text() {
    CloseEngineLog();
    std::string text = test::ReadFile(path_);
#ifdef _WIN32
    std::erase(text, '\r');  // a text file: Windows writes each line feed as CR LF
#endif
    return text;
  }

 private:
  test::ScratchDir scratch_;
  test::TempDirEnv temp_{scratch_, true};
  std::string path_ = OpenEngineLog();
};

}  // namespace vox::testing
