"""One page for a whole run: regions per sequence, score and length
distributions, posteriors, and with an FDR report its curves."""

import matplotlib.pyplot as plt
import numpy as np
from matplotlib.ticker import FuncFormatter, MaxNLocator

from . import style
from .gather import LOG_ZERO_SCORE, Overview

MAX_SEQUENCES = 30   # bars drawn; the rest are summed into one


def _per_sequence(ax, data: Overview, groups):
    names = list(data.sequences)
    up, down = data.up_counts.copy(), data.down_counts.copy()
    if len(names) > MAX_SEQUENCES:
        keep = np.sort(np.argsort(-(up + down), kind="stable")[:MAX_SEQUENCES - 1])
        rest = np.setdiff1d(np.arange(len(names)), keep)
        others = f"{len(rest)} others"
        names = [names[i] for i in keep] + [others]
        up = np.append(up[keep], up[rest].sum())
        down = np.append(down[keep], down[rest].sum())
    x = np.arange(len(names))
    ax.bar(x, up, color=style.UP, label=f"UP: {groups.direction('UP')}")
    ax.bar(x, down, bottom=up, color=style.DOWN, label=f"DOWN: {groups.direction('DOWN')}")
    ax.set_xticks(x)
    ax.set_xticklabels(names, rotation=45 if len(names) > 6 else 0,
                       ha="right" if len(names) > 6 else "center")
    ax.set_xlim(-0.6, len(names) - 0.4)
    ax.set_ylim(0, max(1, int((up + down).max(initial=0))) * 1.35)   # room for the two-line legend
    ax.yaxis.set_major_locator(MaxNLocator(integer=True))
    ax.set_ylabel("regions")
    ax.set_title(f"regions per sequence ({style.count_text(int(up.sum() + down.sum()))} in all)")
    ax.legend(frameon=False, ncol=1, loc="upper right")


def _plain_log_ticks(axis, values):
    """Log-scale ticks written as plain numbers (250, not 2.5 x 10^2); the
    2s and 5s between the powers of ten only where the axis spans few."""
    plain = FuncFormatter(lambda v, _: f"{v:,.0f}" if v >= 1 else f"{v:g}")
    axis.set_major_formatter(plain)
    few_decades = values.max() / values.min() <= 1e3
    axis.set_minor_formatter(FuncFormatter(
        lambda v, _: plain(v) if few_decades and f"{v:.1e}"[0] in "25" else ""))


def _log_bins(values, count=40):
    lo, hi = values.min(), values.max()
    if lo == hi:
        lo, hi = lo / 1.5, hi * 1.5
    return np.geomspace(lo, hi, count + 1)


def _split_hist(ax, values, is_up, log_x, xlabel, title):
    """Stacked histogram of UP and DOWN regions, log x when every value is positive."""
    if values.size == 0:
        ax.text(0.5, 0.5, "no regions", transform=ax.transAxes, ha="center", va="center")
        ax.set_title(title)
        return
    log_x = log_x and values.min() > 0
    bins = _log_bins(values) if log_x else 40
    ax.hist([values[is_up], values[~is_up]], bins=bins, stacked=True,
            color=[style.UP, style.DOWN], label=["UP", "DOWN"])
    if log_x:
        ax.set_xscale("log")
        _plain_log_ticks(ax.xaxis, values)
    ax.set_ylim(0, ax.get_ylim()[1] * 1.18)
    ax.yaxis.set_major_locator(MaxNLocator(integer=True))
    ax.set_xlabel(xlabel)
    ax.set_ylabel("regions")
    ax.set_title(title)
    ax.legend(frameon=False, ncol=2, loc="upper left")


def _scores(ax, data: Overview):
    keep = data.scores < LOG_ZERO_SCORE
    _split_hist(ax, data.scores[keep], data.is_up[keep], True, "region score (log scale)",
                "region scores")
    dropped = int(np.count_nonzero(~keep))
    if dropped:
        ax.text(0.98, 0.97, f"not shown: {dropped} regions scoring 1e20 or more\n"
                "(no competing path under the model)", transform=ax.transAxes,
                ha="right", va="top", fontsize=8, color="#444444")


def _lengths(ax, data: Overview):
    _split_hist(ax, data.lengths.astype(np.float64), data.is_up, True,
                "region length, end - start (bases, log scale)", "region lengths")


