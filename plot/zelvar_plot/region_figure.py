"""The picture of one window: per-sample levels, group means, posteriors
and the called regions."""

import matplotlib.pyplot as plt
import numpy as np
from matplotlib.lines import Line2D
from matplotlib.patches import Patch

from . import style
from .gather import DENSE_SITES, WINDOW_BINS, LOG_ZERO_SCORE, RegionView, bin_means, group_levels


AXES_LEFT, AXES_RIGHT = 0.08, 0.80   # figure fractions of the plot area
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


def _draw_samples(ax, view: RegionView):
    dense = _dense(view)
    for group, colour in ((1, style.GROUP1), (2, style.GROUP2)):
        xs, ys, areas = [], [], []
        for site in view.sites:
            for s in (site.group1 if group == 1 else site.group2):
                xs.append(site.position)
                ys.append(s.meth / (s.meth + s.unmeth))
                areas.append(style.marker_area(s.meth + s.unmeth))
        # Group 1 filled, group 2 as rings, so that samples of both groups at
        # one level stay visible on top of each other.
        if group == 1:
            ax.scatter(xs, ys, s=areas, c=colour, alpha=0.12 if dense else 0.45,
                       linewidths=0.5, edgecolors="none" if dense else "white", zorder=3)
        else:
            ax.scatter(xs, ys, s=areas, facecolors="none", edgecolors=colour,
                       alpha=0.2 if dense else 0.8, linewidths=1.1, zorder=3)
    positions = [s.position for s in view.sites]
    levels = np.array([group_levels(s) for s in view.sites]).T
    if dense:
        binned = bin_means(positions, levels, view.target.start, view.target.end)
        positions, levels = binned.centres, binned.means
    ax.plot(positions, levels[0], color=style.GROUP1, lw=1.8, zorder=4)
    ax.plot(positions, levels[1], color=style.GROUP2, lw=1.8, zorder=4)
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


def _draw_runs(ax, view: RegionView):
    """The FDR report's own regions, as bars under the levels (below 0)."""
    for direction, colour in style.DIRECTION_COLOUR.items():
        spans = [(r.start - 0.5, r.end - r.start) for r in view.runs if r.direction == direction]
        if spans:
            ax.broken_barh(spans, (-0.045, 0.025), color=colour, lw=0, zorder=5)


def label_rows(view: RegionView, width_inches):
    """The called regions, each with the row of its label above the plot:
    the region drawn on the lowest row, the others by score (so that the
    labels left out in a crowded window are those of the weakest) on the
    lowest row where their label does not run into another. Each entry is
    (region, row or None when left out, x of the label, its alignment); a
    label that would stick out of the window is aligned to its edge."""
    window = view.target.end - view.target.start
    data_per_point = window / ((AXES_RIGHT - AXES_LEFT) * width_inches * 72)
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


def _legend(fig, view: RegionView):
    n1 = max((s.index + 1 for site in view.sites for s in site.group1), default=0)
    n2 = max((s.index + 1 for site in view.sites for s in site.group2), default=0)
    title = None
    if _dense(view):
        width = (view.target.end - view.target.start) / WINDOW_BINS
        title = f"lines: means per bin\nof {width:,.0f} bases"
    handles = [
        Line2D([], [], ls="", marker="o", ms=7, color=style.GROUP1, alpha=0.6,
               label=f"group 1 sample ({n1})"),
        Line2D([], [], ls="", marker="o", ms=7, markerfacecolor="none", markeredgewidth=1.1,
               markeredgecolor=style.GROUP2, alpha=0.8, label=f"group 2 sample ({n2})"),
        Line2D([], [], color=style.GROUP1, lw=1.8, label="group 1 mean"),
        Line2D([], [], color=style.GROUP2, lw=1.8, label="group 2 mean"),
    ]
    for reads in (5, 20, style.COVERAGE_CAP):
        handles.append(plt.scatter([], [], s=style.marker_area(reads), c="#999999",
                                   edgecolors="white", linewidths=0.5,
                                   label=f"{reads}{'+' if reads == style.COVERAGE_CAP else ''} reads"))
    handles += [
        Line2D([], [], color=style.UP, lw=1.3, marker="o", ms=2.5, label="P(up)"),
        Line2D([], [], color=style.DOWN, lw=1.3, marker="o", ms=2.5, label="P(down)"),
        Line2D([], [], color=style.NOCHANGE, lw=1.3, marker="o", ms=2.5, dashes=(3, 2),
               label="P(no change)"),
        Patch(color=style.UP, alpha=0.25, lw=0, label="UP region"),
        Patch(color=style.DOWN, alpha=0.25, lw=0, label="DOWN region"),
    ]
    if view.runs:
        handles.append(Patch(color="#555555", lw=0, label="FDR-report region\n(bar below 0)"))
    fig.legend(handles=handles, title=title, loc="center right", bbox_to_anchor=(0.995, 0.5),
               frameon=False, labelspacing=0.9, borderaxespad=0.3, scatterpoints=1)


def _title(view: RegionView):
    t = view.target
    where = f"{t.name}:{t.focus_start:,}-{t.focus_end:,}"
    inside = sum(1 for s in view.sites if t.focus_start <= s.position < t.focus_end)
    what = f"{t.focus_end - t.focus_start:,} bases, {inside:,} sites"
    if t.focus is not None:
        return f"{where}  {t.focus.direction} region, {what}"
    return f"{where}  ({what}; no called region with these bounds)"


def draw_region(view: RegionView, width, height, dpi):
    placed = label_rows(view, width)
    rows = max((row + 1 for _, row, *_ in placed if row is not None), default=1)
    unlabelled = sum(1 for _, row, *_ in placed if row is None)
    with plt.rc_context(style.FONT):
        fig = plt.figure(figsize=(width, height), dpi=dpi)
        grid = fig.add_gridspec(2, 1, height_ratios=[3, 1.3], hspace=0.08, left=AXES_LEFT,
                                right=AXES_RIGHT, bottom=0.10, top=0.86 - 0.035 * (rows - 1))
        top = fig.add_subplot(grid[0])
        bottom = fig.add_subplot(grid[1], sharex=top)
        _draw_samples(top, view)
        _draw_posteriors(bottom, view)
        _shade_regions((top, bottom), view, placed)
        _draw_runs(top, view)
        top.set_xlim(view.target.start, view.target.end)
        top.tick_params(labelbottom=False)
        style.genome_axis(bottom, view.target.name)
        fig.suptitle(_title(view), x=AXES_LEFT, y=0.975, ha="left", fontsize=11)
        if unlabelled:
            fig.text(0.99, 0.975, f"{unlabelled} more regions in view, not labelled",
                     ha="right", va="top", fontsize=9, color=style.NOCHANGE)
        _legend(fig, view)
        return fig
