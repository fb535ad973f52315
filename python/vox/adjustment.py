"""The network adjustment of a multi-site static result, as frames (vox.Result.adjustment).

The tables come from the C++ survey report reader through the binding; this only turns them
into pandas frames.
"""

from typing import List


class Adjustment:
    """A result's network adjustment. Lengths in millimetres where they carry _mm, the
    coordinates of points in metres (ECEF) and degrees (lat/lon).

    points: every adjusted mark (name, known, x/y/z, sigma_x/y/z_mm, sigma_east/north/up_mm,
    lat/lon/height). residuals: every session baseline of the minimally constrained adjustment
    (vector, from, to, session, dx/dy/dz_mm, standardised_x/y/z, largest, flagged). loops:
    triangle misclosures (points, dx/dy/dz_mm, misclosure_mm, km, ppm). tests: the global test
    of each step ("minimally constrained", "constrained"): passed (None when the step had no
    degrees of freedom, so nothing was tested), weighted_squares (v'Pv), degrees_of_freedom,
    bound, variance_factor. left_out: the dependent baselines the engine dropped. notes: why an
    adjustment (or its constrained step) is missing.
    """

    def __init__(self, tables: dict):
        import pandas as pd
        for name in ("points", "residuals", "loops", "tests", "left_out"):
            table = tables[name]
            setattr(self, name, pd.DataFrame(table["rows"], columns=list(table["columns"])))
        self.tests["passed"] = self.tests["passed"].astype(object)
        self.notes: List[str] = list(tables["notes"])

    def test(self, step: str):
        """The global test of a step as a row (a pandas Series), None when it was not run."""
        rows = self.tests[self.tests.step == step]
        return None if rows.empty else rows.iloc[0]

    def __repr__(self) -> str:
        flagged = int(self.residuals.flagged.sum()) if not self.residuals.empty else 0
        return (f"vox.Adjustment({len(self.points)} points, {len(self.residuals)} baselines, "
                f"{flagged} flagged, {len(self.loops)} loops)")
