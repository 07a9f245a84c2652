"""What the samples picture shows, read from the count input in one pass:
each sample's reads and levels over the sites the loader keeps, and the
sample-by-sample correlation and principal components of the levels at the
sites every sample covers well. Nothing here draws."""

from typing import List, NamedTuple

import numpy as np

from .tables import input_sites

MAX_READS = 1000      # reads counted one by one up to here; deeper sites share the last slot
LEVEL_BINS = 20
CHUNK = 65536         # sites gathered before they are added up


class SampleSummary(NamedTuple):
    columns: List[int]         # samples of group 1 and of group 2
    sites: int                 # sites the loader keeps
    min_reads: int             # reads a sample needs at a site for its level to count
    without_reads: np.ndarray  # per sample (group 1's first): sites where it has no reads
    reads: np.ndarray          # per sample x reads 0 .. MAX_READS (rounded; the last slot holds more)
    levels: np.ndarray         # per sample x LEVEL_BINS: sites with min_reads, by level
    level_sums: np.ndarray     # per sample: sum of its levels there
    complete: int              # sites where every sample has min_reads
    correlation: np.ndarray    # samples x samples over those sites; NaN where a sample is constant
    components: np.ndarray     # samples x components: coordinates on the principal components
    explained: np.ndarray      # share of the variance of each component

    def sample(self, k):
        """(group, index within the group) of sample k."""
        return (1, k) if k < self.columns[0] else (2, k - self.columns[0])


class _Sums:
    """Running sums over the sites; grows when a line has more samples."""

    def __init__(self, columns):
        self.columns = list(columns)
        n = sum(columns)
        self.sites = 0
        self.without = np.zeros(n, np.int64)
        self.reads = np.zeros((n, MAX_READS + 1), np.int64)
        self.levels = np.zeros((n, LEVEL_BINS), np.int64)
        self.level_sums = np.zeros(n)
        self._reset_complete()

    def _reset_complete(self):
        n = sum(self.columns)
        self.complete = 0
        self.first = np.zeros(n)             # sum of level - 0.5, shifted against cancellation
        self.second = np.zeros((n, n))       # sum of products of level - 0.5

    def grow(self, columns):
        """A sample new to the run had no reads at the sites before it."""
        if all(c <= have for c, have in zip(columns, self.columns)):
            return
        wider = [max(c, have) for c, have in zip(columns, self.columns)]
        at = [0, self.columns[0], self.columns[0] + self.columns[1]]
        add = [wider[0] - self.columns[0], wider[1] - self.columns[1]]

        def pad(a, fill):
            return np.insert(np.insert(a, [at[1]] * add[0], fill, axis=0), [at[2]] * add[1], fill, axis=0)
        new = pad(np.zeros(len(self.without), bool), True)
        self.without = pad(self.without, self.sites)
        self.reads = pad(self.reads, 0)
        self.reads[new, 0] = self.sites   # slot 0: the sites without reads
        self.levels = pad(self.levels, 0)
        self.level_sums = pad(self.level_sums, 0.0)
        self.columns = wider
        self._reset_complete()   # no site before was covered by the new samples

    def add(self, meth, total, min_reads):
        """A chunk: sites x samples of methylated and all reads, 0 where absent."""
        self.sites += len(total)
        covered = total > 0
        self.without += np.count_nonzero(~covered, axis=0)
        slots = np.minimum(np.floor(total + 0.5), MAX_READS).astype(np.int64)
        for k in range(total.shape[1]):
            self.reads[k] += np.bincount(slots[:, k], minlength=MAX_READS + 1)
        enough = total >= min_reads
        with np.errstate(invalid="ignore", divide="ignore"):
            level = np.where(enough, meth / np.where(enough, total, 1), np.nan)
        for k in range(total.shape[1]):
            mine = level[enough[:, k], k]
            self.levels[k] += np.bincount(np.minimum((mine * LEVEL_BINS).astype(np.int64), LEVEL_BINS - 1),
                                          minlength=LEVEL_BINS)
            self.level_sums[k] += mine.sum()
        full = level[enough.all(axis=1)] - 0.5
        self.complete += len(full)
        self.first += full.sum(axis=0)
        self.second += full.T @ full


def _correlation(sums: _Sums):
    n = sums.complete
    if n < 2:
        return np.full((len(sums.first),) * 2, np.nan)
    mean = sums.first / n
    cov = sums.second / n - np.outer(mean, mean)
    sd = np.sqrt(np.clip(np.diag(cov), 0, None))
    with np.errstate(invalid="ignore", divide="ignore"):
        r = cov / np.outer(sd, sd)
    r[np.outer(sd, sd) <= 1e-12] = np.nan
    return np.clip(r, -1, 1)


def _components(sums: _Sums):
    """Principal components of the samples, each site centred on its mean
    over the samples: from the samples' Gram matrix, which the sums give."""
    count = len(sums.first)
    if sums.complete < 2 or count < 3:
        return np.zeros((count, 0)), np.zeros(0)
    centre = np.eye(count) - 1.0 / count
    gram = centre @ sums.second @ centre
    values, vectors = np.linalg.eigh(gram)
    order = np.argsort(values)[::-1]
    values, vectors = np.clip(values[order], 0, None), vectors[:, order]
    keep = values > values.sum() * 1e-12
    values, vectors = values[keep], vectors[:, keep]
    # Signs fixed so that the same data give the same picture.
    signs = np.where(vectors[np.argmax(np.abs(vectors), axis=0), np.arange(vectors.shape[1])] < 0, -1, 1)
    return vectors * signs * np.sqrt(values), values / values.sum() if values.size else values


def summarise_samples(path, min_reads=5, close_sites=False) -> SampleSummary:
    """Reads the count input once; a group has as many samples as the line
    with most of them shows."""
    sums = _Sums((0, 0))
    meth: List[List[float]] = []
    total: List[List[float]] = []

    def flush():
        if total:
            sums.add(np.array(meth), np.array(total), min_reads)
            meth.clear()
            total.clear()

    for site in input_sites(path, close_sites=close_sites):
        seen = [max(site.columns[0], max((s.index + 1 for s in site.group1), default=0)),
                max(site.columns[1], max((s.index + 1 for s in site.group2), default=0))]
        if seen[0] > sums.columns[0] or seen[1] > sums.columns[1]:
            flush()
            sums.grow(seen)
        m, t = [0.0] * sum(sums.columns), [0.0] * sum(sums.columns)
        for offset, samples in ((0, site.group1), (sums.columns[0], site.group2)):
            for s in samples:
                m[offset + s.index] = s.meth
                t[offset + s.index] = s.meth + s.unmeth
        meth.append(m)
        total.append(t)
        if len(total) >= CHUNK:
            flush()
    flush()
    components, explained = _components(sums)
    return SampleSummary(sums.columns, sums.sites, min_reads, sums.without, sums.reads, sums.levels,
                         sums.level_sums, sums.complete, _correlation(sums), components, explained)


def median_reads(counts):
    """Median reads at the sites with reads, from a row of reads counts."""
    covered = counts[1:]
    total = covered.sum()
    if total == 0:
        return 0
    return int(np.searchsorted(np.cumsum(covered), (total + 1) / 2) + 1)
