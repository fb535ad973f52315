"""Pictures of a result: one function per picture, each taking a vox.Result (or a result
file's path) and the output path (.png or .svg); every picture is SIZE pixels at DPI.

    vox.plot.track(result, "track.png")       rays: east/north/up against time, plan view
    vox.plot.residuals(result, "res.png")     the plot streams' curves (residuals per satellite)
    vox.plot.sats(result, "sats.png")         satellites and HDOP per epoch
    vox.plot.scatter(result, "scatter.png")   positions around their mean, with the
                                              occupations' navigation uncertainty
    vox.plot.network(result, "network.png")   a network adjustment's marks, baselines and
                                              error ellipses in plan

The command voxplot does the same from a shell.
"""

import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")  # files only: no display needed, none opened
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import vox  # noqa: E402
from vox import network_plot  # noqa: E402

SIZE = (1200, 800)  # pixels
DPI = 100
# Solution status colours, the same in every picture.
STATUS_COLOURS = {"fixed": "tab:green", "float": "tab:orange", "code": "tab:red",
                  "none": "tab:gray"}
MAX_STREAM_PANELS = 4


def _result(result):
    return result if isinstance(result, vox.Result) else vox.read_result(result)


def _figure():
    return plt.figure(figsize=(SIZE[0] / DPI, SIZE[1] / DPI), dpi=DPI)


def _save(figure, path):
    figure.savefig(os.fspath(path), dpi=DPI)
    plt.close(figure)


def _minutes(seconds):
    seconds = np.asarray(seconds, dtype=float)
    return (seconds - seconds[0]) / 60.0 if len(seconds) else seconds


def _empty(figure, text):
    figure.text(0.5, 0.5, text, ha="center", va="center", fontsize=14)


def track(result, path):
    """The rays of the fans: east, north and up from the base against time, and the plan
    view, each point coloured by its solution status."""
    result = _result(result)
    figure = _figure()
    rays = result.rays
    if rays.empty:
        _empty(figure, f"{os.path.basename(result.path)}: no rays")
        return _save(figure, path)
    grid = figure.add_gridspec(3, 2, width_ratios=(3, 2))
    minutes = _minutes(rays.gps_seconds)
    colours = [STATUS_COLOURS.get(s, "black") for s in rays.status]
    for row, component in enumerate(("east", "north", "up")):
        axes = figure.add_subplot(grid[row, 0])
        axes.scatter(minutes, rays[component], c=colours, s=6)
        axes.set_ylabel(f"{component} (m)")
        axes.grid(alpha=0.3)
        if row == 2:
            axes.set_xlabel(f"minutes since {rays.time.iloc[0]} GPS")
    plan = figure.add_subplot(grid[:, 1])
    for status, colour in STATUS_COLOURS.items():
        chosen = rays[rays.status == status]
        if not chosen.empty:
            plan.scatter(chosen.east, chosen.north, c=colour, s=6,
                         label=f"{status} ({len(chosen)})")
    plan.set_aspect("equal", adjustable="datalim")
    plan.set_xlabel("east (m)")
    plan.set_ylabel("north (m)")
    plan.set_title("plan view from the base")
    plan.legend(loc="best")
    plan.grid(alpha=0.3)
    figure.suptitle(f"track: {os.path.basename(result.path)}")
    figure.tight_layout()
    _save(figure, path)


def _streams(result):
    """The curves of each plot stream: {stream: {name: frame}} (names without '#stream')."""
    streams = {}
    for name, curve in result.plots.items():
        base, _, stream = name.partition("#")
        streams.setdefault(stream or "1", {})[base] = curve
    return streams


