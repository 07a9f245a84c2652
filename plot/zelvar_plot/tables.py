"""Readers of the tables zelvar reads and writes: the count input, the
per-base report, the region report and the FDR report.

Every reader yields plain records and raises TableError, naming the file,
the line and the reason, for a line it cannot take. Files may be plain
text or gzip/BGZF compressed.
"""

import gzip
import math
import re
from typing import List, NamedTuple, Optional, Tuple


class TableError(Exception):
    """A file that cannot be read, or a line that cannot be parsed."""


class Region(NamedTuple):
    name: str
    start: int        # first site
    end: int          # one past the last site
    direction: str    # "UP" or "DOWN"
    score: float
    per_base: float


class BaseRow(NamedTuple):
    name: str
    position: int
    level1: float
    level2: float
    up: float
    down: float
    nochange: float


class Sample(NamedTuple):
    index: int        # column of the sample within its group
    meth: float
    unmeth: float


class Site(NamedTuple):
    name: str
    position: int
    group1: Tuple[Sample, ...]
    group2: Tuple[Sample, ...]


class FdrRow(NamedTuple):
    name: str
    start: int
    end: int
    direction: str
    score: Optional[float]
    statistic: Optional[float]
    fdr: Optional[float]
    qvalue: Optional[float]


FDR_COLUMNS = ("chrom", "start", "end", "direction", "score", "statistic", "fdr", "qvalue")


def open_text(path):
    """Opens a table for reading as text, decompressing gzip and BGZF."""
    try:
        with open(path, "rb") as probe:
            magic = probe.read(2)
        if magic == b"\x1f\x8b":
            return gzip.open(path, "rt", encoding="utf-8", errors="replace", newline="\n")
        return open(path, "r", encoding="utf-8", errors="replace", newline="\n")
    except OSError as e:
        raise TableError(f"{path}: {e.strerror or e}") from None


def numbered_lines(path):
    """Yields (line number, line without its newline) of a table."""
    with open_text(path) as f:
        try:
            for number, line in enumerate(f, 1):
                yield number, line.rstrip("\n").rstrip("\r")
        except (OSError, EOFError) as e:
            raise TableError(f"{path}: read failed: {e}") from None


def _int_field(text, what):
    if not text.isdigit():
        raise ValueError(f"{what} is not an unsigned integer: {text!r}")
    return int(text)


def _float_field(text, what):
    try:
        return float(text)
    except ValueError:
        raise ValueError(f"{what} is not a number: {text!r}") from None


def parse_region_line(line) -> Region:
    fields = line.split("\t")
    if len(fields) != 6:
        raise ValueError(f"expected 6 tab-separated fields, found {len(fields)}")
    start = _int_field(fields[1], "start")
    end = _int_field(fields[2], "end")
    if end <= start:
        raise ValueError(f"end {end} is not after start {start}")
    if fields[3] not in ("UP", "DOWN"):
        raise ValueError(f"direction is not UP or DOWN: {fields[3]!r}")
    return Region(fields[0], start, end, fields[3],
                  _float_field(fields[4], "score"), _float_field(fields[5], "score per base"))


def parse_base_line(line) -> BaseRow:
    fields = line.split("\t")
    if len(fields) != 7:
        raise ValueError(f"expected 7 tab-separated fields, found {len(fields)}")
    names = ("level of group 1", "level of group 2", "posterior of up",
             "posterior of down", "posterior of no change")
    values = [_float_field(t, n) for t, n in zip(fields[2:], names)]
    return BaseRow(fields[0], _int_field(fields[1], "position"), *values)


def read_regions(path) -> List[Region]:
    regions = []
    for number, line in numbered_lines(path):
        try:
            regions.append(parse_region_line(line))
        except ValueError as e:
            raise TableError(f"{path}:{number}: {e}") from None
    return regions


def base_rows(path):
    """Yields the per-base report's lines as BaseRow records."""
    for number, line in numbered_lines(path):
        try:
            yield parse_base_line(line)
        except ValueError as e:
            raise TableError(f"{path}:{number}: {e}") from None


