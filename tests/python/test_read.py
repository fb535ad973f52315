# vox.read_result and vox.read_raw: the frames hold what the files hold. Every record kind
# (the probe engine stores each through its result function) is compared field by field with
# what voxdump prints of the same file; the survey frames with the records they come from.
import json
import math
import subprocess

import pytest

import vox
from conftest import BIN, probe_job, simulate


def dumped(path):
    out = subprocess.run([str(BIN / "voxdump"), "--json", str(path)], check=True,
                         capture_output=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def satellite_name(code):
    return "GSRJEC??????????"[(code >> 6) & 0xF] + f"{code & 0x3F:02d}"


def same(shown, ours):
    """Whether voxdump's value and ours agree: hexadecimal words, satellite names and
    single-precision values as voxdump prints them."""
    if isinstance(shown, dict):  # a plot value's line name is the key of its curve instead
        return all(same(v, ours[k]) for k, v in shown.items()
                   if not k.endswith("_names") and k != "line_name")
    if isinstance(shown, list):
        return len(shown) == len(ours) and all(same(a, b) for a, b in zip(shown, ours))
    if shown is None:  # voxdump prints a value that is not a number as null
        return isinstance(ours, float) and not math.isfinite(ours)
    if isinstance(shown, str) and shown.startswith("0x"):
        return int(shown, 16) == ours
    if isinstance(shown, str) and isinstance(ours, int):
        return shown == satellite_name(ours)
    if isinstance(shown, float) or isinstance(ours, float):
        return math.isclose(shown, ours, rel_tol=1e-6, abs_tol=1e-30)
    return shown == ours


def ours_for(row, key, shown):
    """Our value of voxdump's field key: times in two columns, arrays in one per element."""
    if isinstance(shown, dict) and "date" in shown:
        return {"date": row[f"{key}_date"], "gps_seconds": row[key]}
    if isinstance(shown, list) and shown and not isinstance(shown[0], dict):
        return [row[f"{key}_{i}"] for i in range(len(shown))]
    return row[key]


@pytest.fixture(scope="module", params=[101, 100, "static", "kinematic"],
                ids=["records", "older-records", "static-engine", "kinematic-engine"])
def result_and_dump(request, tmp_path_factory):
    """The probe engine's records of both versions; our reference engines' results, whose
    engine values are read by their own names."""
    if isinstance(request.param, str):
        _, out = request.getfixturevalue(request.param)
    else:
        folder = tmp_path_factory.mktemp(f"probe{request.param}")
        out = vox.run(probe_job(folder, f"ResultVersion={request.param}\nProbeResults=1\n"))
    assert out.exit_code == 0, out.failure_text
    return vox.read_result(out.result_path), dumped(out.result_path), request.param


def test_every_record_matches_voxdump_field_by_field(result_and_dump):
    result, shown_records, made_by = result_and_dump
    kinds = {r["name"] for r in shown_records}
    if made_by == "static":
        assert "rms" in result.records["vector"]
    elif made_by == "kinematic":
        assert "position_rms_mm" in result.records["ray"]
    else:
        assert {"vector", "occupation", "fan", "ray", "message"} <= kinds
        assert any(k.startswith("plot-epoch") for k in kinds) and any(
            "satellite" in k or "copy" in k for k in kinds), kinds
    for shown in shown_records:
        frame = result.records[shown["name"]]
        row = frame[frame.offset == shown["offset"]].iloc[0].to_dict()
        for key, value in shown.items():
            if key.endswith("_names"):
                continue
            assert same(value, ours_for(row, key, value)), (shown["name"], key, value, row)
        for value in shown.get("values", []):
            if isinstance(value, dict) and value.get("line_name"):
                assert any(name.startswith(value["line_name"]) for name in result.plots)


def test_a_static_result_reads_as_survey_frames(static):
    job, out = static
    result = vox.read_result(out.result_path, job)
    v, rec = result.vectors.iloc[0], result.records["vector"].iloc[0]
    assert (v["from"], v.to, v.status) == ("BASE", "ROVER", "fixed")
    assert (v.dx, v.dy, v.dz) == (rec.baseline_0, rec.baseline_1, rec.baseline_2)
    assert math.hypot(v.east, v.north, v.up) == pytest.approx(v.length)
    # The engine named itself, so that its own values are read.
    assert "kra_static.eng" in result.reference_engines and v.rms > 0 and v.ratio > 1
    assert result.points.set_index("name").loc["BASE", "source"] == "known"
    occupations = result.occupations
    assert occupations.nav_lat.between(-90, 90).all() and occupations.sigma_east.gt(0).all()
    assert len(result.messages) == len(result.records["message"])


def test_a_kinematic_result_reads_as_frames(kinematic):
    job, out = kinematic
    result = vox.read_result(out.result_path, job)
    assert result.fault == "" and result.status == "whole"
    assert len(result.rays) == 31 and set(result.rays.status) <= {"fixed", "float", "code",
                                                                  "none"}
    assert result.rays.lat.between(-90, 90).all() and result.rays.hdop.gt(0).all()
    assert list(result.occupations.point_name[:2]) == ["BASE", "ROVER"]
    assert result.plots and all(len(c) == 31 for c in result.plots.values())


def test_a_network_adjustment_reads_as_frames_in_the_engines_units(networks, kinematic):
    read = {name: vox.read_result(out.result_path, job) for name, (job, out) in networks.items()}
    clean, blunder = read["clean"].adjustment, read["blunder"].adjustment
    assert vox.read_result(kinematic[1].result_path).adjustment is None
    truth = {w[1]: [float(v) for v in w[2:5]] for w in (
        line.split() for line in (networks["clean"][0].parent / "truth.txt").open())
        if w[0] == "mark"}
    for p in clean.points.itertuples():
        assert math.dist((p.x, p.y, p.z), truth[p.name]) < 0.01, p.name
        assert 0.1 < p.sigma_east_mm < 20 and 0.1 < p.sigma_up_mm < 50
    assert clean.points.known.sum() == 2 and not clean.residuals.flagged.any()
    assert clean.tests.passed.tolist() == [True, True]
    assert (clean.loops.misclosure_mm < 10 + clean.loops.km).all()
    assert blunder.tests.passed.tolist() == [False, False]
    worst = blunder.residuals.loc[blunder.residuals.largest.idxmax()]
    assert worst.flagged and worst.session == 2
    said = [t for t in read["blunder"].messages.text
            if t.startswith(f"vector {worst.vector} (") and f"session {worst.session}: res" in t]
    assert f"dX {worst.dx_mm:.1f} dY {worst.dy_mm:.1f} dZ {worst.dz_mm:.1f} mm" in said[0]
    # Without redundancy the tests compare nothing: no verdict rather than "passed".
    bare = read["bare"].adjustment
    assert bare.tests.passed.tolist() == [None, None] and not bare.tests.degrees_of_freedom.any()


def test_a_cut_result_file_reads_up_to_its_fault(kinematic, tmp_path):
    _, out = kinematic
    whole = vox.read_result(out.result_path)
    cut = tmp_path / "cut.bin"
    cut.write_bytes(open(out.result_path, "rb").read()[: whole.records["ray"].offset[15] + 5])
    result = vox.read_result(cut)
    assert result.fault and result.status == "damaged" and len(result.rays) == 15
    with pytest.raises(OSError):
        vox.read_result(tmp_path / "missing.bin")


def test_names_that_are_no_utf8_read_with_a_replacement_character(tmp_path):
    # Older job files and receivers write Latin-1: the read must not fail over a name.
    job = simulate(tmp_path, job_type=1, seconds=60)
    job.write_bytes(job.read_bytes().replace(b"Name=BASE", b"Name=BAS\xc9"))
    result = vox.read_result(vox.run(job).result_path, job)
    assert result.vectors["from"][0] == result.records["occupation"].point_name[0] == "BAS\ufffd"


def test_a_raw_file_reads_as_epochs_and_ephemerides(kinematic):
    job, _ = kinematic
    raw = vox.read_raw(job.parent / "base.raw")
    assert raw.end == "complete"
    assert raw.epochs.gps_seconds.nunique() == raw.scan["epochs"] == 31
    assert str(raw.epochs.time.iloc[0]).startswith("2024-03-15 09:00:00")
    assert raw.epochs.satellite.str.match(r"G\d\d").all()
    assert raw.epochs[["code", "phase", "strength"]].notna().all().all()
    assert len(raw.ephemerides) > 0 and raw.ephemerides.passes_check.all()
    with pytest.raises(OSError):
        vox.read_raw(job)


def test_the_readme_example_runs_as_written(tmp_path, monkeypatch):
    from conftest import SOURCE
    readme = (SOURCE / "README.md").read_text()
    start = readme.index("```python", readme.index("<!-- example: tests/python/test_read.py"))
    code = readme[start + len("```python"):readme.index("```", start + 3)]
    simulate(tmp_path / "static", job_type=1, seconds=600)
    simulate(tmp_path / "kinematic", job_type=2, seconds=120)
    monkeypatch.chdir(tmp_path)
    exec(compile(code, "README.md", "exec"), {})
    assert (tmp_path / "track.png").stat().st_size > 10000
