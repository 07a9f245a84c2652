"""The picture of one window: each sample's levels, each group's pooled
level, the posteriors, the called regions and an annotation track."""

import matplotlib.pyplot as plt
import numpy as np
from matplotlib.lines import Line2D
from matplotlib.patches import Patch

from . import style
from .gather import (DENSE_SITES, WINDOW_BINS, LOG_ZERO_SCORE, RegionView, bin_means,
                     pooled_levels, sample_traces)


AXES_LEFT = 0.08                     # figure fraction left of the plot area
LEGEND_INCHES = 2.4                  # room right of it for the legend
LABEL_CHAR_POINTS = 5.6              # rough width of one label character
MAX_LABEL_ROWS = 4                   # further labels are left out, their regions still shaded
MAX_EDGED = 20                       # regions in view up to which every one gets edge lines


def _score_text(value):
    return f"{value:g}"   # as the region report writes it


def region_label(called):
    r = called.region
    text = f"{r.direction}  score {_score_text(r.score)}"
    if r.score >= LOG_ZERO_SCORE:
        text += " (no competing path)"
    if called.qvalue is not None:
        text += f"  q {called.qvalue:.3g}" if called.exact else f"  q {called.qvalue:.3g} (overlap)"
    return text


def _dense(view: RegionView):
    return len(view.sites) > DENSE_SITES


def _look(names, group, index):
    """The index that picks a sample's marker and shade: with pairs, its
    subject's, so that a subject's two samples share them."""
    pair = names.pair(group, index)
    return index if pair is None else pair


def _trace_line(view: RegionView, t):
    """A sample's line: its levels, or in a dense window their means per bin."""
    if not _dense(view):
        return np.asarray(t.positions, dtype=np.float64), np.asarray(t.levels, dtype=np.float64)
    binned = bin_means(t.positions, [t.levels], view.target.start, view.target.end)
    return binned.centres, binned.means[0]


def _join_pairs(ax, view: RegionView, names, traces):
    """A thin line at each site (or bin) from a subject's sample in group 1
    to its sample in group 2, where both have reads."""
    by_pair = {}
    for t in traces:
        pair = names.pair(t.group, t.index)
        if pair is not None:
            by_pair.setdefault(pair, {})[t.group] = t
    for pair in sorted(by_pair):
        if len(by_pair[pair]) != 2:
            continue
        (x1, y1), (x2, y2) = (_trace_line(view, by_pair[pair][g]) for g in (1, 2))
        x, i1, i2 = np.intersect1d(x1, x2, return_indices=True)
        keep = ~(np.isnan(y1[i1]) | np.isnan(y2[i2]))
        ax.vlines(x[keep], y1[i1][keep], y2[i2][keep], color=style.PAIR, lw=0.7,
                  alpha=0.35 if _dense(view) else 0.7, zorder=2.5)


def _draw_samples(ax, view: RegionView, names):
    """Each sample as its own trace, its points sized by its reads; each
    group's pooled level as a thick line; with pairs, a subject's two
    samples joined."""
    dense = _dense(view)
    traces = sample_traces(view.sites)
    for t in traces:
        look = _look(names, t.group, t.index)
        colour, marker = style.sample_colour(t.group, look), style.sample_marker(look)
        # Broken where a bin holds no site of the sample, as the pooled lines.
        x, y = _trace_line(view, t)
        ax.plot(x, y, color=colour, lw=0.8, alpha=0.6, zorder=3)
        # Group 1 filled, group 2 open, so that both show where they meet.
        filled = dict(color=colour, edgecolors="none" if dense else "white", linewidths=0.5,
                      alpha=0.15 if dense else 0.6)
        ring = dict(facecolors="none", edgecolors=colour, linewidths=1.1, alpha=0.15 if dense else 0.85)
        ax.scatter(t.positions, t.levels, s=[style.marker_area(r) for r in t.reads], marker=marker,
                   zorder=3, **(filled if t.group == 1 else ring))
    if names.pairs is not None:
        _join_pairs(ax, view, names, traces)
    positions = [s.position for s in view.sites]
    levels = np.array([pooled_levels(s) for s in view.sites]).T
    if dense:
        binned = bin_means(positions, levels, view.target.start, view.target.end)
        positions, levels = binned.centres, binned.means
    ax.plot(positions, levels[0], color=style.GROUP1, lw=2.6, zorder=4)
    ax.plot(positions, levels[1], color=style.GROUP2, lw=2.6, zorder=4)
    ax.set_ylim(-0.05, 1.05)
    ax.set_ylabel("methylation level")