# The loader converts counts as strtod does: leading blanks skipped, the
# longest number at the start taken, trailing text ignored, no number gives 0.
_LEADING_NUMBER = re.compile(
    r"\s*([+-]?(?:inf(?:inity)?|nan|(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?))", re.IGNORECASE)


def strtod(text) -> float:
    m = _LEADING_NUMBER.match(text)
    return float(m.group(1)) if m else 0.0


def split_counts(text) -> List[str]:
    """Comma-separated tokens: none for an empty text, no token after a
    trailing comma, an empty token between two adjacent commas."""
    if text == "":
        return []
    tokens = text.split(",")
    if tokens[-1] == "":
        tokens.pop()
    return tokens


def clean_group(meth_field, unmeth_field) -> Tuple[Sample, ...]:
    """The samples of one group that the loader keeps: pairs present in both
    lists, neither negative nor both rounding to no coverage."""
    kept = []
    for index, (mt, ut) in enumerate(zip(split_counts(meth_field), split_counts(unmeth_field))):
        if mt == "" or ut == "":
            continue
        m, u = strtod(mt), strtod(ut)
        if m < 0 or u < 0 or (math.floor(m + 0.5) == 0 and math.floor(u + 0.5) == 0):
            continue
        kept.append(Sample(index, m, u))
    return tuple(kept)


def parse_input_line(line) -> Optional[Site]:
    """One line of the count input as the loader reads it, or None for a
    line the loader skips (a header, an empty line, a group left without
    samples)."""
    fields = line.split(None, 6)
    if len(fields) < 2 or not fields[1].isdigit():
        return None
    fields = (fields + [""] * 4)[:6]
    group1 = clean_group(fields[2], fields[3])
    if not group1:
        return None
    group2 = clean_group(fields[4], fields[5])
    if not group2:
        return None
    return Site(fields[0], int(fields[1]), group1, group2)


def input_sites(path):
    """Yields the sites of the count input that the loader keeps."""
    for _, line in numbered_lines(path):
        site = parse_input_line(line)
        if site is not None:
            yield site


def _optional_float(text, what):
    return None if text in ("NA", "") else _float_field(text, what)


def read_fdr(path) -> List[FdrRow]:
    """The FDR report, read by column name from its '#' header line."""
    rows = []
    columns = None
    for number, line in numbered_lines(path):
        if columns is None:
            if not line.startswith("#"):
                raise TableError(f"{path}:{number}: expected a header line starting with '#'")
            names = [n.strip() for n in line[1:].split("\t")]
            missing = [c for c in FDR_COLUMNS if c not in names]
            if missing:
                raise TableError(f"{path}:{number}: header lacks the column(s) {', '.join(missing)}")
            columns = [names.index(c) for c in FDR_COLUMNS]
            width = len(names)
            continue
        if line == "" or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != width:
            raise TableError(f"{path}:{number}: expected {width} tab-separated fields, found {len(fields)}")
        v = [fields[i] for i in columns]
        try:
            rows.append(FdrRow(v[0], _int_field(v[1], "start"), _int_field(v[2], "end"), v[3],
                               *[_optional_float(t, n) for t, n in zip(v[4:], FDR_COLUMNS[4:])]))
        except ValueError as e:
            raise TableError(f"{path}:{number}: {e}") from None
    if columns is None:
        raise TableError(f"{path}: empty file, expected a header line starting with '#'")
    return rows


_WINDOW = re.compile(r"^(.+):([\d,]+)-([\d,]+)$")


def parse_window(text) -> Tuple[str, int, int]:
    """'chr:start-end' with the region report's convention: start is the
    first base, end one past the last. Thousands separators are allowed."""
    m = _WINDOW.match(text.strip())
    if not m:
        raise ValueError(f"region {text!r} is not of the form chr:start-end")
    start, end = int(m.group(2).replace(",", "")), int(m.group(3).replace(",", ""))
    if end <= start:
        raise ValueError(f"region {text!r}: end is not after start")
    return m.group(1), start, end
