"""Readers of the tables zelvar reads and writes: the count input, the
per-base report, the region report and the FDR report.

Every reader yields plain records and raises TableError, naming the file,
the line and the reason, for a line it cannot take. Files may be plain
text or gzip/BGZF compressed.
"""

import gzip
import io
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
    columns: Tuple[int, int] = (0, 0)   # sample columns of each group on the line, kept or not


class FdrRow(NamedTuple):
    name: str
    start: int
    end: int
    direction: str
    score: Optional[float]
    statistic: Optional[float]
    fdr: Optional[float]
    qvalue: Optional[float]
    difference: Optional[float] = None   # level1 - level2; None in reports without the column
    found: Optional[str] = None          # posterior, statistic or both; likewise


FDR_COLUMNS = ("chrom", "start", "end", "direction", "score", "statistic", "fdr", "qvalue")
FDR_FOUND = ("posterior", "statistic", "both")


def open_text(path):
    """Opens a table for reading as text, decompressing gzip and BGZF. The
    file is opened once, so that a pipe loses nothing to the look at its
    first bytes."""
    try:
        raw = open(path, "rb")
    except OSError as e:
        raise TableError(f"{path}: {e.strerror or e}") from None
    try:
        if raw.peek(2)[:2] == b"\x1f\x8b":
            unpacked = gzip.GzipFile(fileobj=raw, mode="rb")
            unpacked.myfileobj = raw   # closed with it, as when GzipFile opens the file itself
            raw = unpacked
        return io.TextIOWrapper(raw, encoding="utf-8", errors="replace", newline="\n")
    except OSError as e:
        raw.close()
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
    if not (text.isascii() and text.isdigit()):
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


_BASE_FIELDS = ("level of group 1", "level of group 2", "posterior of up",
                "posterior of down", "posterior of no change")


def parse_base_line(line) -> BaseRow:
    fields = line.split("\t")
    if len(fields) == 7 and fields[1].isascii() and fields[1].isdigit():
        try:   # the common case at once; a line that fails it is told below
            return BaseRow(fields[0], int(fields[1]), *map(float, fields[2:]))
        except ValueError:
            pass
    if len(fields) != 7:
        raise ValueError(f"expected 7 tab-separated fields, found {len(fields)}")
    values = [_float_field(t, n) for t, n in zip(fields[2:], _BASE_FIELDS)]
    return BaseRow(fields[0], _int_field(fields[1], "position"), *values)


def region_lines(path):
    """Yields (line number, Region) for every line of a region report."""
    for number, line in numbered_lines(path):
        try:
            yield number, parse_region_line(line)
        except ValueError as e:
            raise TableError(f"{path}:{number}: {e}") from None


def read_regions(path) -> List[Region]:
    return [r for _, r in region_lines(path)]


def base_lines(path):
    """Yields (line number, BaseRow) for every line of a per-base report."""
    for number, line in numbered_lines(path):
        try:
            yield number, parse_base_line(line)
        except ValueError as e:
            raise TableError(f"{path}:{number}: {e}") from None


def base_rows(path, wanted=None):
    """Yields the per-base report's lines as BaseRow records; with
    wanted(name, position), only those it accepts (every line is still
    read in full, so that a damaged one is told wherever it is)."""
    for _, row in base_lines(path):
        if wanted is None or wanted(row.name, row.position):
            yield row


# A count the loader takes: a plain decimal number (sign, digits, point,
# exponent), at most 2^24; anything else drops its sample at that site.
_COUNT = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?")
MAX_COUNT = 16777216.0
MAX_POSITION = 4294967295


def parse_count(text) -> Optional[float]:
    if not _COUNT.fullmatch(text):
        return None
    value = float(text)
    return value if value <= MAX_COUNT else None


