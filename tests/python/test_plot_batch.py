# vox.plot and voxplot: every picture written, non-empty, of the documented size; vox.batch
# and voxbatch: 8 jobs (one failing, one whose process crashes) on a local pool and on a Dask
# local cluster, each job's row telling how it ended and its progress seen; a cluster whose
# workers lack the package.
import os
import re
import signal
import struct
import subprocess
import sys

import pytest

import vox
import vox.batch
import vox.plot
from conftest import BIN, probe_job, simulate


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", head[16:24])


@pytest.mark.parametrize("what", sorted(vox.plot.PICTURES))
def test_every_picture_of_both_kinds_of_result(what, kinematic, static, tmp_path):
    for job, out in (kinematic, static):
        picture = tmp_path / f"{job.parent.name}-{what}.png"
        vox.plot.PICTURES[what](vox.read_result(out.result_path, job), picture)
        assert png_size(picture) == vox.plot.SIZE


def test_voxplot_draws_a_network_by_default(networks, tmp_path):
    for name in ("clean", "blunder"):
        job, out = networks[name]
        picture = tmp_path / f"{name}.png"
        done = subprocess.run([str(BIN / "voxplot"), out.result_path, "--job", str(job), "-o",
                               str(picture)], capture_output=True, text=True)
        assert done.returncode == 0 and "network of" in done.stdout, done.stderr
        assert png_size(picture) == vox.plot.SIZE


