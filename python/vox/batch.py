"""Many jobs at once: each job runs in a process of its own (vox runs one job per process),
on this machine's cores or on a Dask cluster.

    summary = vox.batch.run_jobs(["a/survey.job", "b/survey.job"], workers=2)
    summary = vox.batch.run_jobs(jobs, client=distributed.Client("tcp://scheduler:8786"))

The summary has one row per job, in the order given: job, exit_code, meaning, failure_text,
result_path, seconds, attempts. A job whose process dies (a crash, a kill) is tried once
more; if it dies again its row says how (exit_code missing, as for a job the cluster could
not start: a worker without this package, say). On a cluster the job files, their data and
their results must be on storage every worker sees under the same paths, and every worker's
Python must find this package.

The command voxbatch does the same from a shell.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import threading
import uuid
from concurrent.futures import ThreadPoolExecutor, wait
from typing import Callable, Iterable, Optional

# One line of the job's process: its progress or its outcome.
_PROGRESS = "vox-progress "
_OUTCOME = "vox-outcome "
ATTEMPTS = 2  # a job whose process dies is tried once more
_ERROR_TAIL = 500  # characters of a dead process's error output that its row keeps
COLUMNS = ["job", "exit_code", "meaning", "failure_text", "result_path", "seconds", "attempts"]


def _package_path_env() -> dict:
    """The environment of a job's process: this package found first."""
    env = dict(os.environ)
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    env["PYTHONPATH"] = os.pathsep.join(p for p in (here, env.get("PYTHONPATH")) if p)
    return env


def _job_command(job: str) -> list:
    return [sys.executable, "-m", "vox.batch", "--one", job]


def _attempt(job: str, on_progress) -> dict:
    """Runs the job in a new process; its outcome, or {"died": how} when the process died."""
    # The error output goes to a file: a process that fills a pipe there while we read its
    # progress would wait for us forever.
    with tempfile.TemporaryFile() as error_file:
        process = subprocess.Popen(_job_command(job), stdout=subprocess.PIPE,
                                   stderr=error_file, text=True, env=_package_path_env())
        outcome = None
        for line in process.stdout:
            if line.startswith(_PROGRESS) and on_progress is not None:
                on_progress(job, int(line[len(_PROGRESS):]))
            elif line.startswith(_OUTCOME):
                outcome = json.loads(line[len(_OUTCOME):])
        process.wait()
        error_file.seek(max(0, os.fstat(error_file.fileno()).st_size - _ERROR_TAIL))
        errors = error_file.read().decode(errors="replace")
    if outcome is None:
        how = (f"signal {-process.returncode}" if process.returncode < 0
               else f"exit status {process.returncode}")
        return {"died": f"the job's process died ({how}): {errors.strip()[-_ERROR_TAIL:]}"}
    return outcome


def run_one(job: str, on_progress: Optional[Callable[[str, int], object]] = None,
            stop: Optional[threading.Event] = None) -> dict:
    """Runs one job in a process of its own (tried once more if that process dies, unless
    stop is set: Ctrl-C may have ended it) and returns its summary row as a dict."""
    job = os.path.abspath(os.fspath(job))
    for attempt in range(1, ATTEMPTS + 1):
        outcome = _attempt(job, on_progress)
        if "died" not in outcome or (stop is not None and stop.is_set()):
            break
    if "died" in outcome:
        outcome = {"exit_code": None, "meaning": "the job's process died",
                   "failure_text": outcome["died"], "result_path": None, "seconds": None}
    return {"job": job, **outcome, "attempts": attempt}


def run_jobs(jobs: Iterable, workers: Optional[int] = None, client=None,
             on_progress: Optional[Callable[[str, int], object]] = None):
    """Runs the job files, at most `workers` at a time on this machine (default: one per
    core), or on the Dask cluster of `client` (a distributed.Client) instead; returns the
    summary frame. on_progress(job, percent) is called as the jobs' progress rises, from
    several threads at once (on a cluster, from the client's event thread).

    Ctrl-C (KeyboardInterrupt) starts no further job; on this machine the running ones, which
    the terminal's Ctrl-C breaks too, are waited for (a cluster's run on). It is then raised,
    with the summary frame of that moment as its summary."""
    jobs = [os.path.abspath(os.fspath(j)) for j in jobs]
    try:
        if client is not None:
            rows = _run_on_cluster(client, jobs, on_progress)
        else:
            rows = _run_on_this_machine(jobs, workers or os.cpu_count() or 1, on_progress)
    except KeyboardInterrupt as e:
        if hasattr(e, "rows"):
            e.summary = _summary(e.rows)
        raise
    return _summary(rows)


def _summary(rows: list):
    import pandas

    summary = pandas.DataFrame(rows, columns=COLUMNS)
    # Integers even where a job has none (a float column would print "exit code 0.0").
    summary["exit_code"] = summary["exit_code"].astype("Int64")
    return summary


def _not_run(job: str, why: str) -> dict:
    return {"job": job, "exit_code": None, "meaning": "not run", "failure_text": why,
            "result_path": None, "seconds": None, "attempts": 0}


_BROKEN_OFF = "broken off by Ctrl-C before it started"


def _run_on_this_machine(jobs: list, workers: int, on_progress) -> list:
    stop = threading.Event()
    pool = ThreadPoolExecutor(max_workers=workers)
    futures = [pool.submit(run_one, job, on_progress, stop) for job in jobs]
    try:
        return [future.result() for future in futures]
    except KeyboardInterrupt as e:
        stop.set()
        for future in futures:
            future.cancel()
        while True:  # a second Ctrl-C does not leave the running jobs' processes behind
            try:
                wait(futures)
                break
            except KeyboardInterrupt:
                pass
        e.rows = [_not_run(job, _BROKEN_OFF) if future.cancelled() else future.result()
                  for job, future in zip(jobs, futures)]
        raise
    finally:
        pool.shutdown(wait=False)