def _draw_posteriors(ax, view: RegionView):
    if not view.bases:
        ax.text(0.5, 0.5, "no per-base lines here (block not modelled)", transform=ax.transAxes,
                ha="center", va="center", color=style.NOCHANGE)
    x = [b.position for b in view.bases]
    values = np.array([[b.up for b in view.bases], [b.down for b in view.bases],
                       [b.nochange for b in view.bases]])
    marker = "o"
    if _dense(view) and view.bases:
        binned = bin_means(x, values, view.target.start, view.target.end)
        x, values, marker = binned.centres, binned.means, None
    for row, colour, dashes in zip(values, (style.UP, style.DOWN, style.NOCHANGE),
                                   (None, None, (3, 2))):
        line, = ax.plot(x, row, color=colour, lw=1.3, marker=marker, ms=2.5, zorder=4)
        if dashes:
            line.set_dashes(dashes)
    ax.set_ylim(-0.05, 1.05)
    ax.set_yticks([0, 0.5, 1])
    ax.set_ylabel("posterior")


RUN_LABEL_POINTS = 4.6   # rough width of one character of a bar's label


def run_labels(view: RegionView, width_inches):
    """(x, text, direction) of the labels under the FDR report's bars, best
    q-value first; a label that would run into one already placed is left
    out, and one that would stick out of the window is kept inside it."""
    window = view.target.end - view.target.start
    data_per_point = window / ((axes_right(width_inches) - AXES_LEFT) * width_inches * 72)
    inf = float("inf")
    taken, placed = [], []
    for r in sorted(view.runs, key=lambda r: (inf if r.qvalue is None else r.qvalue, r.start)):
        text = "q NA" if r.qvalue is None else f"q {r.qvalue:.3g}"
        half = (len(text) * RUN_LABEL_POINTS / 2 + 3) * data_per_point
        x = min(max((r.start + r.end - 1) / 2, view.target.start + half), view.target.end - half)
        if any(not (x + half < a or x - half > b) for a, b in taken):
            continue
        taken.append((x - half, x + half))
        placed.append((x, text, r.direction))
    return placed


def _draw_runs(axes, view: RegionView, width_inches):
    """The FDR report's own regions, as bars under the levels (below 0) with
    their q-values under them, in the flanks too; the one drawn (--top with
    an FDR report, or a window with its bounds) also edged by dashed lines."""
    if view.runs:
        axes[0].set_ylim(-0.16, 1.05)
    for direction, colour in style.DIRECTION_COLOUR.items():
        spans = [(r.start - 0.5, r.end - r.start) for r in view.runs if r.direction == direction]
        if spans:
            axes[0].broken_barh(spans, (-0.045, 0.025), color=colour, lw=0, zorder=5)
    for x, text, direction in run_labels(view, width_inches):
        axes[0].text(x, -0.055, text, ha="center", va="top", fontsize=7, zorder=5,
                     color=style.DIRECTION_COLOUR[direction], clip_on=True)
    run = view.target.run
    if run is not None:
        for ax in axes:
            ax.axvline(run.start - 0.5, color=style.DIRECTION_COLOUR[run.direction], lw=1.2,
                       dashes=(4, 2), zorder=2)
            ax.axvline(run.end - 0.5, color=style.DIRECTION_COLOUR[run.direction], lw=1.2,
                       dashes=(4, 2), zorder=2)


