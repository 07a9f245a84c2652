"""Colours, sizes and axis helpers shared by the pictures."""

import matplotlib

matplotlib.use("Agg")

import matplotlib.colors  # noqa: E402

from matplotlib.ticker import FuncFormatter, MaxNLocator  # noqa: E402

# A direction takes the colour of the group that is more methylated in it:
# UP (group 1 higher) the colour of group 1, DOWN that of group 2.
GROUP1 = "#D55E00"
GROUP2 = "#0072B2"
UP = GROUP1
DOWN = GROUP2
NOCHANGE = "#7F7F7F"
DIRECTION_COLOUR = {"UP": UP, "DOWN": DOWN}

FONT = {"font.size": 10, "axes.titlesize": 11, "axes.labelsize": 10,
        "legend.fontsize": 9, "xtick.labelsize": 9, "ytick.labelsize": 9}

FEATURE = "#333333"
PAIR = "#444444"     # the line joining a subject's two samples

# A sample's marker tells it from the others of its group; its shade, from
# darker to lighter than the group's colour, helps where markers are small.
MARKERS = ("o", "s", "^", "D", "v", "P", "X", "*")


def sample_marker(index):
    return MARKERS[index % len(MARKERS)]


def sample_colour(group, index):
    base = matplotlib.colors.to_rgb(GROUP1 if group == 1 else GROUP2)
    shift = (-0.35, 0.0, 0.35, -0.2, 0.2, -0.5, 0.5)[index % 7]
    target = (0.0, 0.0, 0.0) if shift < 0 else (1.0, 1.0, 1.0)
    return tuple(c + abs(shift) * (t - c) for c, t in zip(base, target))


COVERAGE_CAP = 100   # reads; deeper sites are drawn at this size


def marker_area(coverage):
    """Marker area in points squared, growing with the reads of a sample."""
    return 6.0 + 1.6 * min(coverage, COVERAGE_CAP)


def genome_axis(axis, name):
    """Ticks in whole bases with thousands separators, never an offset."""
    axis.xaxis.set_major_locator(MaxNLocator(nbins=6, steps=[1, 2, 2.5, 5, 10], integer=True))
    axis.xaxis.set_major_formatter(FuncFormatter(lambda x, _: f"{int(round(x)):,}"))
    axis.set_xlabel(f"position on {name} (bases)")


def count_text(n):
    return f"{n:,}"
