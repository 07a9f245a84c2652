"""Features of an annotation file (genes, CpG islands) in the windows drawn:
BED (3 to 12 columns, 0-based starts) or GTF (1-based, both ends
inclusive), told apart by their lines. Positions here are 1-based and
inclusive, as the per-base report's."""

import re
from typing import Dict, List, NamedTuple, Tuple

from .tables import TableError, numbered_lines


class Feature(NamedTuple):
    name: str
    first: int                          # first base
    last: int                           # last base
    label: str
    strand: str                         # "+", "-" or "."
    blocks: Tuple[Tuple[int, int], ...]  # exons (first, last); empty: the whole span


_ATTRIBUTE = re.compile(r'\s*([^\s=";]+)(?:\s+"([^"]*)"|\s*=\s*([^;]*)|\s+([^;\s]+))\s*;?')


def gtf_attributes(text) -> Dict[str, str]:
    """key "value"; pairs of GTF (and key=value of GFF3)."""
    found = {}
    for m in _ATTRIBUTE.finditer(text):
        value = next(v for v in m.groups()[1:] if v is not None)
        found.setdefault(m.group(1), value.strip())
    return found


def _is_gtf(fields):
    return len(fields) == 9 and fields[3].isdigit() and fields[4].isdigit()


def _skipped(line):
    return line == "" or line.startswith(("#", "track", "browser"))


def _int(text, what):
    if not text.isdigit():
        raise ValueError(f"{what} is not an unsigned integer: {text!r}")
    return int(text)


def parse_bed_line(fields) -> Feature:
    if len(fields) < 3:
        raise ValueError(f"expected at least 3 tab-separated fields (BED) or 9 (GTF), found {len(fields)}")
    start, end = _int(fields[1], "start"), _int(fields[2], "end")
    if end <= start:
        raise ValueError(f"end {end} is not after start {start}")
    label = fields[3] if len(fields) > 3 else ""
    strand = fields[5] if len(fields) > 5 and fields[5] in ("+", "-") else "."
    blocks = ()
    if len(fields) >= 12:
        count = _int(fields[9], "blockCount")
        sizes = [_int(t, "blockSizes") for t in fields[10].rstrip(",").split(",")]
        starts = [_int(t, "blockStarts") for t in fields[11].rstrip(",").split(",")]
        if count == 0 or len(sizes) != count or len(starts) != count:
            raise ValueError(f"blockCount {count} does not match blockSizes and blockStarts")
        blocks = tuple((start + s + 1, start + s + n) for s, n in zip(starts, sizes) if n > 0)
    return Feature(fields[0], start + 1, end, label, strand, blocks)


def read_annotation(path, windows: List[Tuple[str, int, int]]) -> List[List[Feature]]:
    """For each (name, start, end) window, half-open over positions, the
    features that overlap it. GTF lines of one gene_id make one feature: its
    span over all their lines, its exon lines as blocks."""
    genes: Dict[str, list] = {}   # gene_id -> [name, first, last, label, strand, exons]
    features: List[Feature] = []
    gtf = None
    wanted = {name for name, _, _ in windows}
    for number, line in numbered_lines(path):
        if _skipped(line):
            continue
        fields = line.split("\t")
        if gtf is None:
            gtf = _is_gtf(fields)
        if fields[0] not in wanted:   # lines of other sequences pass unchecked
            continue
        try:
            if not gtf:
                features.append(parse_bed_line(fields))
                continue
            if len(fields) != 9:
                raise ValueError(f"expected 9 tab-separated fields (GTF), found {len(fields)}")
            first, last = _int(fields[3], "start"), _int(fields[4], "end")
            if last < first or first == 0:
                raise ValueError(f"end {last} before start {first}")
        except ValueError as e:
            raise TableError(f"{path}:{number}: {e}") from None
        attributes = gtf_attributes(fields[8])
        label = next((attributes[k] for k in ("gene_name", "gene_id", "Name", "ID") if k in attributes), "")
        strand = fields[6] if fields[6] in ("+", "-") else "."
        exon = fields[2] == "exon"
        key = attributes.get("gene_id")
        if key is None:
            features.append(Feature(fields[0], first, last, label, strand, ()))
            continue
        gene = genes.setdefault(key, [fields[0], first, last, label, strand, []])
        gene[1], gene[2] = min(gene[1], first), max(gene[2], last)
        if exon:
            gene[5].append((first, last))
    features += [Feature(n, f, l, label, s, tuple(sorted(set(e)))) for n, f, l, label, s, e in genes.values()]
    features.sort(key=lambda f: (f.first, f.last))
    return [[f for f in features if f.name == name and f.first < end and f.last >= start]
            for name, start, end in windows]
