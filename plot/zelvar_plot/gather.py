"""What the pictures show, gathered from the input and the reports: the
sites, levels, posteriors and regions of a window, and the counts and
distributions of a whole run. Nothing here draws."""

from typing import Dict, List, NamedTuple, Optional, Tuple

import numpy as np

from .tables import BaseRow, FdrRow, Region, Site, TableError, base_rows, input_sites

# Scores at or above this come from paths of log-probability 0 against the
# region (log 0 times a gap length), not from the strength of the evidence.
LOG_ZERO_SCORE = 1e20

POSTERIOR_BINS = 20


class Target(NamedTuple):
    """A window to draw: half-open [start, end) on name, around focus."""
    name: str
    start: int
    end: int
    focus_start: int
    focus_end: int
    focus: Optional[Region]       # the called region drawn, if the window is one
    asked: str = ""               # the window as the user asked for it, for messages
    run: Optional[FdrRow] = None  # the FDR report's region drawn, for --top with one


class CalledRegion(NamedTuple):
    region: Region
    qvalue: Optional[float]
    exact: bool = True   # the q-value is the FDR report's line for this very region


class RegionView(NamedTuple):
    target: Target
    sites: List[Site]           # input sites in the window, in input order
    bases: List[BaseRow]        # per-base lines in the window, in report order
    regions: List[CalledRegion]  # called regions overlapping the window
    runs: List[FdrRow] = []      # FDR-report lines overlapping the window


def default_flank(start, end):
    """As many bases on each side as the region is long, at least 100."""
    return max(100, end - start)


def make_target(name, start, end, flank, focus=None, asked=None, run=None) -> Target:
    f = default_flank(start, end) if flank is None else flank
    return Target(name, max(0, start - f), end + f, start, end, focus,
                  asked or f"{name}:{start}-{end}", run)


def best_regions(regions: List[Region], count) -> List[Region]:
    """The count highest-scoring regions, those of LOG_ZERO_SCORE and more
    last (their score says that the model allows nothing else, not that the
    evidence is strong); among equal scores the one listed first comes first."""
    order = sorted(range(len(regions)),
                   key=lambda i: (regions[i].score >= LOG_ZERO_SCORE, -regions[i].score, i))
    return [regions[i] for i in order[:count]]


def best_runs(rows: List[FdrRow], count) -> List[FdrRow]:
    """The count best regions of the FDR report: by q-value; among equal
    q-values (a q-value is shared by many regions) those where the
    posteriors agree first (found by a run of the posterior, or overlapping
    a called region when the report does not say), then by the size of the
    difference, by statistic (highest first), and in report order; missing
    values last."""
    inf = float("inf")

    def agrees(r):
        return r.found in ("posterior", "both") if r.found is not None else r.score is not None

    def key(i):
        r = rows[i]
        return (inf if r.qvalue is None else r.qvalue, not agrees(r),
                inf if r.difference is None else -abs(r.difference),
                inf if r.statistic is None else -r.statistic, i)

    return [rows[i] for i in sorted(range(len(rows)), key=key)[:count]]


def find_run(rows: Optional[List[FdrRow]], name, start, end, direction=None) -> Optional[FdrRow]:
    """The FDR report's region with exactly these bounds (and direction, if
    given), if any: of the lowest q-value, should an UP and a DOWN region
    share them."""
    same = [r for r in rows or () if (r.name, r.start, r.end) == (name, start, end)
            and direction in (None, r.direction)]
    return min(same, key=lambda r: float("inf") if r.qvalue is None else r.qvalue, default=None)


def find_region(regions: List[Region], name, start, end, direction=None) -> Optional[Region]:
    """The called region with exactly these coordinates (and direction, if
    given), if any: the first one listed, should an UP and a DOWN region
    share them."""
    for r in regions:
        if (r.name, r.start, r.end) == (name, start, end) and direction in (None, r.direction):
            return r
    return None


def region_qvalue(region: Region, fdr_rows: Optional[List[FdrRow]]):
    """(q-value, exact) of a called region: the FDR report's line with the
    same bounds and direction, or else the lowest q-value among its lines of
    that direction that overlap the region (the FDR report may form regions
    of its own); (None, True) when there is none."""
    best = None
    for r in fdr_rows or ():
        if r.name != region.name or r.direction != region.direction or r.qvalue is None:
            continue
        if (r.start, r.end) == (region.start, region.end):
            return r.qvalue, True
        if r.start < region.end and r.end > region.start and (best is None or r.qvalue < best):
            best = r.qvalue
    return best, best is None


