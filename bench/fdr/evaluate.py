#!/usr/bin/env python3
"""Compare region statistics and region formations by permutation FDR.

Each run is given by its output prefix P (P.bases and P.regions, the
per-base and region reports). The first prefix is the observed comparison,
the others are relabellings of its samples. For every candidate (a way of
forming regions and a statistic that ranks them) the script estimates the
FDR of each observed region as (null regions scoring >= s / relabellings) /
(observed regions scoring >= s), takes the running minimum from the top as
the q-value, and, given a truth BED (chrom, start, end, direction), reports
the calls at q <= 0.05, the share of them that overlap a planted region of
the same direction, and the recall (planted regions hit by a true call).
Without a truth file every call counts as false (a pure null).

usage: evaluate.py [--truth truth.bed] [--level 0.05] observed null1 [null2 ...]
"""
import argparse
import math
import numpy as np

CLIP = 5.0  # bound of one site's log odds: a log-0 path cannot dominate


def read_bases(path):
    pos, l1, l2, pu, pd, pn = [], [], [], [], [], []
    with open(path) as f:
        for line in f:
            fld = line.split("\t")
            pos.append(int(fld[1]))
            l1.append(float(fld[2]))
            l2.append(float(fld[3]))
            pu.append(float(fld[4]))
            pd.append(float(fld[5]))
            pn.append(float(fld[6]))
    b = {k: np.array(v) for k, v in
         dict(pos=pos, l1=l1, l2=l2, up=pu, down=pd, nc=pn).items()}
    tiny = 1e-300
    for d in ("up", "down"):
        other = "down" if d == "up" else "up"
        b["lo_" + d] = np.log(np.maximum(b[d], tiny)) - np.log(np.maximum(b["nc"], tiny))
        b["lr_" + d] = (np.log(np.maximum(b[d], tiny)) -
                        np.log(np.maximum(b["nc"] + b[other], tiny)))
    b["diff"] = b["l1"] - b["l2"]
    return b


def add_counts(b, path):
    """Pooled counts of each group at the sites of the per-base report."""
    pos, c = [], []
    with open(path) as f:
        for line in f:
            fld = line.split()
            v = [sum(float(x) for x in fld[k].split(",")) for k in range(2, 6)]
            pos.append(int(fld[1]))
            c.append(v)
    pos = np.array(pos)
    c = np.array(c)
    at = np.searchsorted(pos, b["pos"])
    m1, u1, m2, u2 = (c[at, k] for k in range(4))
    t1, t2 = m1 + u1, m2 + u2
    p1 = m1 / np.maximum(t1, 1e-9)
    p2 = m2 / np.maximum(t2, 1e-9)
    p = (m1 + m2) / np.maximum(t1 + t2, 1e-9)
    var = p * (1 - p) * (1 / np.maximum(t1, 1e-9) + 1 / np.maximum(t2, 1e-9))
    b["z"] = (p1 - p2) / np.sqrt(var + 1e-3)


def read_regions(path):
    out = []
    with open(path) as f:
        for line in f:
            fld = line.split("\t")
            out.append((fld[0], int(fld[1]), int(fld[2]), fld[3], float(fld[4])))
    return out


def site_range(b, start, end):
    return np.searchsorted(b["pos"], start), np.searchsorted(b["pos"], end)


# --- region formations: each yields (start, end, direction, i, j, score) ---

def spec_regions(b, regions):
    for chrom, s, e, d, score in regions:
        i, j = site_range(b, s, e)
        yield s, e, d, i, j, score


def longest_core(b, d, i, j, t):
    """Longest run of sites in [i, j) whose posterior of d is at least t."""
    best, cur, bi = 0, 0, i
    p = b[d.lower()]
    for k in range(i, j):
        cur = cur + 1 if p[k] >= t else 0
        if cur > best:
            best, bi = cur, k - cur + 1
    return bi, bi + best