def _run_on_cluster(client, jobs: list, on_progress) -> list:
    """Each job as a task of the cluster. The workers send the progress as events of a topic
    of this call: pushed to us by the scheduler, nobody polls. The scheduler passes a task's
    events on before its end, so every event is seen once the results are in."""
    topic = f"vox-progress-{uuid.uuid4().hex}"
    if on_progress is not None:
        client.subscribe_topic(topic, lambda event: on_progress(*event[1]))
    try:
        # Positional arguments only: with keywords, a worker lacking this package fails to
        # read the whole message and drops its connection, instead of failing the task.
        topics = [topic if on_progress is not None else None] * len(jobs)
        futures = client.map(_run_one_on_worker, jobs, topics, pure=False)
        try:
            return [_cluster_row(job, future) for job, future in zip(jobs, futures)]
        except KeyboardInterrupt as e:
            client.cancel(futures)  # the jobs not started; a started one runs to its end
            e.rows = [_cluster_row(job, future) if future.status == "finished"
                      else _not_run(job, "broken off by Ctrl-C (one already running on a "
                                         "worker runs to its end there)")
                      for job, future in zip(jobs, futures)]
            raise
    finally:
        if on_progress is not None:
            client.unsubscribe_topic(topic)


def _run_one_on_worker(job: str, topic: Optional[str]) -> dict:
    if topic is None:
        return run_one(job)
    import distributed
    worker = distributed.get_worker()
    return run_one(job, lambda j, percent: worker.log_event(topic, (j, percent)))


def _cluster_row(job: str, future) -> dict:
    """The task's row, or one that says why the cluster could not run the job."""
    try:
        return future.result()
    except ImportError as e:
        # The worker unpickles the task by importing this package: its Python must find it.
        here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        why = (f"the Dask worker cannot load the Python package vox ({e}); start the workers "
               f"with the folder that holds it on their PYTHONPATH "
               f"(PYTHONPATH={here} dask-worker ...)")
    except Exception as e:  # a worker lost, a task cancelled: this job's row says so
        why = f"the cluster could not run the job: {type(e).__name__}: {e}"
    return _not_run(job, why)


def _run_here(job: str) -> int:
    """The job's own process: runs it and prints its progress and outcome."""
    import vox

    def progress(percent):
        print(f"{_PROGRESS}{percent}", flush=True)

    try:
        out = vox.run(job, on_progress=progress)
    except KeyboardInterrupt as e:  # the terminal's Ctrl-C broke the job: say how it ended
        if not hasattr(e, "run_result"):
            raise
        out = e.run_result
    print(_OUTCOME + json.dumps({
        "exit_code": out.exit_code, "meaning": out.meaning, "failure_text": out.failure_text,
        "result_path": out.result_path, "seconds": out.seconds}), flush=True)
    return 0


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(
        prog="voxbatch",
        description="Runs vox job files, each in a process of its own, on this machine's cores "
                    "or on a Dask cluster; prints one line per job. Exits with 0 when every job "
                    "was done, else 1.")
    parser.add_argument("jobs", nargs="+", metavar="JOB", help="job files")
    parser.add_argument("--workers", type=int, help="jobs at a time (default: one per core)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="run on the Dask cluster of this scheduler (tcp://host:8786); "
                             "job files and data must be on storage every worker sees")
    parser.add_argument("--one", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args(argv)
    if args.one:
        return _run_here(args.jobs[0])
    if args.workers is not None and args.workers < 1:
        parser.error("--workers must be at least 1")
    client = None
    if args.scheduler:
        import distributed
        try:
            client = distributed.Client(args.scheduler)
        except (OSError, ValueError) as e:  # unreachable, or no scheduler address at all
            print(f"voxbatch: cannot reach the Dask scheduler {args.scheduler}: {e}",
                  file=sys.stderr)
            return 1
    broken_off = False
    try:
        summary = run_jobs(args.jobs, workers=args.workers, client=client,
                           on_progress=_ProgressLines())
    except KeyboardInterrupt as e:
        if not hasattr(e, "summary"):
            print("voxbatch: broken off by Ctrl-C", file=sys.stderr)
            return 130
        summary, broken_off = e.summary, True
    finally:
        if client is not None:
            client.close()
    for row in summary.itertuples():
        if _missing(row.exit_code):
            outcome = row.meaning
        else:
            outcome = f"exit code {row.exit_code} ({row.meaning}) in {row.seconds:.1f} s"
        print(f"{row.job}: {outcome}" + (f": {row.failure_text}" if row.failure_text else ""))
    done = summary.exit_code.eq(0).sum()
    print(f"voxbatch: {done} of {len(summary)} jobs done"
          + (", broken off by Ctrl-C" if broken_off else ""))
    if broken_off:
        return 130  # what a shell reports for a command ended by Ctrl-C
    return 0 if done == len(summary) else 1


def _missing(value) -> bool:
    import pandas
    return bool(pandas.isna(value))


class _ProgressLines:
    """voxbatch's progress: a line each time a job passes a tenth of its way, so that many
    jobs at once stay readable, in a log file as on a terminal."""

    STEP = 10

    def __init__(self):
        self._lock = threading.Lock()  # called from several threads at once
        self._shown = {}

    def __call__(self, job: str, percent: int):
        step = percent // self.STEP * self.STEP
        with self._lock:
            if step <= self._shown.get(job, 0):
                return
            self._shown[job] = step
            print(f"{job}: {step} %", flush=True)

if __name__ == "__main__":
    sys.exit(main())
