// vox.run's engine: starts a job through the host API and watches it as voxrun does, with
// the GIL released while it waits, so that other Python threads go on meanwhile.
//
// The library runs one job per process, and the first host callback registered stays in
// force for every later job: one watch, shared by all runs of this module, and one run at a
// time (a second caller gets vox.Busy rather than a refusal it cannot tell from a failure).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "bindings.h"
#include "exit_meaning.h"
#include "vox/vox_host.h"

namespace py = pybind11;

namespace voxpy {
namespace {

// Raised as vox.Busy.
struct Busy : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How often the waiting thread looks at signals, the progress and the clock.
constexpr auto kPollInterval = std::chrono::milliseconds(100);

struct JobWatch {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  uint32_t exit_code = VOX_EXIT_STILL_ACTIVE;
  uint32_t progress = 0;
  // From the start of a run until its exit code arrives, even when the caller stopped
  // waiting (a second Ctrl-C): the end of that job must not pass for the next one's.
  bool running = false;
};

JobWatch g_watch;
std::mutex g_one_run;

void VOX_CALL OnJobEvent(void*, uint32_t code, uint32_t value) {
  std::lock_guard lock(g_watch.mutex);
  if (code == VOX_CALLBACK_PROGRESS) {
    g_watch.progress = value;
  } else if (code == VOX_CALLBACK_EXIT_CODE) {
    g_watch.exit_code = value;
    g_watch.ended = true;
    g_watch.running = false;
  }
  g_watch.changed.notify_all();
}

vox_HostCallbackPair g_callback{OnJobEvent, nullptr};

std::string Copied(uint32_t (*get)(char*, uint32_t)) {
  std::vector<char> text(get(nullptr, 0) + 1);
  get(text.data(), static_cast<uint32_t>(text.size()));
  return text.data();
}

// What a run gives back; the package wraps it in vox.RunResult.
struct Outcome {
  uint32_t exit_code = VOX_EXIT_STILL_ACTIVE;
  std::string failure_text, job_result_path;
  double seconds = 0;
  bool timed_out = false;
};

class RunWatcher {
 public:
  RunWatcher(vox_ControlHandle handle, py::object on_progress, std::optional<double> timeout)
      : handle_(handle), on_progress_(std::move(on_progress)), timeout_(timeout) {}

  // Waits for the job's end. A Python exception met meanwhile (Ctrl-C, one raised by the
  // progress callback) breaks the job and is left in pending, to be raised once the job has
  // ended, so that the process is free for the next run; a second Ctrl-C raises at once.
  Outcome Wait(std::optional<py::error_already_set>& pending) {
    const auto started = std::chrono::steady_clock::now();
    Outcome out;
    for (;;) {
      uint32_t progress = 0;
      {
        py::gil_scoped_release unlocked;
        std::unique_lock lock(g_watch.mutex);
        g_watch.changed.wait_for(lock, kPollInterval,
                                 [&] { return g_watch.ended || g_watch.progress != reported_; });
        progress = g_watch.progress;
        if (g_watch.ended) out.exit_code = g_watch.exit_code;
      }
      if (out.exit_code != VOX_EXIT_STILL_ACTIVE) {
        // A short job may end between two looks: its last progress is still reported.
        if (progress != reported_ && !on_progress_.is_none() && !pending) on_progress_(progress);
        break;
      }
      // The first run of a process registers its callback only once the job has started:
      // what it reported before is learnt by asking.
      progress = std::max(progress, SendEngineControl(handle_, VOX_CMD_PROGRESS, 0));
      try {
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (progress != reported_) {
          reported_ = progress;
          if (!on_progress_.is_none() && !pending) on_progress_(progress);
        }
      } catch (py::error_already_set& e) {
        if (break_sent_) throw;
        pending.emplace(std::move(e));
        SendBreak();
      }
      const double elapsed = Seconds(started);
      if (timeout_ && elapsed >= *timeout_ && !break_sent_) {
        out.timed_out = true;
        SendBreak();
      }
    }
    out.seconds = Seconds(started);
    return out;
  }

 private:
  static double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  }
  void SendBreak() {
    SendEngineControl(handle_, VOX_CMD_BREAK, 0);
    break_sent_ = true;
  }

  vox_ControlHandle handle_;
  py::object on_progress_;
  std::optional<double> timeout_;
  uint32_t reported_ = 0;
  bool break_sent_ = false;
};

Outcome Run(const std::string& job, const std::vector<std::string>& variables,
            py::object on_progress, std::optional<double> timeout) {
  std::unique_lock one_run(g_one_run, std::try_to_lock);
  if (!one_run.owns_lock())
    throw Busy("a job already runs in this process (vox runs one at a time)");
  {
    std::lock_guard lock(g_watch.mutex);
    if (g_watch.running) throw Busy("the job left by a second interrupt is still ending");
    g_watch.ended = false;
    g_watch.exit_code = VOX_EXIT_STILL_ACTIVE;
    g_watch.progress = 0;
    g_watch.running = true;
  }
  std::vector<const char*> definitions;
  for (const std::string& v : variables)
    definitions.push_back(v.c_str());
  vox_ControlHandle handle = RunProcessWithVariables(job.c_str(), definitions.data(),
                                                     static_cast<uint32_t>(definitions.size()));
  if (handle == nullptr) {
    std::lock_guard lock(g_watch.mutex);
    g_watch.running = false;
    throw Busy("a job already runs in this process (started elsewhere)");
  }
  // Registers the callback at the first run; at later runs it only reports a job that has
  // already ended.
  SendEngineControl(handle, VOX_CMD_SET_CALLBACK, reinterpret_cast<uintptr_t>(&g_callback));
  std::optional<py::error_already_set> pending;
  Outcome out = RunWatcher(handle, std::move(on_progress), timeout).Wait(pending);
  out.failure_text = Copied(GetEngineFailureText);
  out.job_result_path = Copied(GetEngineResultPath);
  if (pending) {
    // Whoever catches the interrupt still learns how the broken job ended.
    pending->value().attr("vox_outcome") = py::cast(out);
    throw *pending;
  }
  return out;
}

}  // namespace

void BindRun(py::module_& m) {
  py::register_exception<Busy>(m, "Busy", PyExc_RuntimeError);
  py::class_<Outcome>(m, "Outcome")
      .def_readonly("exit_code", &Outcome::exit_code)
      .def_readonly("failure_text", &Outcome::failure_text)
      .def_readonly("job_result_path", &Outcome::job_result_path)
      .def_readonly("seconds", &Outcome::seconds)
      .def_readonly("timed_out", &Outcome::timed_out);
  m.def("run", &Run, py::arg("job"), py::arg("variables"), py::arg("on_progress"),
        py::arg("timeout"), "Runs a job file and waits for its end (see vox.run).");
  m.def("exit_meaning", &voxtools::JobExitMeaning, py::arg("code"),
        "What a job's exit code means.");
  m.attr("EXIT_DONE") = VOX_EXIT_DONE;
  m.attr("EXIT_PREPARATION") = VOX_EXIT_PREPARATION;
  m.attr("EXIT_BREAK") = VOX_EXIT_BREAK;
}

}  // namespace voxpy
