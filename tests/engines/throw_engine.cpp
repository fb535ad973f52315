// Its version function throws a foreign exception; vox must survive it and refuse the
// engine. errno is cleared first so that the system has no error text to offer.
#include <cerrno>
#include <stdexcept>

#include "test_engine.h"

[[noreturn]] static int32_t ThrowInsteadOfAVersion() {
  errno = 0;
  throw std::runtime_error("version unknown");
}

VOX_ENGINE_REQUIRED_EXPORTS_FOR(ThrowInsteadOfAVersion(), 1u, "throw", 0u)