def _posteriors(ax, data: Overview):
    """Three bars per bin, side by side, so that no kind hides another where
    they pile up near 0 and 1."""
    edges = data.posterior_edges
    total = int(data.posterior_counts[0].sum())
    if total == 0:
        ax.text(0.5, 0.5, "no per-base lines", transform=ax.transAxes, ha="center", va="center")
    width = (edges[1] - edges[0]) / 3
    for k, (counts, colour, label) in enumerate(zip(
            data.posterior_counts, (style.UP, style.DOWN, style.NOCHANGE),
            ("P(up)", "P(down)", "P(no change)"))):
        ax.bar(edges[:-1] + k * width, counts, width=width, align="edge", color=colour,
               label=label)
    if total:   # a log scale of nothing only draws a warning
        ax.set_yscale("log")
    ax.set_ylim(0.7, max(10, data.posterior_counts.max()) * 4)
    ax.set_xlim(0, 1)
    ax.set_xticks(np.linspace(0, 1, 11))
    ax.set_xlabel("posterior probability (bins of 0.05)")
    ax.set_ylabel("sites (log scale)")
    ax.set_title(f"per-base posteriors ({style.count_text(total)} sites)")
    ax.legend(frameon=False, loc="upper center", ncol=3)


def _fdr_curves(ax, data: Overview):
    c = data.fdr
    ax.set_title("observed and null regions at or above a statistic")
    if c.statistic.size == 0:
        ax.text(0.5, 0.5, "no regions with an FDR", transform=ax.transAxes, ha="center", va="center")
        return
    # Ascending statistic: each count holds from the value below up to its own.
    s, observed, null = c.statistic[::-1], c.observed[::-1], c.null[::-1]
    ax.step(s, observed, where="pre", color="black", lw=1.5, label="observed")
    ax.step(s, null, where="pre", color="#999999", lw=1.5,
            label="null, mean per relabelling (FDR x observed)")
    ax.set_yscale("log")
    if c.statistic.min() > 0 and c.statistic.max() / c.statistic.min() > 100:
        ax.set_xscale("log")
        _plain_log_ticks(ax.xaxis, c.statistic)
    ax.set_xlabel("statistic")
    ax.set_ylabel("regions at or above (log scale)")
    ax.legend(frameon=False)


QVALUE_LEVELS = (0.05, 0.1)


def qvalue_span(q):
    """Regions on the x axis of the q-value panel: the called ones (q at most
    the highest level marked) and as many again after them, at least 20, so
    that the panel shows where the calls end rather than every region."""
    called = int(np.count_nonzero(q <= max(QVALUE_LEVELS)))
    return min(q.size, max(2 * called, called + 20))


def _qvalues(ax, data: Overview):
    q = data.fdr.qvalues
    ax.set_title("q-value against the number of regions kept")
    if q.size == 0:
        ax.text(0.5, 0.5, "no q-values", transform=ax.transAxes, ha="center", va="center")
        return
    span = qvalue_span(q)
    n = np.arange(1, span + 1)
    ax.step(n, q[:span], where="post", color="black", lw=1.5)
    for level, ls in zip(QVALUE_LEVELS, ("--", ":")):
        kept = int(np.count_nonzero(q <= level))
        ax.axhline(level, color="#999999", ls=ls, lw=1)
        ax.annotate(f"q <= {level:g}: {style.count_text(kept)} region{'' if kept == 1 else 's'}", xy=(1, level),
                    xycoords=("axes fraction", "data"), xytext=(-4, 3),
                    textcoords="offset points", ha="right", va="bottom", fontsize=8)
    if span < q.size:
        ax.set_title(f"q-value against the number of regions kept (first {style.count_text(span)} "
                     f"of {style.count_text(q.size)})")
    ax.set_xlim(0, span + 1)
    ax.xaxis.set_major_locator(MaxNLocator(integer=True))
    ax.set_ylim(0, max(0.15, min(1.0, q[span - 1])) * 1.05)
    ax.set_xlabel("regions kept (q-value at most y)")
    ax.set_ylabel("q-value")


def default_height(with_fdr):
    return 3.6 * (3 if with_fdr else 2) + 0.6


def draw_overview(data: Overview, width, height, dpi, names):
    rows = 3 if data.fdr is not None else 2
    height = height or default_height(data.fdr is not None)
    with plt.rc_context(style.FONT):
        fig, axes = plt.subplots(rows, 2, figsize=(width, height), dpi=dpi)
        _per_sequence(axes[0][0], data, names)
        _posteriors(axes[0][1], data)
        _scores(axes[1][0], data)
        _lengths(axes[1][1], data)
        if data.fdr is not None:
            _fdr_curves(axes[2][0], data)
            _qvalues(axes[2][1], data)
        fig.suptitle(f"zelvar run overview: {names.groups[0]} (group 1) v {names.groups[1]} (group 2)", x=0.01, ha="left", fontsize=12)
        fig.tight_layout(rect=(0, 0, 1, 0.97), h_pad=2.0)
        return fig
