"""One page on the samples of a run, before its calls: each sample's reads,
levels and sites without reads, how alike the samples are, and whether
they part by group."""

import matplotlib.pyplot as plt
import numpy as np

from . import style
from .sample_summary import LEVEL_BINS, MAX_READS, SampleSummary, median_reads

MAX_ANNOTATED = 12   # samples up to which the heatmap writes its values


def _colour(data: SampleSummary, k):
    return style.sample_colour(*data.sample(k))


def _marker(data: SampleSummary, k):
    return style.sample_marker(data.sample(k)[1])


def _coverage(ax, data: SampleSummary, labels):
    """Share of each sample's sites with reads, in bins doubling in reads."""
    edges = [1]
    while edges[-1] <= MAX_READS:
        edges.append(edges[-1] * 2)
    for k, label in enumerate(labels):
        counts = data.reads[k]
        covered = counts[1:].sum()
        if covered == 0:
            continue
        binned = [counts[lo:min(hi, MAX_READS + 1)].sum() for lo, hi in zip(edges[:-1], edges[1:])]
        share = np.array(binned) / covered
        ax.step(edges, np.append(share[:1], share), where="pre", color=_colour(data, k), lw=1.6,
                label=f"{label} (median {median_reads(counts)})")
    ax.set_xscale("log", base=2)
    ax.set_xticks(edges[::2])
    ax.set_xticklabels([f"{e:,}" for e in edges[::2]])
    ax.set_xlim(1, edges[-1])
    ax.set_xlabel(f"reads at a site (bins doubling; the last from {edges[-2]:,} up)")
    ax.set_ylabel("share of its sites with reads")
    ax.set_title("coverage")
    ax.legend(frameon=False, fontsize=7, loc="upper right")


def _levels(ax, data: SampleSummary, labels):
    edges = np.linspace(0, 1, LEVEL_BINS + 1)
    for k, label in enumerate(labels):
        counts = data.levels[k]
        if counts.sum() == 0:
            continue
        share = counts / counts.sum()
        ax.step(edges, np.append(share[:1], share), where="pre", color=_colour(data, k), lw=1.6,
                label=f"{label} (mean {data.level_sums[k] / counts.sum():.2f})")
    ax.set_xlim(0, 1)
    ax.set_xlabel(f"methylation level (bins of {1 / LEVEL_BINS:g})")
    ax.set_ylabel(f"share of its sites with {data.min_reads}+ reads")
    ax.set_title("level distribution")
    ax.legend(frameon=False, fontsize=7, loc="upper center")


def _without_reads(ax, data: SampleSummary, labels):
    share = data.without_reads / max(1, data.sites)
    y = np.arange(len(labels))[::-1]
    ax.barh(y, share, color=[_colour(data, k) for k in range(len(labels))], height=0.7)
    for yk, s in zip(y, share):
        ax.text(min(s, 1) + 0.01, yk, f"{100 * s:.1f} %", va="center", fontsize=8)
    ax.set_yticks(y)
    ax.set_yticklabels(labels, fontsize=8)
    ax.set_xlim(0, max(0.1, share.max(initial=0)) * 1.25)
    ax.xaxis.set_major_formatter(plt.FuncFormatter(lambda v, _: f"{100 * v:.0f} %"))
    ax.set_xlabel(f"share of the {style.count_text(data.sites)} sites")
    ax.set_title("sites without reads")


def _correlation(ax, fig, data: SampleSummary, labels):
    r = data.correlation
    n = len(labels)
    ax.set_title(f"correlation of levels ({style.count_text(data.complete)} sites with "
                 f"{data.min_reads}+ reads in every sample)", fontsize=9)
    if data.complete < 2 or n == 0:
        ax.text(0.5, 0.5, "too few sites covered by every sample", transform=ax.transAxes,
                ha="center", va="center")
        ax.set_axis_off()
        return
    finite = r[np.isfinite(r)]
    low = min(0.5, float(finite.min())) if finite.size else 0.5
    image = ax.imshow(np.ma.masked_invalid(r), cmap="viridis", vmin=low, vmax=1)
    fig.colorbar(image, ax=ax, fraction=0.046, pad=0.04)
    if n <= MAX_ANNOTATED:
        for i in range(n):
            for j in range(n):
                text = "NA" if not np.isfinite(r[i, j]) else f"{r[i, j]:.2f}"
                light = np.isfinite(r[i, j]) and r[i, j] < low + 0.6 * (1 - low)
                ax.text(j, i, text, ha="center", va="center", fontsize=7,
                        color="white" if light else "black")
    ax.set_xticks(range(n))
    ax.set_yticks(range(n))
    ax.set_xticklabels(labels, rotation=45, ha="right", fontsize=7)
    ax.set_yticklabels(labels, fontsize=7)
    for k, (tx, ty) in enumerate(zip(ax.get_xticklabels(), ax.get_yticklabels())):
        group_colour = style.GROUP1 if data.sample(k)[0] == 1 else style.GROUP2
        tx.set_color(group_colour)
        ty.set_color(group_colour)


