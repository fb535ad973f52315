"""Many jobs at once: each job runs in a process of its own (vox runs one job per process),
on this machine's cores or on a Dask cluster.

    summary = vox.batch.run_jobs(["a/survey.job", "b/survey.job"], workers=2)
    summary = vox.batch.run_jobs(jobs, client=distributed.Client("tcp://scheduler:8786"))

The summary has one row per job, in the order given: job, exit_code, meaning, failure_text,
result_path, seconds, attempts. A job whose process dies (a crash, a kill) is tried once
more; if it dies again its row says how (exit_code None). On a cluster the job files, their
data and their results must be on storage every worker sees under the same paths.

The command voxbatch does the same from a shell.
"""

import argparse
import json
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from typing import Callable, Iterable, Optional

# One line of the job's process: its progress or its outcome.
_PROGRESS = "vox-progress "
_OUTCOME = "vox-outcome "
ATTEMPTS = 2  # a job whose process dies is tried once more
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
    process = subprocess.Popen(_job_command(job),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               env=_package_path_env())
    outcome = None
    for line in process.stdout:
        if line.startswith(_PROGRESS) and on_progress is not None:
            on_progress(job, int(line[len(_PROGRESS):]))
        elif line.startswith(_OUTCOME):
            outcome = json.loads(line[len(_OUTCOME):])
    errors = process.stderr.read()
    process.wait()
    if outcome is None:
        how = (f"signal {-process.returncode}" if process.returncode < 0
               else f"exit status {process.returncode}")
        return {"died": f"the job's process died ({how}): {errors.strip()[-500:]}"}
    return outcome


def run_one(job: str, on_progress: Optional[Callable[[str, int], object]] = None) -> dict:
    """Runs one job in a process of its own (tried once more if that process dies) and returns
    its summary row as a dict."""
    job = os.path.abspath(os.fspath(job))
    for attempt in range(1, ATTEMPTS + 1):
        outcome = _attempt(job, on_progress)
        if "died" not in outcome:
            break
    if "died" in outcome:
        outcome = {"exit_code": None, "meaning": "the job's process died",
                   "failure_text": outcome["died"], "result_path": None, "seconds": None}
    return {"job": job, **outcome, "attempts": attempt}


def run_jobs(jobs: Iterable, workers: Optional[int] = None, client=None,
             on_progress: Optional[Callable[[str, int], object]] = None):
    """Runs the job files, at most `workers` at a time on this machine (default: one per
    core), or on the Dask cluster of `client` (a distributed.Client) instead; returns the
    summary frame. on_progress(job, percent) is called as the jobs' progress rises (on this
    machine only: a cluster reports the outcome alone)."""
    import pandas

    jobs = [os.path.abspath(os.fspath(j)) for j in jobs]
    if client is not None:
        futures = client.map(run_one, jobs, pure=False)
        rows = client.gather(futures)
    else:
        workers = workers or os.cpu_count() or 1
        with ThreadPoolExecutor(max_workers=workers) as pool:
            rows = list(pool.map(lambda j: run_one(j, on_progress), jobs))
    return pandas.DataFrame(rows, columns=COLUMNS)


def _run_here(job: str) -> int:
    """The job's own process: runs it and prints its progress and outcome."""
    import vox

    def progress(percent):
        print(f"{_PROGRESS}{percent}", flush=True)

    out = vox.run(job, on_progress=progress)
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
        client = distributed.Client(args.scheduler)
    try:
        summary = run_jobs(args.jobs, workers=args.workers, client=client)
    finally:
        if client is not None:
            client.close()
    for row in summary.itertuples():
        seconds = "" if row.seconds is None else f" in {row.seconds:.1f} s"
        print(f"{row.job}: exit code {row.exit_code} ({row.meaning}){seconds}"
              + (f": {row.failure_text}" if row.failure_text else ""))
    done = (summary.exit_code == 0).sum()
    print(f"voxbatch: {done} of {len(summary)} jobs done")
    return 0 if done == len(summary) else 1


if __name__ == "__main__":
    sys.exit(main())