def test_voxplot_writes_svg_and_refuses_other_files(kinematic, tmp_path):
    _, out = kinematic
    svg = tmp_path / "track.svg"
    done = subprocess.run([str(BIN / "voxplot"), out.result_path, "-o", str(svg)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert svg.read_text().lstrip().startswith("<?xml") and "track of" in done.stdout
    bad = subprocess.run([str(BIN / "voxplot"), out.result_path, "-o", str(tmp_path / "x.gif")],
                         capture_output=True, text=True)
    assert bad.returncode == 2 and not (tmp_path / "x.gif").exists()


@pytest.fixture(scope="module")
def eight_jobs(tmp_path_factory):
    """Six good jobs, one whose raw file is missing and one that is no file at all; with the
    exit code each must end with."""
    jobs = []
    for i in range(6):
        jobs.append((simulate(tmp_path_factory.mktemp(f"job{i}"), seconds=120, seed=i + 1), 0))
    missing = simulate(tmp_path_factory.mktemp("missing"), seconds=60)
    os.remove(missing.parent / "rover.raw")
    jobs.append((missing, 8))
    jobs.append((missing.parent / "no.job", 5))
    return jobs


def check_summary(summary, jobs):
    assert list(summary.job) == [str(j) for j, _ in jobs]
    for row, (_, code) in zip(summary.itertuples(), jobs):
        if code is None:
            assert (row.attempts, row.meaning) == (2, "the job's process died")
            assert "signal" in row.failure_text
        else:
            assert (row.exit_code, row.attempts) == (code, 1), row
            assert (row.result_path is not None) == (code in (0, 8))
    failed = summary[summary.exit_code == 8].iloc[0]
    assert "rover.raw" in failed.failure_text


def test_a_batch_on_a_local_pool_where_one_process_dies_twice(eight_jobs, monkeypatch):
    # It fills its error output first: far more than a pipe holds, and it must not hang.
    dying = str(eight_jobs[-1][0])
    command = vox.batch._job_command
    monkeypatch.setattr(vox.batch, "_job_command", lambda job: command(job) if job != dying else [
        sys.executable, "-c", "import os, signal, sys; sys.stderr.write('x' * 10**6); "
        "sys.stderr.flush(); os.kill(os.getpid(), signal.SIGKILL)"])
    progress = []
    summary = vox.batch.run_jobs([j for j, _ in eight_jobs], workers=2,
                                 on_progress=lambda job, p: progress.append(job))
    check_summary(summary, eight_jobs[:-1] + [(dying, None)])
    # Jobs this short may end before their progress is seen; what is seen is theirs.
    assert progress and set(progress) <= {str(j) for j, code in eight_jobs if code == 0}


@pytest.fixture(scope="module")
def dask_cluster():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        yield cluster


def test_a_batch_on_a_dask_cluster(eight_jobs, dask_cluster):
    import distributed
    progress = []
    with distributed.Client(dask_cluster) as client:
        summary = vox.batch.run_jobs([j for j, _ in eight_jobs], client=client,
                                     on_progress=lambda job, p: progress.append((job, p)))
    check_summary(summary, eight_jobs)
    good = {str(j) for j, code in eight_jobs if code == 0}
    # Each good job's progress (its last one at least) arrives in order, before its result.
    assert {job for job, _ in progress} == good
    for job in good:
        steps = [p for j, p in progress if j == job]
        assert steps == sorted(steps)


def test_voxbatch_on_workers_without_the_package(eight_jobs, tmp_path):
    """Every job says what the workers miss and how to give it to them; no traceback."""
    distributed = pytest.importorskip("distributed")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    with distributed.LocalCluster(n_workers=0, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        worker = subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker",
                                   cluster.scheduler_address, "--nthreads", "1",
                                   "--no-dashboard"], env=env, cwd=tmp_path,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            client.wait_for_workers(1, timeout=60)
            jobs = [str(eight_jobs[0][0]), str(eight_jobs[1][0])]
            done = subprocess.run([str(BIN / "voxbatch"), "--scheduler",
                                   cluster.scheduler_address, *jobs],
                                  capture_output=True, text=True)
        finally:
            worker.terminate()
            worker.wait()
    assert done.returncode == 1 and "Traceback" not in done.stderr, done.stderr
    lines = done.stdout.splitlines()
    for job, line in zip(jobs, lines):
        assert line.startswith(f"{job}: not run: ") and "No module named 'vox'" in line
        assert f"PYTHONPATH={os.environ['PYTHONPATH']}" in line
    assert lines[2:] == ["voxbatch: 0 of 2 jobs done"]


@pytest.mark.parametrize("where", ["--workers", "--scheduler"])
def test_voxbatch_says_how_each_job_ended(eight_jobs, where, request):
    place = ("2" if where == "--workers"
             else request.getfixturevalue("dask_cluster").scheduler_address)
    jobs = [str(eight_jobs[0][0]), str(eight_jobs[6][0])]
    done = subprocess.run([str(BIN / "voxbatch"), where, place, *jobs],
                          capture_output=True, text=True)
    assert done.returncode == 1, done.stderr
    lines = done.stdout.splitlines()
    assert any(re.fullmatch(f"{jobs[0]}: [1-9]0 %", line) for line in lines), lines
    assert lines[-3].startswith(f"{jobs[0]}: exit code 0 (") and "exit code 8" in lines[-2]
    assert lines[-1] == "voxbatch: 1 of 2 jobs done"


def test_ctrl_c_breaks_voxbatch_and_says_what_each_job_became(tmp_path):
    """The terminal's Ctrl-C reaches voxbatch and its jobs' processes: the running job breaks
    and keeps its row, the next never starts, nothing is tried again."""
    slow = [probe_job(tmp_path, "ProbeSlowMs=200\nProbeHonourBreak=1\n", name=f"slow{i}.job")
            for i in range(2)]
    batch = subprocess.Popen([str(BIN / "voxbatch"), "--workers", "1", *map(str, slow)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             start_new_session=True)
    batch.stdout.readline()  # the first job's progress: it runs
    os.killpg(batch.pid, signal.SIGINT)
    out, errors = batch.communicate(timeout=30)
    assert batch.returncode == 130 and "Traceback" not in errors, errors
    assert f"{slow[0]}: exit code 10 (" in out and f"{slow[1]}: not run: broken off" in out
    assert out.endswith("voxbatch: 0 of 2 jobs done, broken off by Ctrl-C\n")
