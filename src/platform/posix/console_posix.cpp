/*
 * Counts SIGINT deliveries so callers can poll Interrupts() once CountInterrupts has installed the
 * handler. A second interrupt writes the abort text to standard error and ends the process at once
 * with the chosen exit code.
 */
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/console.h"

namespace vox::console {
namespace {

volatile sig_atomic_t g_interrupts = 0;
const char* g_abort_text = "";
int g_abort_exit_code = 1;

// Runs in the signal handler: async-signal-safe calls only.
void OnInterrupt(int) {
  g_interrupts = g_interrupts + 1;
  if (g_interrupts >= 2) {
    (void)!write(STDERR_FILENO, g_abort_text, std::strlen(g_abort_text));
    _exit(g_abort_exit_code);
  }
}

}  // namespace

void CountInterrupts(const char* abort_text, int abort_exit_code) {
  g_abort_text = abort_text;
  g_abort_exit_code = abort_exit_code;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

int Interrupts() {
  return g_interrupts;
}

bool IsTerminal(std::FILE* stream) {
  return isatty(fileno(stream)) != 0;
}

// POSIX has no window message queue to drain, so this does nothing.
void DispatchWaitingMessages() {}

}  // namespace vox::console
