"""vox in Python: run jobs, and read result files and raw files as pandas frames.

    import vox
    outcome = vox.run("survey.job", on_progress=print, timeout=600)
    result = vox.read_result(outcome.result_path)
    print(result.vectors[["from", "to", "status", "east", "north", "up", "length"]])

Jobs run in this process through the library's host API, one at a time (a second concurrent
run raises vox.Busy); vox.batch runs many in worker processes. Files are read by the same C++
readers the command-line tools use.
"""

import datetime
import os
from dataclasses import dataclass
from typing import Callable, Dict, Iterable, Mapping, Optional, Union

from . import _vox
from .adjustment import Adjustment


def _pandas():
    """pandas, imported on first use: a batch worker that only runs a job starts faster."""
    import pandas
    return pandas

__all__ = ["Busy", "RunResult", "Result", "run", "read_result", "read_raw", "exit_meaning"]

Busy = _vox.Busy
exit_meaning = _vox.exit_meaning

# The exit codes after which the file at the result path is this job's own (the job puts its
# file in place then; after any other end the path may hold an earlier run's file).
_CODES_WITH_RESULT = (_vox.EXIT_DONE, _vox.EXIT_PREPARATION, _vox.EXIT_BREAK)

PathLike = Union[str, os.PathLike]


@dataclass(frozen=True)
class RunResult:
    """How a job ended. result_path is None when the job left no result file of its own."""

    exit_code: int
    meaning: str
    failure_text: str
    result_path: Optional[str]
    seconds: float
    timed_out: bool = False

    @property
    def ok(self) -> bool:
        return self.exit_code == _vox.EXIT_DONE


def _variable_list(variables) -> list:
    if variables is None:
        return []
    if isinstance(variables, Mapping):
        return [f"{name}={value}" for name, value in variables.items()]
    return [str(v) for v in variables]


def run(job: PathLike, variables: Union[Mapping[str, object], Iterable[str], None] = None,
        on_progress: Optional[Callable[[int], object]] = None,
        timeout: Optional[float] = None) -> RunResult:
    """Runs a job file in this process and waits for its end.

    variables: {"NAME": value} or ["NAME=VALUE"]; each $(NAME) in the job file reads VALUE.
    on_progress(percent) is called on this thread each time the progress rises.
    timeout: seconds after which the job is asked to break (it then ends with exit code 10
    and timed_out set). Ctrl-C (KeyboardInterrupt) breaks the job too and is raised once the
    job has ended, with the job's RunResult as its run_result; so is an exception raised by
    on_progress. Raises vox.Busy when a job already runs in this process.
    """
    job = os.fspath(job)
    if timeout is not None and timeout < 0:
        raise ValueError("timeout must not be negative")
    try:
        out = _vox.run(job, _variable_list(variables), on_progress,
                       None if timeout is None else float(timeout))
    except BaseException as e:
        if hasattr(e, "vox_outcome"):  # raised once the broken job had ended
            e.run_result = _run_result(e.vox_outcome)
        raise
    return _run_result(out)


def _run_result(out) -> RunResult:
    result_path = None
    if out.exit_code in _CODES_WITH_RESULT and out.job_result_path:
        # The library completes it against the job file's folder, as the job path was given.
        result_path = os.path.abspath(out.job_result_path)
    return RunResult(out.exit_code, exit_meaning(out.exit_code), out.failure_text, result_path,
                     out.seconds, out.timed_out)


def _flatten(row: dict) -> dict:
    """Lists of numbers become one column each: base -> base_0, base_1, base_2."""
    flat = {}
    for key, value in row.items():
        if isinstance(value, (list, tuple)) and value and all(
                isinstance(v, (int, float)) for v in value):
            for i, v in enumerate(value):
                flat[f"{key}_{i}"] = v
        else:
            flat[key] = value
    return flat


class Result:
    """A result file read by the tools' readers.

    points, occupations, vectors, fans, rays, messages: pandas frames in a surveyor's terms
    (coordinates also as lat/lon/height on WGS84, vectors with east/north/up, status, rms and
    ratio). plots: one frame per curve of the plot streams, keyed by the curve's name.
    records: every record kind's fields as stored, one frame per kind ("vector", "ray", ...).
    fault: why reading stopped before the file's end ("" for a whole file).
    adjustment: the network adjustment (vox.adjustment.Adjustment), None when it has none.
    """

    def __init__(self, path: PathLike, job: Optional[PathLike] = None):
        self.path = os.fspath(path)
        survey = _vox.read_survey(self.path, os.fspath(job) if job is not None else "")
        if survey["status"] in ("unreadable", "not a result file", "job unreadable"):
            raise OSError(survey["why"])
        rows, self.fault = _vox.read_records(self.path)
        pd = _pandas()
        self.status = survey["status"]
        self.reference_engines = list(survey["reference_engines"])
        for name in ("points", "occupations", "vectors", "fans", "rays"):
            setattr(self, name, pd.DataFrame(survey[name], columns=list(survey["columns"][name])))
        by_kind: Dict[str, list] = {}
        for row in rows:
            by_kind.setdefault(row["name"], []).append(row)
        self.records = {kind: pd.DataFrame([_flatten(r) for r in kind_rows])
                        for kind, kind_rows in by_kind.items()}
        self.messages = self._messages(by_kind.get("message", []), survey["messages"])
        self.plots = _plot_curves(by_kind)
        tables = survey["adjustment"]
        self.adjustment = None if tables is None else Adjustment(tables)

    @staticmethod
    def _messages(records: list, reported: list) -> "pandas.DataFrame":
        """Every message with its type and depth; kind: error or warning where it is one."""
        kinds = {m["offset"]: m["kind"] for m in reported}
        return _pandas().DataFrame(
            [{"offset": r["offset"], "type": r["type"], "depth": r["depth"],
              "kind": kinds.get(r["offset"], ""), "text": r["text"]} for r in records],
            columns=["offset", "type", "depth", "kind", "text"])

    def __repr__(self) -> str:
        return (f"vox.Result({self.path!r}: {len(self.points)} points, "
                f"{len(self.vectors)} vectors, {len(self.rays)} rays, {len(self.plots)} curves)")