def residuals(result, path):
    """The plot streams' curves against time, one panel per stream (the first few)."""
    result = _result(result)
    figure = _figure()
    streams = _streams(result)
    if not streams:
        _empty(figure, f"{os.path.basename(result.path)}: no plot streams")
        return _save(figure, path)
    shown = list(streams.items())[:MAX_STREAM_PANELS]
    start = min(c.gps_seconds.min() for _, curves in shown for c in curves.values())
    for i, (stream, curves) in enumerate(shown):
        axes = figure.add_subplot(len(shown), 1, i + 1)
        for name, curve in curves.items():
            axes.plot((curve.gps_seconds - start) / 60.0, curve.value, lw=0.8, label=name)
        axes.set_ylabel(f"stream {stream}")
        axes.grid(alpha=0.3)
        axes.legend(loc="upper right", fontsize=6, ncol=max(1, len(curves) // 6))
    axes.set_xlabel("minutes since the first epoch")
    figure.suptitle(f"residuals: {os.path.basename(result.path)}"
                    + (f" (first {MAX_STREAM_PANELS} of {len(streams)} streams)"
                       if len(streams) > MAX_STREAM_PANELS else ""))
    figure.tight_layout()
    _save(figure, path)


def sats(result, path):
    """Satellites and HDOP per epoch of the rays; without rays, the satellites with a value in
    the first plot stream per epoch (the streams carry no DOP)."""
    result = _result(result)
    figure = _figure()
    top = figure.add_subplot(2, 1, 1)
    bottom = figure.add_subplot(2, 1, 2, sharex=top)
    if not result.rays.empty:
        rays = result.rays
        minutes = _minutes(rays.gps_seconds)
        top.step(minutes, rays.satellites, where="post")
        bottom.plot(minutes, rays.hdop, color="tab:purple")
        bottom.set_ylabel("HDOP")
    elif result.plots:
        stream = next(iter(_streams(result).values()))
        epochs = np.concatenate([c.gps_seconds.to_numpy() for c in stream.values()])
        times, counts = np.unique(epochs, return_counts=True)
        top.step(_minutes(times), counts, where="post")
        bottom.text(0.5, 0.5, "no DOP: the result has no rays", ha="center",
                    transform=bottom.transAxes)
    else:
        _empty(figure, f"{os.path.basename(result.path)}: no epochs")
    top.set_ylabel("satellites")
    bottom.set_xlabel("minutes since the first epoch")
    for axes in (top, bottom):
        axes.grid(alpha=0.3)
    figure.suptitle(f"satellites: {os.path.basename(result.path)}")
    figure.tight_layout()
    _save(figure, path)


def _ellipse(sigma_east, sigma_north, sd_ne, scale):
    """Points of the uncertainty ellipse of an east/north covariance (sd_ne: the signed
    square root of the covariance)."""
    covariance = np.array([[sigma_east ** 2, np.sign(sd_ne) * sd_ne ** 2],
                           [np.sign(sd_ne) * sd_ne ** 2, sigma_north ** 2]])
    values, vectors = np.linalg.eigh(covariance)
    angle = np.linspace(0, 2 * np.pi, 100)
    circle = np.stack([np.cos(angle), np.sin(angle)])
    return vectors @ (scale * np.sqrt(np.maximum(values, 0))[:, None] * circle)


def scatter(result, path):
    """Each occupation of a point: its navigation position's uncertainty (1 and 2 sigma
    ellipses around the position, in its own panel and scale); and the rays around their
    mean, when the result has rays."""
    result = _result(result)
    figure = _figure()
    occupations = result.occupations
    if not occupations.empty:
        occupations = occupations[occupations.has_nav & (occupations.point_id != 0)]
    panels = [("occupation", o) for _, o in occupations.iterrows()][:MAX_STREAM_PANELS]
    if not result.rays.empty:
        panels.append(("rays", result.rays))
    if not panels:
        _empty(figure, f"{os.path.basename(result.path)}: no positions")
        return _save(figure, path)
    for i, (kind, item) in enumerate(panels):
        axes = figure.add_subplot(1, len(panels), i + 1)
        if kind == "occupation":
            for scale, style in ((1, "-"), (2, ":")):
                e, n = _ellipse(item.sigma_east, item.sigma_north, item.sd_ne, scale)
                axes.plot(e, n, style, color="tab:blue", label=f"{scale} sigma")
            axes.plot([0], [0], "+", color="black", ms=12)
            axes.legend(fontsize=8, loc="upper right")
            axes.set_title(f"occupation {item.id} {item.point_name}\n"
                           f"sigma E {item.sigma_east:.2f} N {item.sigma_north:.2f} "
                           f"U {item.sigma_up:.2f} m", fontsize=9)
        else:
            axes.scatter(item.east - item.east.mean(), item.north - item.north.mean(), s=6,
                         c=[STATUS_COLOURS.get(s, "black") for s in item.status])
            axes.set_title(f"{len(item)} rays around their mean", fontsize=9)
        axes.set_aspect("equal", adjustable="datalim")
        axes.set_xlabel("east (m)")
        axes.set_ylabel("north (m)")
        axes.grid(alpha=0.3)
    figure.suptitle(f"scatter: {os.path.basename(result.path)}")
    figure.tight_layout()
    _save(figure, path)


def network(result, path):
    """The plan of a network adjustment: the marks (known ones as triangles), the baselines
    (flagged ones in red with their largest standardised residual) and each mark's horizontal
    error ellipse, enlarged by the factor written on the picture."""
    result = _result(result)
    figure = _figure()
    adjustment = result.adjustment
    if adjustment is None or adjustment.points.empty:
        why = "; ".join(adjustment.notes) if adjustment is not None else ""
        _empty(figure, f"{os.path.basename(result.path)}: no network adjustment"
               + (f"\n{why}" if why else ""))
        return _save(figure, path)
    folder, name = os.path.split(os.path.abspath(result.path))
    network_plot.draw(figure, adjustment, os.path.join(os.path.basename(folder), name))
    figure.tight_layout()
    _save(figure, path)


PICTURES = {"track": track, "residuals": residuals, "sats": sats, "scatter": scatter,
            "network": network}


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(
        prog="voxplot", description="Draws a picture of a vox result file (PNG or SVG).")
    parser.add_argument("result", help="the result file")
    parser.add_argument("-o", "--output", required=True, help="FILE.png or FILE.svg")
    parser.add_argument("--what", choices=sorted(PICTURES),
                        help="the picture (default: network when the result holds a network "
                             "adjustment, track when it has rays, else residuals)")
    parser.add_argument("--job", help="the job file, for point names and known coordinates")
    args = parser.parse_args(argv)
    if os.path.splitext(args.output)[1].lower() not in (".png", ".svg"):
        parser.error("the output must end in .png or .svg")
    try:
        result = vox.read_result(args.result, args.job)
    except OSError as e:
        print(f"voxplot: {e}", file=sys.stderr)
        return 1
    what = args.what or ("network" if result.adjustment is not None else
                         "track" if not result.rays.empty else "residuals")
    PICTURES[what](result, args.output)
    if result.fault:
        print(f"voxplot: {args.result} is damaged ({result.fault}); drew what came before",
              file=sys.stderr)
    print(f"voxplot: {what} of {args.result} written to {args.output}")
    return 0
