"""Figures and the one table a run prints: each figure is a median over repeated runs, shown
beside its baseline from the same run and as a ratio to it."""
import statistics

NOT_BUILT = "n/a (not built)"


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(v, unit=""):
    if v is None:
        return "-"
    if isinstance(v, str):
        return v
    if abs(v) >= 100:
        s = f"{v:,.0f}"
    elif abs(v) >= 10:
        s = f"{v:.1f}"
    else:
        s = f"{v:.2f}"
    return f"{s} {unit}".strip()


class Figure:
    """One row. `ours` and `baseline` are medians; `ratio` is ours / baseline unless given;
    `met` is True, False or None (not measured)."""

    def __init__(self, name, ours=None, unit="", baseline=None, baseline_name="", ratio=None,
                 target="", met=None, note="", missing=None):
        self.name, self.ours, self.unit = name, ours, unit
        self.baseline, self.baseline_name = baseline, baseline_name
        if ratio is None and isinstance(ours, (int, float)) and isinstance(baseline, (int, float)) and baseline:
            ratio = ours / baseline
        self.ratio, self.target, self.met, self.note = ratio, target, met, note
        self.missing = missing

    def cells(self):
        if self.missing:
            return [self.name, self.missing, self.baseline_cell(), "-", self.target, "-"]
        ratio = "-" if self.ratio is None else (self.ratio if isinstance(self.ratio, str) else f"{self.ratio:.2f}x")
        met = {True: "yes", False: "NO", None: "-"}[self.met]
        return [self.name, fmt(self.ours, self.unit), self.baseline_cell(), ratio, self.target, met]

    def baseline_cell(self):
        if isinstance(self.baseline, str):
            return self.baseline
        if self.baseline is None:
            return self.baseline_name or "-"
        return f"{self.baseline_name} {fmt(self.baseline, self.unit)}".strip()

    def as_dict(self):
        return {"figure": self.name, "ours": self.ours, "unit": self.unit, "baseline": self.baseline,
                "baseline_name": self.baseline_name, "ratio": self.ratio if not isinstance(self.ratio, str) else None,
                "target": self.target, "met": self.met, "note": self.note, "missing": self.missing}


HEAD = ["Figure", "Ours (median)", "Baseline, same run (median)", "Ratio", "Target", "Met"]


def render(figures, header_lines=()):
    rows = [HEAD] + [f.cells() for f in figures]
    widths = [max(len(str(r[i])) for r in rows) for i in range(len(HEAD))]
    line = "+".join("-" * (w + 2) for w in widths)
    out = list(header_lines)
    out.append(line)
    for k, r in enumerate(rows):
        out.append("|".join(f" {str(c):<{w}} " for c, w in zip(r, widths)))
        if k == 0:
            out.append(line)
    out.append(line)
    notes = [f"- {f.name}: {f.note}" for f in figures if f.note]
    if notes:
        out.append("Notes:")
        out.extend(notes)
    return "\n".join(out)
