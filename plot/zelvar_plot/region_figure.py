"""The picture of one window: per-sample levels, group means, posteriors
and the called regions."""

import matplotlib.pyplot as plt
from matplotlib.lines import Line2D
from matplotlib.patches import Patch

from . import style
from .gather import LOG_ZERO_SCORE, RegionView, group_levels


def _score_text(value):
    return f"{value:g}"   # as the region report writes it


def region_label(called):
    r = called.region
    text = f"{r.direction}  score {_score_text(r.score)}"
    if r.score >= LOG_ZERO_SCORE:
        text += " (no competing path)"
    if called.qvalue is not None:
        text += f"  q {called.qvalue:.3g}"
    return text


def _draw_samples(ax, view: RegionView):
    for group, colour in ((1, style.GROUP1), (2, style.GROUP2)):
        xs, ys, areas = [], [], []
        for site in view.sites:
            for s in (site.group1 if group == 1 else site.group2):
                xs.append(site.position)
                ys.append(s.meth / (s.meth + s.unmeth))
                areas.append(style.marker_area(s.meth + s.unmeth))
        ax.scatter(xs, ys, s=areas, c=colour, alpha=0.45, linewidths=0.5,
                   edgecolors="white", zorder=3)
    positions = [s.position for s in view.sites]
    levels = [group_levels(s) for s in view.sites]
    ax.plot(positions, [l1 for l1, _ in levels], color=style.GROUP1, lw=1.8, zorder=4)
    ax.plot(positions, [l2 for _, l2 in levels], color=style.GROUP2, lw=1.8, zorder=4)
    ax.set_ylim(-0.05, 1.05)
    ax.set_ylabel("methylation level")


def _draw_posteriors(ax, view: RegionView):
    if not view.bases:
        ax.text(0.5, 0.5, "no per-base lines here (block not modelled)", transform=ax.transAxes,
                ha="center", va="center", color=style.NOCHANGE)
    x = [b.position for b in view.bases]
    for values, colour, dashes in (([b.up for b in view.bases], style.UP, None),
                                   ([b.down for b in view.bases], style.DOWN, None),
                                   ([b.nochange for b in view.bases], style.NOCHANGE, (3, 2))):
        line, = ax.plot(x, values, color=colour, lw=1.3, marker="o", ms=2.5, zorder=4)
        if dashes:
            line.set_dashes(dashes)
    ax.set_ylim(-0.05, 1.05)
    ax.set_yticks([0, 0.5, 1])
    ax.set_ylabel("posterior")


def label_rows(view: RegionView):
    """The called regions in order of start, each with the row of its label
    above the plot, so that labels of neighbouring or overlapping regions
    do not collide."""
    width = view.target.end - view.target.start
    rows_free_from = []
    placed = []
    for called in sorted(view.regions, key=lambda c: (c.region.start, c.region.end)):
        centre = (called.region.start + called.region.end) / 2
        lo = centre - 0.14 * width   # a label spans roughly this much
        row = next((i for i, e in enumerate(rows_free_from) if e <= lo), len(rows_free_from))
        if row == len(rows_free_from):
            rows_free_from.append(0)
        rows_free_from[row] = centre + 0.14 * width
        placed.append((called, row))
    return placed


def _shade_regions(axes, view: RegionView, placed):
    """Shades each called region over the bases it covers: the report's
    interval is half-open, so from start - 0.5 to end - 0.5, which puts its
    first and last sites half a base inside the edges."""
    for called, row in placed:
        r = called.region
        lo, hi = r.start - 0.5, r.end - 0.5
        focus = r == view.target.focus
        colour = style.DIRECTION_COLOUR[r.direction]
        for ax in axes:
            ax.axvspan(lo, hi, color=colour, alpha=0.16 if focus else 0.09, lw=0, zorder=1)
        x = min(max((lo + hi) / 2, view.target.start), view.target.end)
        axes[0].annotate(region_label(called), xy=(x, 1.0), xycoords=("data", "axes fraction"),
                         xytext=(0, 4 + 13 * row), textcoords="offset points", ha="center",
                         va="bottom", fontsize=9, fontweight="bold" if focus else "normal",
                         color=colour, annotation_clip=False)


def _legend(fig, view: RegionView):
    n1 = max((s.index + 1 for site in view.sites for s in site.group1), default=0)
    n2 = max((s.index + 1 for site in view.sites for s in site.group2), default=0)
    handles = [
        Line2D([], [], ls="", marker="o", ms=7, color=style.GROUP1, alpha=0.6,
               label=f"group 1 sample ({n1})"),
        Line2D([], [], ls="", marker="o", ms=7, color=style.GROUP2, alpha=0.6,
               label=f"group 2 sample ({n2})"),
        Line2D([], [], color=style.GROUP1, lw=1.8, label="group 1 mean"),
        Line2D([], [], color=style.GROUP2, lw=1.8, label="group 2 mean"),
    ]
    for reads in (5, 20, style.COVERAGE_CAP):
        handles.append(plt.scatter([], [], s=style.marker_area(reads), c="#999999",
                                   edgecolors="white",
                                   label=f"{reads}{'+' if reads == style.COVERAGE_CAP else ''} reads"))
    handles += [
        Line2D([], [], color=style.UP, lw=1.3, marker="o", ms=2.5, label="P(up)"),
        Line2D([], [], color=style.DOWN, lw=1.3, marker="o", ms=2.5, label="P(down)"),
        Line2D([], [], color=style.NOCHANGE, lw=1.3, marker="o", ms=2.5, dashes=(3, 2),
               label="P(no change)"),
        Patch(color=style.UP, alpha=0.25, lw=0, label="UP region"),
        Patch(color=style.DOWN, alpha=0.25, lw=0, label="DOWN region"),
    ]
    fig.legend(handles=handles, loc="center right", bbox_to_anchor=(0.995, 0.5),
               frameon=False, labelspacing=0.9, borderaxespad=0.3, scatterpoints=1)


def _title(view: RegionView):
    t = view.target
    where = f"{t.name}:{t.focus_start:,}-{t.focus_end:,}"
    inside = sum(1 for s in view.sites if t.focus_start <= s.position < t.focus_end)
    what = f"{t.focus_end - t.focus_start:,} bases, {inside} sites"
    if t.focus is not None:
        return f"{where}  {t.focus.direction} region, {what}"
    return f"{where}  ({what}; no called region with these bounds)"


def draw_region(view: RegionView, width, height, dpi):
    placed = label_rows(view)
    rows = max((row + 1 for _, row in placed), default=1)
    with plt.rc_context(style.FONT):
        fig = plt.figure(figsize=(width, height), dpi=dpi)
        grid = fig.add_gridspec(2, 1, height_ratios=[3, 1.3], hspace=0.08, left=0.08,
                                right=0.80, bottom=0.10, top=0.86 - 0.035 * (rows - 1))
        top = fig.add_subplot(grid[0])
        bottom = fig.add_subplot(grid[1], sharex=top)
        _draw_samples(top, view)
        _draw_posteriors(bottom, view)
        _shade_regions((top, bottom), view, placed)
        top.set_xlim(view.target.start, view.target.end)
        top.tick_params(labelbottom=False)
        style.genome_axis(bottom, view.target.name)
        fig.suptitle(_title(view), x=0.08, y=0.975, ha="left", fontsize=11)
        _legend(fig, view)
        return fig
