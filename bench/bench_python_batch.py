"""Throughput of vox.batch: 16 small static jobs through vox.batch.run_jobs with 2 workers,
against the same jobs run one after the other with vox.run in one process. The jobs are
independent processes, so two workers on two cores should come close to twice as fast; the
difference is what starting a process per job costs.

    PYTHONPATH=build/python /usr/bin/python3 bench/bench_python_batch.py --bin build/bin
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time

import vox
import vox.batch

JOBS = 16
WORKERS = 2
TARGET = 1.8


def make_jobs(voxsim: str, folder: str) -> list:
    jobs = []
    for i in range(JOBS):
        out = os.path.join(folder, f"job{i:02d}")
        subprocess.run([voxsim, "-o", out, "-d", "3600", "-i", "5", "-s", str(i + 1),
                        "--job-type", "1"], check=True, capture_output=True)
        jobs.append(os.path.join(out, "survey.job"))
    return jobs


def one_after_the_other(jobs: list) -> float:
    start = time.perf_counter()
    for job in jobs:
        if vox.run(job).exit_code != 0:
            raise RuntimeError(f"{job} failed")
    return time.perf_counter() - start


def batched(jobs: list) -> float:
    start = time.perf_counter()
    summary = vox.batch.run_jobs(jobs, workers=WORKERS)
    if not (summary.exit_code == 0).all():
        raise RuntimeError(summary.to_string())
    return time.perf_counter() - start


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", default="build/bin", help="the folder of voxsim")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    name = "python batch, 16 jobs"
    target = f"speed-up >= {TARGET} ({WORKERS} workers)"
    folder = tempfile.mkdtemp(prefix="vox-bench-batch-")
    try:
        jobs = make_jobs(os.path.join(args.bin, "voxsim"), folder)
        serial = min(one_after_the_other(jobs) for _ in range(args.rounds))
        parallel = min(batched(jobs) for _ in range(args.rounds))
        speedup = serial / parallel
        print(f"one after the other {serial:.2f} s, vox.batch with {WORKERS} workers "
              f"{parallel:.2f} s (best of {args.rounds})")
        print(f"row\t{name}\t{parallel:.2f} s\tone after the other {serial:.2f} s\t"
              f"{speedup:.2f}\t{target}\t{'ok' if speedup >= TARGET else 'MISS'}")
    except (OSError, RuntimeError, subprocess.CalledProcessError) as e:
        print(f"row\t{name}\t-\t-\t-\t{target}\tn/a ({e})")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
