// The console of the command-line tools: what a program that watches a job from a terminal
// (voxrun) needs of the OS. It lives beside the library's OS layer so that every OS header
// of the tree stays in this folder, but it is no part of libvox: it is built as a library of
// its own (vox_console) that only the tools link.
#pragma once

#include <cstdio>

namespace vox::console {

// From now on Ctrl-C does not end the process but is counted; the second one writes
// abort_text to the standard error and ends the process at once with abort_exit_code,
// without running exit handlers (the job may hold the library's locks). abort_text must
// stay valid for the life of the process.
void CountInterrupts(const char* abort_text, int abort_exit_code);
// The Ctrl-C presses counted so far; safe to read at any time from any thread.
int Interrupts();

// Whether the stream is an interactive terminal (not a file or a pipe).
bool IsTerminal(std::FILE* stream);

// Dispatches the window messages waiting for the calling thread, without waiting: on
// Windows the control window of a job started on this thread lives here and must be served.
// Nothing to do on POSIX.
void DispatchWaitingMessages();

}  // namespace vox::console