def label_rows(view: RegionView, width_inches):
    """The called regions, each with the row of its label above the plot:
    the region drawn on the lowest row, the others by score (so that the
    labels left out in a crowded window are those of the weakest) on the
    lowest row where their label does not run into another. Each entry is
    (region, row or None when left out, x of the label, its alignment); a
    label that would stick out of the window is aligned to its edge."""
    window = view.target.end - view.target.start
    data_per_point = window / ((axes_right(width_inches) - AXES_LEFT) * width_inches * 72)
    order = sorted(view.regions, key=lambda c: (c.region != view.target.focus,
                                                -c.region.score, c.region.start))
    taken = []   # per row: the label spans on it
    placed = []
    for called in order:
        x = (called.region.start + called.region.end - 1) / 2
        half = (len(region_label(called)) * LABEL_CHAR_POINTS / 2 + 6) * data_per_point
        lo, hi, ha = x - half, x + half, "center"
        if lo < view.target.start:
            x, ha = view.target.start, "left"
            lo, hi = x, x + 2 * half
        elif hi > view.target.end:
            x, ha = view.target.end, "right"
            lo, hi = x - 2 * half, x
        row = next((i for i, spans in enumerate(taken)
                    if all(hi < a or lo > b for a, b in spans)), len(taken))
        if row == MAX_LABEL_ROWS:
            placed.append((called, None, x, ha))
            continue
        if row == len(taken):
            taken.append([])
        taken[row].append((lo, hi))
        placed.append((called, row, x, ha))
    return placed


def _shade_regions(axes, view: RegionView, placed):
    """Shades each called region over the bases it covers: the report's
    interval is half-open, so from start - 0.5 to end - 0.5, which puts its
    first and last sites half a base inside the edges."""
    for direction, colour in style.DIRECTION_COLOUR.items():
        for focus, alpha in ((False, 0.09), (True, 0.16)):
            spans = [(c.region.start - 0.5, c.region.end - c.region.start)
                     for c, *_ in placed if c.region.direction == direction
                     and (c.region == view.target.focus) == focus]
            if not spans:
                continue
            # Edges drawn too, so that a region of a few bases still shows;
            # where many regions crowd the view, for the region drawn only.
            edges = [x for lo, w in spans for x in (lo, lo + w)]
            if len(placed) > MAX_EDGED and not focus:
                edges = []
            for ax in axes:
                band = ax.get_xaxis_transform()
                ax.broken_barh(spans, (0, 1), transform=band, color=colour, alpha=alpha,
                               lw=0, zorder=1)
                ax.vlines(edges, 0, 1, transform=band, color=colour, alpha=0.5, lw=0.6, zorder=1)
    for called, row, x, ha in placed:
        if row is None:
            continue
        r = called.region
        focus = r == view.target.focus
        colour = style.DIRECTION_COLOUR[r.direction]
        axes[0].annotate(region_label(called), xy=(x, 1.0), xycoords=("data", "axes fraction"),
                         xytext=(0, 4 + 13 * row), textcoords="offset points", ha=ha,
                         va="bottom", fontsize=9, fontweight="bold" if focus else "normal",
                         color=colour, annotation_clip=False)


MAX_NAMED = 6      # samples per group named in the legend
LEGEND_CHARS = 30  # longer legend texts are cut, so that the legend fits


def _short(text):
    return "\n".join(t if len(t) <= LEGEND_CHARS else t[:LEGEND_CHARS - 1] + "…"
                     for t in text.split("\n"))


def axes_right(width_inches):
    """Figure fraction where the plot area ends: the legend keeps its width."""
    return max(0.5, 1 - LEGEND_INCHES / width_inches)


