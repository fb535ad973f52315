"""The picture of a network adjustment (vox.plot.network): the plan view of the marks, the
baselines and each mark's horizontal error ellipse, enlarged so that millimetres show beside
kilometres."""

import numpy as np

KNOWN_MARKER, NEW_MARKER = "^", "o"
FLAGGED_COLOUR, BASELINE_COLOUR, ELLIPSE_COLOUR = "tab:red", "tab:gray", "tab:blue"
# The largest ellipse is drawn about this share of the network's extent.
ELLIPSE_SHARE = 0.08


def _plan(points):
    """East and north in km of every mark from the marks' mean, in the local frame there."""
    xyz = points[["x", "y", "z"]].to_numpy(dtype=float)
    lat = np.radians(points.lat.mean())
    lon = np.radians(points.lon.mean())
    east = np.array([-np.sin(lon), np.cos(lon), 0.0])
    north = np.array([-np.sin(lat) * np.cos(lon), -np.sin(lat) * np.sin(lon), np.cos(lat)])
    d = xyz - xyz.mean(axis=0)
    return d @ east / 1e3, d @ north / 1e3


def _nice_scale(raw):
    """The largest of 1, 2, 5 times a power of ten not above raw (at least 1)."""
    if raw <= 1:
        return 1
    power = 10 ** int(np.floor(np.log10(raw)))
    return max(step * power for step in (1, 2, 5) if step * power <= raw)


def _ellipse_scale(points, extent_km):
    largest_mm = np.nanmax(points[["sigma_east_mm", "sigma_north_mm"]].to_numpy(dtype=float))
    if not largest_mm > 0:
        return 1
    return _nice_scale(ELLIPSE_SHARE * max(extent_km, 1e-3) * 1e6 / largest_mm)


def _baselines(residuals):
    """{(mark, mark): worst} for every pair of marks: the largest standardised residual over
    its sessions, that session, and whether any of its sessions was flagged."""
    pairs = {}
    for r in residuals.to_dict("records"):
        key = tuple(sorted((r["from"], r["to"])))
        worst = pairs.setdefault(key, {"largest": -1.0, "session": 0, "flagged": False})
        if r["largest"] > worst["largest"]:
            worst["largest"], worst["session"] = r["largest"], r["session"]
        worst["flagged"] |= bool(r["flagged"])
    return pairs


def _verdict(adjustment):
    said = []
    for step in ("minimally constrained", "constrained"):
        test = adjustment.test(step)
        if test is not None:
            if test.passed is None:
                said.append(f"{step}: nothing to test (no redundancy)")
            else:
                said.append(f"{step}: {'passed' if test.passed else 'FAILED'} "
                            f"(variance factor {test.variance_factor:.2f})")
    return "; ".join(said)


def _draw_baselines(axes, adjustment, where):
    pairs = sorted(_baselines(adjustment.residuals).items(), key=lambda p: p[1]["flagged"])
    # The baselines a session's others already give: observed, but not adjusted on their own.
    for r in adjustment.left_out.to_dict("records"):
        key = tuple(sorted((r["from"], r["to"])))
        if key[0] in where and key[1] in where and key not in dict(pairs):
            (ea, na), (eb, nb) = where[key[0]], where[key[1]]
            axes.plot([ea, eb], [na, nb], ":", color=BASELINE_COLOUR, lw=0.8, zorder=1)
    for (a, b), worst in pairs:  # flagged ones last, on top
        if a not in where or b not in where:
            continue
        (ea, na), (eb, nb) = where[a], where[b]
        colour = FLAGGED_COLOUR if worst["flagged"] else BASELINE_COLOUR
        axes.plot([ea, eb], [na, nb], "-", color=colour, lw=2.2 if worst["flagged"] else 1.0,
                  zorder=1)
        if worst["flagged"]:
            axes.text((ea + eb) / 2, (na + nb) / 2,
                      f"{worst['largest']:.1f} (session {worst['session']})", color=colour,
                      fontsize=9, ha="center", va="center", zorder=4,
                      bbox={"facecolor": "white", "edgecolor": colour, "alpha": 0.85})


def _draw_marks(axes, points, east, north, scale):
    angle = np.linspace(0, 2 * np.pi, 100)
    for p, e, n in zip(points.itertuples(), east, north):
        # The engine reports no east/north correlation: the ellipse's axes lie along them.
        axes.plot(e + p.sigma_east_mm * 1e-6 * scale * np.cos(angle),
                  n + p.sigma_north_mm * 1e-6 * scale * np.sin(angle), color=ELLIPSE_COLOUR,
                  lw=1.2, zorder=2)
        axes.plot(e, n, KNOWN_MARKER if p.known else NEW_MARKER, ms=11 if p.known else 7,
                  color="black" if p.known else "white", markeredgecolor="black", zorder=3)
        axes.annotate(p.name, (e, n), xytext=(7, 7), textcoords="offset points", fontsize=10,
                      zorder=4)


def _draw_legend(axes, adjustment, scale):
    axes.plot([], [], KNOWN_MARKER, color="black", ms=9, label="known mark")
    axes.plot([], [], NEW_MARKER, color="white", markeredgecolor="black", label="adjusted mark")
    axes.plot([], [], "-", color=BASELINE_COLOUR, label="adjusted baseline")
    if not adjustment.left_out.empty:
        axes.plot([], [], ":", color=BASELINE_COLOUR,
                  label="left out (given by its session's others)")
    if not adjustment.residuals.empty and adjustment.residuals.flagged.any():
        axes.plot([], [], "-", color=FLAGGED_COLOUR, lw=2.2,
                  label="flagged baseline: largest standardised residual")
    axes.plot([], [], "-", color=ELLIPSE_COLOUR, label=f"1 sigma error ellipse, x{scale:,}")
    # Beside the plan, never over a mark.
    axes.legend(loc="upper left", bbox_to_anchor=(1.02, 1.0), fontsize=9)
    axes.text(1.02, 0.0, f"error ellipses enlarged\n{scale:,} times\n(1 mm drawn as {scale / 1e3:g} m)",
              transform=axes.transAxes, fontsize=10, va="bottom",
              bbox={"facecolor": "white", "edgecolor": ELLIPSE_COLOUR})


def draw(figure, adjustment, name):
    """The plan of the adjustment in the figure; name: the result file's, for the title."""
    points = adjustment.points
    axes = figure.add_subplot(1, 1, 1)
    east, north = _plan(points)
    where = {n: (e, no) for n, e, no in zip(points.name, east, north)}
    extent = max(np.ptp(east), np.ptp(north)) if len(points) > 1 else 0.0
    scale = _ellipse_scale(points, extent)
    _draw_baselines(axes, adjustment, where)
    _draw_marks(axes, points, east, north, scale)
    _draw_legend(axes, adjustment, scale)
    axes.set_aspect("equal", adjustable="datalim")
    axes.margins(0.12)
    axes.set_xlabel("east (km) from the network's centre")
    axes.set_ylabel("north (km) from the network's centre")
    axes.grid(alpha=0.3)
    flagged = int(adjustment.residuals.flagged.sum()) if not adjustment.residuals.empty else 0
    axes.set_title(f"network: {name}, {len(points)} marks, "
                   f"{len(adjustment.residuals)} session baseline(s), {flagged} flagged\n"
                   f"{_verdict(adjustment)}", fontsize=11)
