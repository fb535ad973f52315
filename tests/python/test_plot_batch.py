# vox.plot and voxplot: every picture written, non-empty, of the documented size; vox.batch
# and voxbatch: 8 jobs (one failing, one whose process crashes) on a local pool and on a Dask
# local cluster, each job's row telling how it ended.
import os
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
    dying = str(eight_jobs[-1][0])
    command = vox.batch._job_command
    monkeypatch.setattr(vox.batch, "_job_command", lambda job: command(job) if job != dying else [
        sys.executable, "-c", "import os, signal; os.kill(os.getpid(), signal.SIGKILL)"])
    progress = []
    summary = vox.batch.run_jobs([j for j, _ in eight_jobs], workers=2,
                                 on_progress=lambda job, p: progress.append(job))
    check_summary(summary, eight_jobs[:-1] + [(dying, None)])
    # Jobs this short may end before their progress is seen; what is seen is theirs.
    assert progress and set(progress) <= {str(j) for j, code in eight_jobs if code == 0}


def test_a_batch_on_a_dask_cluster(eight_jobs):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        summary = vox.batch.run_jobs([j for j, _ in eight_jobs], client=client)
    check_summary(summary, eight_jobs)


def test_voxbatch_says_how_each_job_ended(eight_jobs):
    jobs = [str(eight_jobs[0][0]), str(eight_jobs[6][0])]
    done = subprocess.run([str(BIN / "voxbatch"), "--workers", "2", *jobs],
                          capture_output=True, text=True)
    assert done.returncode == 1, done.stderr
    assert "exit code 0" in done.stdout and "exit code 8" in done.stdout
    assert "1 of 2 jobs done" in done.stdout
