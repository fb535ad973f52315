#include "base/status.h"

#include "platform/platform.h"

namespace vox {

Status Status::SystemFailure(std::string_view what) {
  // Read the error before anything else can replace it.
  const uint32_t code = platform::LastSystemError();
  std::string text = platform::SystemErrorText(code);
  std::string message(what);
  if (!text.empty()) message += ": " + text;
  return Status(std::move(message), code, std::move(text));
}

Status Status::About(std::string_view subject) const {
  if (ok()) return *this;
  Status s = *this;
  s.message_ = std::string(subject) + ": " + message_;
  return s;
}

}  // namespace vox
