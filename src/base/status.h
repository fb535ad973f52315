// Status: the outcome of an operation that can fail, carrying its reason from the place where
// the failure happened. A failure made by SystemFailure also keeps the system's error code and
// text of that moment, before later calls can overwrite them.
//
// The reason reads as a phrase about a subject, with the subject put in front by whoever knows
// it: the engine loader says "not a loadable library: invalid ELF header", and the loader's
// caller makes it "engine '/x/y.eng': not a loadable library: invalid ELF header".
//
// A Status tests true when it is ok, so callers may keep writing `if (!file.Open())`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vox {

class [[nodiscard]] Status {
 public:
  Status() = default;

  static Status Ok() { return Status(); }
  // A failure with its reason.
  static Status Failure(std::string reason) { return Status(std::move(reason), 0, {}); }
  // A failure because a system call failed just now: the reason is what, followed by ": "
  // and the system's text for the calling thread's last error (what alone when there is none).
  static Status SystemFailure(std::string_view what);

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  // The reason; empty when ok.
  const std::string& message() const { return message_; }
  // The system's error code and text captured with a SystemFailure; 0 and empty otherwise.
  uint32_t system_code() const { return system_code_; }
  const std::string& system_text() const { return system_text_; }

  // The same failure with "subject: " in front of its reason; ok stays ok.
  Status About(std::string_view subject) const;

 private:
  Status(std::string message, uint32_t system_code, std::string system_text)
      : failed_(true),
        system_code_(system_code),
        message_(std::move(message)),
        system_text_(std::move(system_text)) {}

  bool failed_ = false;
  uint32_t system_code_ = 0;
  std::string message_;
  std::string system_text_;
};

}  // namespace vox