def _overlaps(name, start, end, target: Target):
    return name == target.name and start < target.end and end > target.start


def gather_region_views(input_path, bases_path, regions: List[Region], targets: List[Target],
                        fdr_rows: Optional[List[FdrRow]] = None,
                        close_sites=False) -> List[RegionView]:
    """One view per target, reading the input and the per-base report once;
    close_sites keeps sites 1 base apart, as a run with --noncpg does."""
    by_name: Dict[str, List[int]] = {}
    for i, t in enumerate(targets):
        by_name.setdefault(t.name, []).append(i)
    sites: List[List[Site]] = [[] for _ in targets]
    bases: List[List[BaseRow]] = [[] for _ in targets]

    def holding(name, position):
        return [i for i in by_name.get(name, ()) if targets[i].start <= position < targets[i].end]

    def wanted(name, position):
        return bool(holding(name, position))

    for site in input_sites(input_path, wanted, close_sites):
        for i in holding(site.name, site.position):
            sites[i].append(site)
    for row in base_rows(bases_path, wanted):
        for i in holding(row.name, row.position):
            bases[i].append(row)
    views = []
    for i, t in enumerate(targets):
        if not sites[i]:
            around = "" if (t.start, t.end) == (t.focus_start, t.focus_end) else \
                f" or its flanks ({t.name}:{t.start}-{t.end})"
            raise TableError(f"{input_path}: no sites in {t.asked}{around}")
        called = [CalledRegion(r, *region_qvalue(r, fdr_rows))
                  for r in regions if _overlaps(r.name, r.start, r.end, t)]
        runs = [r for r in fdr_rows or () if _overlaps(r.name, r.start, r.end, t)]
        views.append(RegionView(t, sites[i], bases[i], called, runs))
    return views


def unmatched_lines(view: RegionView) -> int:
    """Per-base lines of the view without an input site at their position:
    a sign that the reports come from another input."""
    positions = {s.position for s in view.sites}
    return sum(1 for b in view.bases if b.position not in positions)


def pooled_levels(site: Site):
    """Each group's methylated reads over its reads, from the samples the
    loader keeps: the pooled counts that the calls and the FDR statistic see."""
    def pooled(samples):
        return sum(s.meth for s in samples) / sum(s.meth + s.unmeth for s in samples)
    return pooled(site.group1), pooled(site.group2)


class Trace(NamedTuple):
    """One sample across the sites of a window where the loader keeps it."""
    group: int           # 1 or 2
    index: int           # column within the group, from 0
    positions: List[int]
    levels: List[float]  # methylated fraction
    reads: List[float]


def sample_traces(sites: List[Site]) -> List[Trace]:
    """A trace per sample column seen, group 1's first, in column order."""
    found: Dict[Tuple[int, int], Trace] = {}
    for site in sites:
        for group, samples in ((1, site.group1), (2, site.group2)):
            for s in samples:
                t = found.setdefault((group, s.index), Trace(group, s.index, [], [], []))
                t.positions.append(site.position)
                t.levels.append(s.meth / (s.meth + s.unmeth))
                t.reads.append(s.meth + s.unmeth)
    return [found[k] for k in sorted(found)]


# Above this many sites in a window, the mean lines and the posteriors are
# drawn per bin instead of per site.
DENSE_SITES = 400
WINDOW_BINS = 250


class Binned(NamedTuple):
    centres: np.ndarray   # middle of each bin, in positions
    means: np.ndarray     # one row per series; NaN where a bin holds no site
    width: float          # bases per bin


def bin_means(positions, series, start, end, bins=WINDOW_BINS) -> Binned:
    """Means of each series over the sites in each of equal bins of the
    half-open window [start, end)."""
    positions = np.asarray(positions, dtype=np.float64)
    series = np.asarray(series, dtype=np.float64).reshape(-1, len(positions))
    width = (end - start) / bins
    index = np.clip(((positions - start) / width).astype(np.int64), 0, bins - 1)
    counts = np.bincount(index, minlength=bins).astype(np.float64)
    with np.errstate(invalid="ignore", divide="ignore"):
        means = np.array([np.bincount(index, weights=row, minlength=bins) / counts for row in series])
    centres = start + width * (np.arange(bins) + 0.5)
    return Binned(centres, np.where(counts > 0, means, np.nan), width)