def _legend(fig, view: RegionView, names):
    title = None
    if _dense(view):
        width = (view.target.end - view.target.start) / WINDOW_BINS
        title = f"lines: means per bin\nof {width:,.0f} bases"
    handles = []
    traces = {(t.group, t.index): t for t in sample_traces(view.sites)}
    for group, colour in ((1, style.GROUP1), (2, style.GROUP2)):
        handles.append(Line2D([], [], color=colour, lw=2.6, label=f"{names.groups[group - 1]}: pooled"))
        # Every sample stays listed: one without reads here leaves its group
        # smaller in this window than in the run.
        columns = max([len(names.samples[group - 1])] + [s.columns[group - 1] for s in view.sites] +
                      [i + 1 for g, i in traces if g == group])
        absent = [i for i in range(columns) if (group, i) not in traces]
        for index in range(min(columns, MAX_NAMED)):
            look = _look(names, group, index)
            c = style.sample_colour(group, look)
            label = names.sample(group, index)
            if names.pair(group, index) is not None:
                label += f" ({names.pairs[group - 1][index]})"
            if index in absent:
                handles.append(Line2D([], [], ls="", marker=style.sample_marker(look), ms=6,
                                      markerfacecolor="none", markeredgecolor=style.NOCHANGE,
                                      label=f"{label}\nno reads here"))
                continue
            face = c if group == 1 else "none"
            handles.append(Line2D([], [], color=c, lw=0.8, marker=style.sample_marker(look), ms=6,
                                  markerfacecolor=face, markeredgecolor=c, label=label))
        if columns > MAX_NAMED:
            hidden = sum(1 for i in absent if i >= MAX_NAMED)
            more = f"and {columns - MAX_NAMED} more" + (f"\n({hidden} with no reads here)" if hidden else "")
            handles.append(Line2D([], [], ls="", label=more))
    if names.pairs is not None:
        handles.append(Line2D([], [], color=style.PAIR, lw=0.7, alpha=0.7,
                              label="a subject's two samples:\nsame marker, joined"))
    for reads in (5, 20, style.COVERAGE_CAP):
        handles.append(plt.scatter([], [], s=style.marker_area(reads), c="#999999",
                                   edgecolors="white", linewidths=0.5,
                                   label=f"{reads}{'+' if reads == style.COVERAGE_CAP else ''} reads"))
    handles += [
        Line2D([], [], color=style.UP, lw=1.3, marker="o", ms=2.5, label="P(up)"),
        Line2D([], [], color=style.DOWN, lw=1.3, marker="o", ms=2.5, label="P(down)"),
        Line2D([], [], color=style.NOCHANGE, lw=1.3, marker="o", ms=2.5, dashes=(3, 2),
               label="P(no change)"),
        Patch(color=style.UP, alpha=0.25, lw=0, label=f"UP: {names.direction('UP')}"),
        Patch(color=style.DOWN, alpha=0.25, lw=0, label=f"DOWN: {names.direction('DOWN')}"),
    ]
    for direction in ("UP", "DOWN"):
        if any(r.direction == direction for r in view.runs):
            handles.append(Patch(color=style.DIRECTION_COLOUR[direction], lw=0,
                                 label=f"FDR-report {direction} region\n(bar below 0, its q)"))
    if view.target.run is not None:
        handles.append(Line2D([], [], color="#555555", lw=1.2, dashes=(4, 2),
                              label="the FDR-report region\ndrawn"))
    for h in handles:
        h.set_label(_short(h.get_label()))
    fig.legend(handles=handles, title=title, loc="center left", bbox_to_anchor=(axes_right(fig.get_figwidth()) + 0.005, 0.5),
               frameon=False, labelspacing=0.45, borderaxespad=0.3, scatterpoints=1,
               fontsize=8, title_fontsize=8, handlelength=2.2)


def _title(view: RegionView, names):
    t = view.target
    where = f"{t.name}:{t.focus_start:,}-{t.focus_end:,}"
    inside = sum(1 for s in view.sites if t.focus_start <= s.position < t.focus_end)
    what = f"{t.focus_end - t.focus_start:,} bases, {inside:,} sites"
    if t.run is not None:
        r = t.run
        q = "no q-value" if r.qvalue is None else f"q {r.qvalue:.3g}"
        stat = "" if r.statistic is None else f", statistic {r.statistic:.3g}"
        called = "" if t.focus is None else f"; called, score {_score_text(t.focus.score)}"
        if r.found == "statistic":
            called += "; found by the site statistic alone"
        return f"{where}  {r.direction} ({names.direction(r.direction)}), {q}{stat}, {what}{called}"
    if t.focus is not None:
        d = t.focus.direction
        note = " (no competing path)" if t.focus.score >= LOG_ZERO_SCORE else ""
        return f"{where}  {d} region ({names.direction(d)}), score {_score_text(t.focus.score)}{note}, {what}"
    return f"{where}  ({what}; no called region with these bounds)"