def _plot_curves(by_kind: Dict[str, list]) -> Dict[str, "pandas.DataFrame"]:
    """One frame per curve (time, gps_seconds, value), keyed by the line's name (with
    "#stream" when the name is met in several streams)."""
    rows = sorted((r for kind, kind_rows in by_kind.items()
                   if kind.startswith(("plot-line", "plot-epoch")) for r in kind_rows),
                  key=lambda r: r["offset"])
    names = {}  # (stream, line) -> name, of the newer records
    # The older records name a value by its satellites and line flags; the names of its line
    # come from an epoch that holds a value for every line of the set before it, in order.
    older_names = {}
    older_lines, set_closed = [], False
    for r in rows:
        if r["name"].startswith("plot-line"):
            if "stream" in r:
                names[(r["stream"], r["line"])] = r["line_name"]
            else:
                if set_closed:
                    older_lines, set_closed = [], False
                older_lines.append(r["line_name"])
            continue
        set_closed = True
        if len(r["values"]) == len(older_lines) and r["values"] and "line" not in r["values"][0]:
            for value, name in zip(r["values"], older_lines):
                older_names[(r["stream"], value["sat_a"], value["sat_b"], value["line_flags"])] = name
    points: Dict[tuple, list] = {}
    for r in rows:
        if not r["name"].startswith("plot-epoch"):
            continue
        for value in r["values"]:
            if "line" in value:
                name = names.get((r["stream"], value["line"]), str(value["line"]))
            else:
                name = older_names.get(
                    (r["stream"], value["sat_a"], value["sat_b"], value["line_flags"]),
                    f"sat {value['sat_a']}-{value['sat_b']}")
            points.setdefault((r["stream"], name), []).append(
                {"time": r["time_date"], "gps_seconds": r["time"], "value": value["value"]})
    curves = {}
    names_met = [name for _, name in points]
    for (stream, name), curve in points.items():
        label = f"{name}#{stream}" if names_met.count(name) > 1 else name
        curves[label] = _pandas().DataFrame(curve, columns=["time", "gps_seconds", "value"])
    return curves


def read_result(path: PathLike, job: Optional[PathLike] = None) -> Result:
    """Reads a result file (with its job file, for point names and known coordinates).

    A damaged or cut file gives what came before the fault (see Result.fault); a file that
    cannot be read, or is no result file, raises OSError.
    """
    return Result(path, job)


class Raw:
    """A raw observation file read by the library's own decoders.

    epochs: one row per satellite and signal (time, gps_seconds, satellite, signal, code,
    phase, strength); ephemerides: one row per ephemeris record; records: every record as
    decoded; scan: what the library's scan learns from the file; end: "complete" or
    "damaged" (reason in end_reason).
    """

    def __init__(self, path: PathLike):
        self.path = os.fspath(path)
        pd = _pandas()
        self.records = _vox.walk_raw(self.path)
        last = self.records[-1] if self.records else {}
        self.end = last.get("end", "damaged")
        self.end_reason = last.get("reason", "")
        self.epochs = pd.DataFrame(_epoch_rows(self.records), columns=[
            "time", "gps_seconds", "satellite", "signal", "code", "phase", "strength"])
        self.ephemerides = pd.DataFrame(
            [{"kind": r["kind"], "satellite": r.get("sat", r.get("slot")),
              "time": r["time"]["date"], "passes_check": r.get("passes_check")}
             for r in self.records if "ephemeris" in str(r.get("kind", ""))],
            columns=["kind", "satellite", "time", "passes_check"])
        self._scan = None

    @property
    def scan(self) -> dict:
        if self._scan is None:
            self._scan = _vox.scan_raw(self.path)
        return self._scan


_DAY_SECONDS = 86400
_GPS_ORIGIN = datetime.datetime(1980, 1, 6)


def _epoch_rows(records: list) -> list:
    """Epochs carry the time of day only; the day comes from the last time reference, and a
    time of day that goes back is the next day."""
    rows = []
    day = None
    last_ms = None
    for record in records:
        kind = record.get("kind")
        if kind == "time reference":
            day = record["time"]["day"]
            last_ms = None
            continue
        if kind != "epoch" or day is None:
            continue
        ms = record["ms_of_day"]
        if last_ms is not None and ms < last_ms:
            day += 1
        last_ms = ms
        seconds = day * _DAY_SECONDS + ms / 1000.0
        time = _GPS_ORIGIN + datetime.timedelta(seconds=seconds)
        for block in record.get("blocks", []):
            for signal in block["signals"]:
                rows.append({"time": time, "gps_seconds": seconds, "satellite": block["sat"],
                             "signal": signal.get("signal_code", signal.get("kind")),
                             "code": signal.get("code"), "phase": signal.get("phase"),
                             "strength": block["b2"]})
    return rows


def read_raw(path: PathLike) -> Raw:
    """Reads a raw observation file: its epochs and ephemerides as frames. Raises OSError
    when the file cannot be opened or is no raw file."""
    return Raw(path)