class FdrCurves(NamedTuple):
    statistic: np.ndarray   # observed statistics with an FDR, descending
    observed: np.ndarray    # observed regions with statistic >= each value
    null: np.ndarray        # estimated null regions with statistic >= each value: FDR x observed
    qvalues: np.ndarray     # all q-values present, ascending (x: 1 .. number of regions)


class Overview(NamedTuple):
    sequences: List[str]    # in order of first appearance in the per-base report, then the region report
    up_counts: np.ndarray   # UP regions per sequence
    down_counts: np.ndarray
    sites: np.ndarray       # per-base lines per sequence
    scores: np.ndarray
    lengths: np.ndarray     # end - start, bases
    is_up: np.ndarray
    posterior_edges: np.ndarray
    posterior_counts: np.ndarray  # rows up, down, no change; one column per bin
    fdr: Optional[FdrCurves]


def posterior_histogram(bases_path):
    """Per-sequence site counts and histograms of the three posteriors."""
    edges = np.linspace(0.0, 1.0, POSTERIOR_BINS + 1)
    counts = np.zeros((3, POSTERIOR_BINS), dtype=np.int64)
    sites: Dict[str, int] = {}
    chunk: List[Tuple[float, float, float]] = []

    def flush():
        if chunk:
            # Bin b holds [b/BINS, (b+1)/BINS); 1 goes into the last bin.
            values = np.asarray(chunk, dtype=np.float64)
            values = np.clip(values[np.isfinite(values).all(axis=1)], 0.0, 1.0)
            bins = np.minimum((values * POSTERIOR_BINS).astype(np.int64), POSTERIOR_BINS - 1)
            for k in range(3):
                counts[k] += np.bincount(bins[:, k], minlength=POSTERIOR_BINS)
            chunk.clear()

    for row in base_rows(bases_path):
        chunk.append((row.up, row.down, row.nochange))
        sites[row.name] = sites.get(row.name, 0) + 1
        if len(chunk) >= 200000:
            flush()
    flush()
    return sites, edges, counts


def fdr_curves(fdr_rows: List[FdrRow]) -> FdrCurves:
    stats = np.array([r.statistic for r in fdr_rows if r.statistic is not None], dtype=np.float64)
    with_fdr = [r for r in fdr_rows if r.statistic is not None and r.fdr is not None]
    s = np.array([r.statistic for r in with_fdr], dtype=np.float64)
    f = np.array([r.fdr for r in with_fdr], dtype=np.float64)
    order = np.argsort(-s, kind="stable")
    s, f = s[order], f[order]
    # Observed regions at or above each value, ties included.
    ascending = np.sort(stats)
    observed = (len(ascending) - np.searchsorted(ascending, s, side="left")).astype(np.float64)
    q = np.sort(np.array([r.qvalue for r in fdr_rows if r.qvalue is not None], dtype=np.float64))
    return FdrCurves(s, observed, f * observed, q)


def gather_overview(bases_path, regions: List[Region],
                    fdr_rows: Optional[List[FdrRow]] = None) -> Overview:
    sites, edges, counts = posterior_histogram(bases_path)
    names = list(sites)
    for r in regions:
        if r.name not in sites:
            sites[r.name] = 0
            names.append(r.name)
    slot = {n: i for i, n in enumerate(names)}
    up = np.zeros(len(names), dtype=np.int64)
    down = np.zeros(len(names), dtype=np.int64)
    for r in regions:
        (up if r.direction == "UP" else down)[slot[r.name]] += 1
    return Overview(
        names, up, down, np.array([sites[n] for n in names], dtype=np.int64),
        np.array([r.score for r in regions], dtype=np.float64),
        np.array([r.end - r.start for r in regions], dtype=np.int64),
        np.array([r.direction == "UP" for r in regions], dtype=bool),
        edges, counts, fdr_curves(fdr_rows) if fdr_rows is not None else None)