def parse_position(text) -> Optional[int]:
    if not text.isascii() or not text.isdigit():
        return None
    value = int(text)
    return value if value <= MAX_POSITION else None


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
    lists, readable, neither negative nor both rounding to no coverage."""
    kept = []
    for index, (mt, ut) in enumerate(zip(split_counts(meth_field), split_counts(unmeth_field))):
        m, u = parse_count(mt), parse_count(ut)
        if m is None or u is None:
            continue
        if m < 0 or u < 0 or (math.floor(m + 0.5) == 0 and math.floor(u + 0.5) == 0):
            continue
        kept.append(Sample(index, m, u))
    return tuple(kept)


def parse_input_line(line) -> Optional[Site]:
    """One line of the count input as the loader reads it, or None for a
    line the loader skips (a header, an empty line, a group left without
    samples)."""
    fields = line.split(None, 6)
    position = parse_position(fields[1]) if len(fields) >= 2 else None
    if position is None:
        return None
    fields = (fields + [""] * 4)[:6]
    group1 = clean_group(fields[2], fields[3])
    if not group1:
        return None
    group2 = clean_group(fields[4], fields[5])
    if not group2:
        return None
    columns = tuple(min(len(split_counts(m)), len(split_counts(u)))
                    for m, u in ((fields[2], fields[3]), (fields[4], fields[5])))
    return Site(fields[0], position, group1, group2, columns)


def input_sites(path, wanted=None, close_sites=False):
    """Yields the sites of the count input that the loader keeps; with
    wanted(name, position), only those it accepts (the others are not
    parsed beyond their first two fields). Unless close_sites (a run with
    --noncpg), a site less than 2 bases after the site kept before it is
    skipped, as the loader skips it."""
    previous = None   # (name, position) of the site kept last
    for _, line in numbered_lines(path):
        head = line.split(None, 2)
        position = parse_position(head[1]) if len(head) >= 2 else None
        if position is None:
            continue
        if wanted is not None and not wanted(head[0], position):
            previous = (head[0], position)   # taken as kept: decides only in unsorted input
            continue
        site = parse_input_line(line)
        if site is None:
            continue
        if (not close_sites and previous is not None and previous[0] == site.name
                and 0 <= site.position - previous[1] < 2):
            continue
        previous = (site.name, site.position)
        yield site


def _optional_float(text, what):
    return None if text in ("NA", "") else _float_field(text, what)


def read_fdr(path) -> List[FdrRow]:
    """The FDR report, read by column name from its header line (which may
    start with '#'); other columns are passed over."""
    rows = []
    columns = None
    for number, line in numbered_lines(path):
        if columns is None:
            names = [n.strip() for n in line.split("\t")]
            if names:
                names[0] = names[0].lstrip("#").strip()
            missing = [c for c in FDR_COLUMNS if c not in names]
            if missing:
                raise TableError(f"{path}:{number}: not an FDR report header: lacks the column(s) "
                                 f"{', '.join(missing)}")
            columns = [names.index(c) for c in FDR_COLUMNS]
            difference, found = (names.index(c) if c in names else None for c in ("difference", "found"))
            width = len(names)
            continue
        if line == "" or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) != width:
            raise TableError(f"{path}:{number}: expected {width} tab-separated fields, found {len(fields)}")
        v = [fields[i] for i in columns]
        kind = None if found is None or fields[found] == "NA" else fields[found]
        try:
            rows.append(FdrRow(v[0], _int_field(v[1], "start"), _int_field(v[2], "end"), v[3],
                               *[_optional_float(t, n) for t, n in zip(v[4:], FDR_COLUMNS[4:])],
                               None if difference is None else
                               _optional_float(fields[difference], "difference"), kind))
        except ValueError as e:
            raise TableError(f"{path}:{number}: {e}") from None
        if v[3] not in ("UP", "DOWN"):
            raise TableError(f"{path}:{number}: direction is not UP or DOWN: {v[3]!r}")
        if kind is not None and kind not in FDR_FOUND:
            raise TableError(f"{path}:{number}: found is not {', '.join(FDR_FOUND)}: {kind!r}")
    if columns is None:
        raise TableError(f"{path}: empty file, expected the FDR report's header line")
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
    if end > 2 ** 32:   # one past the last position a report can hold
        raise ValueError(f"region {text!r}: end is past {2 ** 32}")
    return m.group(1), start, end