def core_regions(b, regions, t, min_sites=2):
    for chrom, s, e, d, score in regions:
        i, j = site_range(b, s, e)
        ci, cj = longest_core(b, d, i, j, t)
        if cj - ci >= min_sites:
            yield b["pos"][ci], b["pos"][cj - 1] + 1, d, ci, cj, score


def best_run_regions(b, regions, t, gap, min_sites, core_extent, c=3.0):
    """Each region scored by its best run (sites with posterior of its
    direction >= t, gaps <= gap, >= min_sites sites); the run is the core."""
    for chrom, s, e, d, score in regions:
        i, j = site_range(b, s, e)
        p = b[d.lower()]
        pos = b["pos"]
        sign = 1.0 if d == "UP" else -1.0
        best = None
        k = i
        while k < j:
            if p[k] < t:
                k += 1
                continue
            a = k
            while k + 1 < j and p[k + 1] >= t and pos[k + 1] - pos[k] <= gap:
                k += 1
            if k - a + 1 >= min_sites:
                v = float(np.sum(np.clip(sign * b["z"][a:k + 1], -c, c))) / math.sqrt(k - a + 1)
                if best is None or v > best[0]:
                    best = (v, a, k + 1)
            k += 1
        if best is not None and core_extent:
            yield pos[best[1]], pos[best[2] - 1] + 1, d, best[1], best[2], score
        elif best is not None:
            # the region keeps its extent; the statistic is its best run's
            yield s, e, d, best[1], best[2], score


def runs(b, t, gap, min_sites):
    """Runs of consecutive sites whose posterior of one direction is >= t."""
    pos = b["pos"]
    for d in ("UP", "DOWN"):
        ok = b[d.lower()] >= t
        k, n = 0, len(pos)
        while k < n:
            if not ok[k]:
                k += 1
                continue
            s = k
            while k + 1 < n and ok[k + 1] and pos[k + 1] - pos[k] <= gap:
                k += 1
            if k - s + 1 >= min_sites:
                yield pos[s], pos[k] + 1, d, s, k + 1, float("nan")
            k += 1


# --- statistics on one formed region ---

def stat(name, b, d, i, j, score):
    n = j - i
    sign = 1.0 if d == "UP" else -1.0
    if name == "score":
        return score
    if name == "score_per_site":
        return score / n
    if name == "sites_x_diff":
        return n * sign * float(np.mean(b["diff"][i:j]))
    if name == "mean_diff":
        return sign * float(np.mean(b["diff"][i:j]))
    if name == "sqrt_x_diff":
        return math.sqrt(n) * sign * float(np.mean(b["diff"][i:j]))
    if name.startswith("sumz"):  # sumz_C: sum of per-site z, each bounded by C
        c = float(name.split("_")[-1])
        return float(np.sum(np.clip(sign * b["z"][i:j], -c, c)))
    if name.startswith("stouffer"):
        c = float(name.split("_")[-1])
        return float(np.sum(np.clip(sign * b["z"][i:j], -c, c))) / math.sqrt(n)
    if name.startswith("logodds"):  # logodds[_lr]_C: sum of clipped log odds
        parts = name.split("_")
        kind = "lr_" if "lr" in parts else "lo_"
        c = float(parts[-1])
        return float(np.sum(np.clip(b[kind + d.lower()][i:j], -c, c)))
    if name.startswith("lodiff"):  # clipped log odds weighted by the difference
        c = float(name.split("_")[-1])
        w = np.clip(sign * b["diff"][i:j], 0, None)
        return float(np.sum(np.clip(b["lo_" + d.lower()][i:j], -c, c) * w))
    raise ValueError(name)


def formed(kind, b, regions):
    if kind == "regions":
        return list(spec_regions(b, regions))
    if kind.startswith("core"):
        return list(core_regions(b, regions, float(kind[4:])))
    if kind.startswith("best") or kind.startswith("runbest"):  # bestT_GAP_K
        t, gap, k = kind.split("best")[1].split("_")
        return list(best_run_regions(b, regions, float(t), int(gap), int(k),
                                     kind.startswith("runbest")))
    if kind.startswith("runs"):  # runsT_GAP_K
        t, gap, k = kind[4:].split("_")
        return list(runs(b, float(t), int(gap), int(k)))
    raise ValueError(kind)


