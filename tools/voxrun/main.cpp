// voxrun: runs one job file through libvox and reports how it ended.
//
//   voxrun [--var NAME=VALUE]... [--quiet] [--allow-errors] JOBFILE
//   voxrun --check [--var NAME=VALUE]... JOBFILE
//
// The job runs on the library's job thread; this thread only watches: it registers the host
// callback, redraws the progress, turns Ctrl-C into a break request and waits for the exit
// code. Then it prints why the job failed, and the warnings and errors of a finished job's
// result file. voxrun exits with the job's exit code, or with its own code 12 when a job
// that was done left errors in its result file (so that scripts see them). With --check it
// runs nothing: the library checks the job and voxrun prints what the check found.
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "check_report.h"
#include "job_watch.h"
#include "platform/console.h"
#include "result_messages.h"
#include "vox/vox_host.h"

namespace {

constexpr int kAbortExitCode = 130;
constexpr int kNotStartedExitCode = 1;
constexpr int kResultHoldsErrorsExitCode = 12;
constexpr int kUsageExitCode = 64;

const char* ExitMeaning(uint32_t code, bool check) {
  if (code == VOX_EXIT_DONE && check) return "the job can run";
  if (code == kResultHoldsErrorsExitCode) return "job done, the result file holds errors";
  return voxtools::JobExitMeaning(code);
}

const char* kDescription =
    "Runs one vox job file and reports how it ended.\n\n"
    "The job runs through libvox: its name is shown once the job file has been read, then a\n"
    "progress bar with the elapsed time (on a terminal) or one line per progress step (when\n"
    "the output is a file or a pipe). Ctrl-C asks the job to stop (it then ends with exit\n"
    "code 10); a second Ctrl-C aborts voxrun at once (exit status 130).\n\n"
    "A job that failed is followed by its reason; a job that was done by every warning and\n"
    "error message of its result file (engine failures, damaged input, job-file diagnostics).\n"
    "The last line reads: exit code, its meaning and the result path. voxrun exits with the\n"
    "job's exit code, or with one of its own (1, 12, 64):\n"
    "   0  job done, result file complete\n"
    "   5  job file cannot be read, or a $( is not closed\n"
    "   6  job file cannot be parsed, or its engine or raw filter cannot be loaded\n"
    "   7  result file cannot be opened\n"
    "   8  data preparation failed\n"
    "   9  job thread cannot be started\n"
    "  10  stopped by a break (Ctrl-C)\n"
    "  11  result file could not be completed\n"
    "  12  job done, the result file holds errors (0 with --allow-errors)\n"
    "   1  the job could not be started at all\n"
    "  64  usage error: bad options or arguments\n\n"
    "A job that failed before it could run (6 to 8) is checked again, to show the warnings of\n"
    "its job file (with its path and line) that may explain why.\n\n"
    "--check runs nothing: it reads the job, substitutes its variables, parses it, loads and\n"
    "unloads its engines and raw filter, probes its result path and scans its data files, then\n"
    "prints every warning and error it found and exits with the code the run would end with at\n"
    "those steps (0: the job can run; 5, 6, 7 or 8 as above; 1: another job is running).\n\n"
    "Set a folder named \"engine\" in the temporary folder (TMPDIR, else /tmp) to get a\n"
    "trace file of the run there (OUT*.tmp).";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{kDescription, "voxrun"};
  std::vector<std::string> variables;
  bool quiet = false;
  std::string job_file;
  app.add_option("--var", variables,
                 "Run variable NAME=VALUE: every $(NAME) in the job file reads VALUE; may be "
                 "given several times (the last one of a name wins); an unknown $(NAME) reads "
                 "as nothing")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  app.add_flag("-q,--quiet", quiet,
               "Show neither the job name nor the progress, only the last line");
  bool allow_errors = false;
  app.add_flag("--allow-errors", allow_errors,
               "Exit with the job's code 0 when it was done, even if its result file holds "
               "errors (they are still printed)");
  bool check = false;
  app.add_flag("--check", check,
               "Check the job without running it: print every diagnostic with file and line "
               "and exit with the code the run would end with (0: it can run)");
  app.add_option("JOBFILE", job_file, "The job file to run")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : kUsageExitCode;  // --help ends well
  }

  vox::console::CountInterrupts("\nvoxrun: aborted\n", kAbortExitCode);

  std::vector<const char*> definitions;
  for (const std::string& v : variables)
    definitions.push_back(v.c_str());

  if (check) {
    uint32_t code = voxrun::CheckJob(job_file, definitions, false, stderr);
    if (code == VOX_EXIT_STILL_ACTIVE) {
      std::fprintf(stderr, "voxrun: the job could not be checked (another job is running)\n");
      return kNotStartedExitCode;
    }
    char result_path[4096];
    GetEngineResultPath(result_path, sizeof result_path);
    std::printf("check: exit code %u: %s; result: %s\n", code, ExitMeaning(code, true),
                result_path[0] != '\0' ? result_path : "(none)");
    return static_cast<int>(code);
  }

  vox_ControlHandle handle = RunProcessWithVariables(job_file.c_str(), definitions.data(),
                                                     static_cast<uint32_t>(definitions.size()));
  if (handle == nullptr) {
    std::fprintf(stderr, "voxrun: the job could not be started (another job is running)\n");
    return kNotStartedExitCode;
  }
  voxtools::ProgressView view(stdout, vox::console::IsTerminal(stdout), quiet);
  const voxtools::JobEnd end = voxtools::WatchJob(handle, view);
  uint32_t exit_code = end.exit_code;
  const std::string& result_path = end.result_path;
  // Why the job failed goes with the other diagnostics, so the closing line stays the last of
  // the output.
  if (!end.failure.empty()) std::fprintf(stderr, "voxrun: %s\n", end.failure.c_str());
  if (exit_code == VOX_EXIT_PARSE || exit_code == VOX_EXIT_RESULT_FILE ||
      exit_code == VOX_EXIT_PREPARATION) {
    // The run left the job file's warnings in its engine log only; a check shows them.
    std::fflush(stdout);
    voxrun::CheckJob(job_file, definitions, true, stderr);
  }
  // Only a job that was done stands for its result file: after any other end, the file at the
  // path may be a previous run's.
  if (exit_code == VOX_EXIT_DONE && !result_path.empty()) {
    std::fflush(stdout);
    const voxrun::ResultMessageCount messages = voxrun::PrintResultMessages(result_path, stderr);
    if (messages.errors > 0 && !allow_errors) exit_code = kResultHoldsErrorsExitCode;
  }
  std::printf("exit code %u: %s; result: %s\n", exit_code, ExitMeaning(exit_code, false),
              result_path.empty() ? "(none)" : result_path.c_str());
  return static_cast<int>(exit_code);
}
