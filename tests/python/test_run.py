# vox.run: a job in this process through the host API, its progress, and its ends: done,
# broken by a timeout or by Ctrl-C, refused while another runs.
import _thread
import threading

import pytest

import vox
from conftest import probe_job, simulate


def test_a_job_runs_with_rising_progress_and_names_its_result(tmp_path):
    job = simulate(tmp_path, job_type=2, seconds=120)
    seen = []
    out = vox.run(job, on_progress=seen.append)
    assert (out.exit_code, out.meaning, out.failure_text) == (
        0, "job done, result file complete", "")
    assert out.result_path == str(tmp_path / "result.bin")
    assert seen == sorted(set(seen)) and seen, "progress rises, each value once"
    assert 0 < out.seconds < 60


def test_variables_reach_the_job_and_a_failure_says_why(tmp_path):
    job = probe_job(tmp_path, "")
    job.write_text(job.read_text().replace("Name=base.raw", "Name=$(FIRST)"))
    out = vox.run(job, variables={"FIRST": "missing.raw"})
    assert out.exit_code == 8 and "missing.raw" in out.failure_text
    assert vox.run(job, variables=["FIRST=base.raw"]).exit_code == 0


@pytest.fixture
def slow_job(tmp_path):
    # 20 work steps of 200 ms that stop at a break.
    return probe_job(tmp_path, "ProbeSlowMs=200\nProbeHonourBreak=1\n")


def test_a_timeout_breaks_the_job(slow_job):
    out = vox.run(slow_job, timeout=0.5)
    assert (out.exit_code, out.timed_out) == (10, True)
    assert out.seconds < 3, "the break ends the job well before its 4 s of work"


def test_ctrl_c_breaks_the_job_and_is_raised_once_it_has_ended(slow_job):
    threading.Timer(0.5, _thread.interrupt_main).start()
    with pytest.raises(KeyboardInterrupt) as interrupt:
        vox.run(slow_job)
    assert interrupt.value.run_result.exit_code == 10, "who catches it learns how the job ended"
    # The job has ended: the process takes the next one.
    assert vox.run(slow_job, timeout=0.2).exit_code == 10


def test_an_exception_of_the_progress_callback_breaks_the_job(slow_job):
    def fail(percent):
        raise RuntimeError(f"stop at {percent}")

    with pytest.raises(RuntimeError, match="stop at"):
        vox.run(slow_job, on_progress=fail)
    assert vox.run(slow_job, timeout=0.2).exit_code == 10


def test_a_second_concurrent_run_is_busy(slow_job):
    first = []
    runner = threading.Thread(target=lambda: first.append(vox.run(slow_job, timeout=1.5)))
    runner.start()
    try:
        threading.Event().wait(0.3)  # the first run has started (it waits without the GIL)
        with pytest.raises(vox.Busy):
            vox.run(slow_job)
    finally:
        runner.join()
    assert first[0].exit_code == 10
