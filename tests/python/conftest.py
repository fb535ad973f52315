# What the Python package's tests share: the build tree's tools and test engines (CTest
# passes their folders), simulated surveys made by voxsim, and jobs for the probe engine.
import os
import subprocess
from pathlib import Path

import pytest

BIN = Path(os.environ.get("VOX_BIN", "build/bin"))
TEST_ENGINES = Path(os.environ.get("VOX_TEST_ENGINES", "build/tests/engines"))
SOURCE = Path(os.environ.get("VOX_SOURCE", Path(__file__).resolve().parents[2]))


def simulate(folder: Path, job_type: int = 2, seconds: int = 300, interval: int = 10,
             seed: int = 1) -> Path:
    """A voxsim survey in folder; returns its job file (job type 1 static, 2 kinematic)."""
    subprocess.run([str(BIN / "voxsim"), "-o", str(folder), "-d", str(seconds), "-i",
                    str(interval), "-s", str(seed), "--job-type", str(job_type)],
                   check=True, capture_output=True)
    return folder / "survey.job"


def probe_job(folder: Path, extra: str, name: str = "probe.job") -> Path:
    """A job of the probe engine on a simulated survey's files; extra: more [JOB] lines."""
    if not (folder / "base.raw").exists():
        simulate(folder, seconds=120)
    job = folder / name
    job.write_text(
        f"[JOB]\nName=probe\nResultPath={name}.res\nType=1\n"
        f"RawfiltPath={TEST_ENGINES / 'test_schedule.eng'}\n"
        f"EnginePath={TEST_ENGINES / 'test_probe.eng'}\nProbeOut={folder / (name + '.out')}\n"
        f"{extra}"
        "NumFiles=2\nNumPoints=2\nNumOccups=2\nNumVectors=1\nNumFans=1\n"
        "[FILE:1]\nName=base.raw\n[FILE:2]\nName=rover.raw\n"
        "[POINT:1]\nName=Base\n[POINT:2]\nName=Rover\n"
        "[OCCUP:1]\nFile=1\nPoint=1\n[OCCUP:2]\nFile=2\nPoint=2\n"
        "[VECTOR:1]\nPoints=1,2\n[FAN:1]\nPoint=1\nRover=2\nGGAPath=fan.nmea\n")
    return job


@pytest.fixture(scope="session")
def kinematic(tmp_path_factory):
    """A kinematic survey run once: (job file, vox.RunResult)."""
    import vox
    job = simulate(tmp_path_factory.mktemp("kinematic"), job_type=2)
    return job, vox.run(job)


@pytest.fixture(scope="session")
def static(tmp_path_factory):
    """A static survey run once: (job file, vox.RunResult)."""
    import vox
    job = simulate(tmp_path_factory.mktemp("static"), job_type=1, seconds=1200)
    return job, vox.run(job)


@pytest.fixture(scope="session")
def networks(tmp_path_factory):
    """Simulated networks run once, {name: (job file, vox.RunResult)}: 6 marks (2 known) over
    3 sessions, clean and with a blunder in session 2; 3 marks in one session (no redundancy)."""
    import vox
    runs = {}
    for name, shape in (("clean", ["6", "--sessions", "3", "--known", "2"]),
                        ("blunder", ["6", "--sessions", "3", "--known", "2", "--blunder", "2"]),
                        ("bare", ["3", "--sessions", "1", "--known", "1"])):
        folder = tmp_path_factory.mktemp(name)
        subprocess.run([str(BIN / "voxsim"), "--network", *shape, "-d", "1200", "-i", "15",
                        "-o", str(folder)], check=True, capture_output=True)
        runs[name] = folder / "network.job", vox.run(folder / "network.job")
    return runs