def _draw_annotation(ax, view: RegionView, features):
    """Features as boxes on up to ANNOTATION_ROWS rows: exons thick, the
    span between them thin; BED and GTF ends drawn over whole bases."""
    lo, hi = view.target.start, view.target.end
    rows_end = []
    left_out = 0
    for f in features:
        row = next((i for i, end in enumerate(rows_end) if end < f.first), len(rows_end))
        if row == ANNOTATION_ROWS:
            left_out += 1
            continue
        if row == len(rows_end):
            rows_end.append(0)
        # Room for the label: rows are kept free for a stretch after the feature.
        rows_end[row] = f.last + (hi - lo) * 0.12
        y = -row
        ax.plot([max(f.first - 0.5, lo), min(f.last + 0.5, hi)], [y, y], color=style.FEATURE,
                lw=1.0, solid_capstyle="butt")
        spans = f.blocks or ((f.first, f.last),)
        ax.broken_barh([(a - 0.5, b - a + 1) for a, b in spans], (y - 0.2, 0.4), color=style.FEATURE, lw=0)
        arrow = {"+": " →", "-": "← "}.get(f.strand, "")
        text = f"{arrow}{f.label}" if f.strand == "-" else f"{f.label}{arrow}"
        ax.text(min(max(f.first - 0.5, lo), hi), y + 0.24, text, fontsize=7, va="bottom", ha="left",
                color=style.FEATURE, clip_on=True)
    if not features:
        ax.text(0.5, 0.5, "no annotation here", transform=ax.transAxes, ha="center", va="center",
                color=style.NOCHANGE, fontsize=8)
    if left_out:
        ax.text(1.0, 1.02, f"{left_out} more features not drawn", transform=ax.transAxes,
                ha="right", va="bottom", fontsize=7, color=style.NOCHANGE)
    ax.set_ylim(-max(1, len(rows_end)) + 0.6, 0.85)
    ax.set_yticks([])
    ax.set_ylabel("annotation", fontsize=8)


ANNOTATION_ROWS = 4


def draw_region(view: RegionView, width, height, dpi, names, features=None):
    placed = label_rows(view, width)
    rows = max((row + 1 for _, row, *_ in placed if row is not None), default=1)
    unlabelled = sum(1 for _, row, *_ in placed if row is None)
    panels = [3, 1.3] + ([0.7] if features is not None else [])
    with plt.rc_context(style.FONT):
        fig = plt.figure(figsize=(width, height), dpi=dpi)
        # Title, note and label rows take fixed room in points above the plots.
        points = height * 72
        grid = fig.add_gridspec(len(panels), 1, height_ratios=panels, hspace=0.08, left=AXES_LEFT,
                                right=axes_right(width), bottom=0.10,
                                top=1 - (50 + 13 * rows) / points)
        top = fig.add_subplot(grid[0])
        bottom = fig.add_subplot(grid[1], sharex=top)
        axes = [top, bottom]
        _draw_samples(top, view, names)
        _draw_posteriors(bottom, view)
        if features is not None:
            axes.append(fig.add_subplot(grid[2], sharex=top))
            _draw_annotation(axes[2], view, features)
        _shade_regions(axes, view, placed)
        _draw_runs(axes, view, width)
        top.set_xlim(view.target.start, view.target.end)
        for ax in axes[:-1]:
            ax.tick_params(labelbottom=False)
        style.genome_axis(axes[-1], view.target.name)
        fig.suptitle(_title(view, names), x=AXES_LEFT, y=1 - 8 / points, ha="left", fontsize=11)
        if unlabelled:
            fig.text(AXES_LEFT, 1 - 26 / points, f"{unlabelled} more regions in view, not labelled",
                     ha="left", va="top", fontsize=9, color=style.NOCHANGE)
        _legend(fig, view, names)
        return fig