def _pca(ax, data: SampleSummary, labels, groups):
    ax.set_title("principal components of the levels (same sites)", fontsize=9)
    pcs = data.components
    if pcs.shape[1] == 0:
        ax.text(0.5, 0.5, "needs 3 samples or more and sites\ncovered by every sample",
                transform=ax.transAxes, ha="center", va="center")
        ax.set_axis_off()
        return
    x = pcs[:, 0]
    y = pcs[:, 1] if pcs.shape[1] > 1 else np.zeros(len(x))
    for k, label in enumerate(labels):
        group = data.sample(k)[0]
        colour = style.GROUP1 if group == 1 else style.GROUP2
        ax.scatter([x[k]], [y[k]], s=70, marker=_marker(data, k), zorder=3,
                   color=colour if group == 1 else "none", edgecolors=colour, linewidths=1.4)
        ax.annotate(label, (x[k], y[k]), xytext=(5, 4), textcoords="offset points", fontsize=7,
                    color=colour)
    for group, colour in ((1, style.GROUP1), (2, style.GROUP2)):
        ax.scatter([], [], marker="o", color=colour if group == 1 else "none", edgecolors=colour,
                   label=groups[group - 1])
    ax.legend(frameon=False, fontsize=8, loc="best")
    span = max(np.ptp(x), np.ptp(y), 1e-9)
    ax.set_xlim(x.min() - 0.15 * span, x.max() + 0.3 * span)
    ax.set_ylim(y.min() - 0.15 * span, y.max() + 0.2 * span)
    ax.set_xlabel(f"PC1 ({100 * data.explained[0]:.0f} % of the variance)")
    ax.set_ylabel(f"PC2 ({100 * data.explained[1]:.0f} % of the variance)" if pcs.shape[1] > 1 else "PC2 (none)")
    ax.axhline(0, color="#dddddd", lw=0.8, zorder=1)
    ax.axvline(0, color="#dddddd", lw=0.8, zorder=1)


def _table(ax, data: SampleSummary, labels, groups):
    """Each sample's figures in words, for the record."""
    ax.set_axis_off()
    ax.set_title(f"per sample\n(median reads where it has reads; mean level at {data.min_reads}+ reads)",
                 fontsize=9)
    rows = [("sample", "group", "with reads", "median", "mean level")]
    for k, label in enumerate(labels):
        group = data.sample(k)[0]
        covered = data.sites - int(data.without_reads[k])
        counted = data.levels[k].sum()
        mean = f"{data.level_sums[k] / counted:.3f}" if counted else "NA"
        rows.append((label, groups[group - 1], style.count_text(covered),
                     str(median_reads(data.reads[k])), mean))
    shown = rows[:16]
    if len(rows) > 16:
        shown.append((f"and {len(rows) - 16} more", "", "", "", ""))
    table = ax.table(cellText=[list(r) for r in shown[1:]], colLabels=list(shown[0]), loc="upper center",
                     cellLoc="left", colLoc="left", edges="horizontal",
                     colWidths=[0.3, 0.2, 0.16, 0.16, 0.18])
    table.auto_set_font_size(False)
    table.set_fontsize(7)
    table.scale(1, 1.25)


def draw_samples(data: SampleSummary, width, height, dpi, names, labels, title):
    with plt.rc_context(style.FONT):
        fig, axes = plt.subplots(2, 3, figsize=(width, height), dpi=dpi)
        _coverage(axes[0][0], data, labels)
        _levels(axes[0][1], data, labels)
        _without_reads(axes[0][2], data, labels)
        _correlation(axes[1][0], fig, data, labels)
        _pca(axes[1][1], data, labels, names.groups)
        _table(axes[1][2], data, labels, names.groups)
        fig.suptitle(title, x=0.01, ha="left", fontsize=12)
        fig.tight_layout(rect=(0, 0, 1, 0.96), h_pad=2.0)
        return fig