def qvalues(obs, null, nperm):
    """FDR and q-value of each observed score against the pooled null."""
    o = np.sort(obs)
    nl = np.sort(null)
    fdr = np.empty(len(obs))
    order = np.argsort(-np.asarray(obs), kind="stable")
    for rank, idx in enumerate(order):
        s = obs[idx]
        n_obs = len(o) - np.searchsorted(o, s, side="left")
        n_null = len(nl) - np.searchsorted(nl, s, side="left")
        fdr[idx] = min(1.0, (n_null / nperm) / n_obs)
    q = np.empty(len(obs))
    running = 1.0
    # from the lowest score up, running minimum = min over scores <= s
    for idx in order[::-1]:
        running = min(running, fdr[idx])
        q[idx] = running
    return fdr, q


def overlaps(truth, s, e, d):
    return [k for k, (ts, te, td) in enumerate(truth) if td == d and ts < e and s < te]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--truth")
    ap.add_argument("--level", type=float, default=0.05)
    ap.add_argument("--candidates", default="")
    ap.add_argument("--inputs", action="store_true",
                    help="read P.txt of each run for the count-based statistics")
    ap.add_argument("runs", nargs="+")
    a = ap.parse_args()
    data = [(read_bases(p + ".bases"), read_regions(p + ".regions")) for p in a.runs]
    if a.inputs:
        for p, (b, r) in zip(a.runs, data):
            add_counts(b, p + ".txt")
    truth = []
    if a.truth:
        with open(a.truth) as f:
            for line in f:
                fld = line.split("\t")
                truth.append((int(fld[1]), int(fld[2]), fld[3]))
    kinds = ["regions", "core0.99", "core0.9", "runs0.99_300_3", "runs0.9_300_3",
             "runs0.9_1000_3", "runs0.5_300_3"]
    stats_ = ["score", "score_per_site", "sites_x_diff", "mean_diff", "sqrt_x_diff",
              "logodds_5", "logodds_lr_5", "lodiff_5"]
    if a.inputs:
        stats_ += ["sumz_2", "sumz_3", "stouffer_3"]
    cands = [c.split(":") for c in a.candidates.split(",")] if a.candidates else \
        [(k, s) for k in kinds for s in stats_]
    nperm = len(data) - 1
    cache = {}
    print(f"{'formation':<18}{'statistic':<16}{'obs':>7}{'null/R':>9}{'calls':>7}"
          f"{'true%':>7}{'recall':>8}{'bestFDRnull':>12}")
    for kind, sname in cands:
        if kind not in cache:
            cache[kind] = [formed(kind, b, r) for b, r in data]
        scores = []
        for (b, r), regs in zip(data, cache[kind]):
            scores.append(np.array([stat(sname, b, d, i, j, sc)
                                    for s, e, d, i, j, sc in regs]))
        obs = scores[0]
        null = np.concatenate(scores[1:]) if nperm else np.array([])
        if len(obs) == 0:
            continue
        fdr, q = qvalues(obs, null, nperm)
        called = [k for k in range(len(obs)) if q[k] <= a.level]
        true_calls, hit = 0, set()
        for k in called:
            s, e, d = cache[kind][0][k][:3]
            ov = overlaps(truth, s, e, d)
            if ov:
                true_calls += 1
                hit.update(ov)
        share = 100.0 * true_calls / len(called) if called else float("nan")
        recall = len(hit) / len(truth) if truth else float("nan")
        print(f"{kind:<18}{sname:<16}{len(obs):>7}{len(null) / nperm:>9.1f}{len(called):>7}"
              f"{share:>7.1f}{recall:>8.3f}{np.min(q):>12.3f}", flush=True)


if __name__ == "__main__":
    main()
