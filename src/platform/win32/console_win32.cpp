#include <io.h>
#include <signal.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/console.h"

namespace vox::console {
namespace {

volatile sig_atomic_t g_interrupts = 0;
const char* g_abort_text = "";
int g_abort_exit_code = 1;

// The C runtime runs the handler on a thread of its own and resets it to the default
// before each call: it is installed again for the next Ctrl-C.
void OnInterrupt(int) {
  g_interrupts = g_interrupts + 1;
  if (g_interrupts >= 2) {
    _write(2, g_abort_text, static_cast<unsigned>(std::strlen(g_abort_text)));
    _exit(g_abort_exit_code);
  }
  signal(SIGINT, OnInterrupt);
}

}  // namespace

void CountInterrupts(const char* abort_text, int abort_exit_code) {
  g_abort_text = abort_text;
  g_abort_exit_code = abort_exit_code;
  signal(SIGINT, OnInterrupt);
}

int Interrupts() {
  return g_interrupts;
}

bool IsTerminal(std::FILE* stream) {
  return _isatty(_fileno(stream)) != 0;
}

void DispatchWaitingMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    DispatchMessageA(&message);
}

}  // namespace vox::console
