"""The names file that zelvar-merge writes beside its table: a header
`group<TAB>sample<TAB>file` and one line per sample column, in column order,
group 1's samples first. Without it, groups are "group 1" and "group 2" and
samples are numbered within their group. An optional `pair` column names
each sample's subject, whose two samples are one of each group."""

from typing import NamedTuple, Optional, Tuple

from .tables import TableError, numbered_lines

NAMES_COLUMNS = ("group", "sample")


class SampleNames(NamedTuple):
    groups: Tuple[str, str]
    samples: Tuple[Tuple[str, ...], Tuple[str, ...]]   # per group, in column order
    path: Optional[str] = None                          # the names file, if one was read
    pairs: Optional[Tuple[Tuple[str, ...], Tuple[str, ...]]] = None   # per group, each sample's subject

    def pair(self, group, index):
        """Index (from 0, in order of first use) of the subject of column
        index of group; None without a pair column."""
        if self.pairs is None or index >= len(self.pairs[group - 1]):
            return None
        return list(dict.fromkeys(self.pairs[0] + self.pairs[1])).index(self.pairs[group - 1][index])

    def sample(self, group, index):
        """Name of column index (from 0) of group (1 or 2)."""
        names = self.samples[group - 1]
        if index < len(names):
            return names[index]
        return f"{self.groups[group - 1]} sample {index + 1}"

    def direction(self, direction):
        """'treated above control' for UP when group 1 is treated."""
        high, low = self.groups if direction == "UP" else self.groups[::-1]
        return f"{high} above {low}"


DEFAULT_NAMES = SampleNames(("group 1", "group 2"), ((), ()))


def _check_pairs(path, members):
    """Each subject holds two samples, one of each group: members maps a
    subject to its (line, group) in file order."""
    for subject, held in members.items():
        if len(held) == 1:
            raise TableError(f"{path}:{held[0][0]}: pair {subject!r} holds only this sample; "
                             f"a pair holds two samples, one of each group")


def _add_to_pair(path, number, members, subject, group):
    if subject in ("", "NA"):
        raise TableError(f"{path}:{number}: missing value in column 'pair'")
    held = members.setdefault(subject, [])
    if len(held) == 2:
        raise TableError(f"{path}:{number}: pair {subject!r} holds a third sample (the others on lines "
                         f"{held[0][0]} and {held[1][0]}); a pair holds two samples, one of each group")
    if held and held[0][1] == group:
        raise TableError(f"{path}:{number}: pair {subject!r} holds two samples of group {group!r} (lines "
                         f"{held[0][0]} and {number}); a pair holds one sample of each group")
    held.append((number, group))


def read_sample_names(path) -> SampleNames:
    groups, samples, pairs = [], [], []
    members = {}
    columns = pair_column = None
    for number, line in numbered_lines(path):
        if columns is None:
            header = line.split("\t")
            missing = [c for c in NAMES_COLUMNS if c not in header]
            if missing:
                raise TableError(f"{path}:{number}: expected the header group<TAB>sample<TAB>file, "
                                 f"found {line!r}")
            columns = [header.index(c) for c in NAMES_COLUMNS]
            pair_column = header.index("pair") if "pair" in header else None
            continue
        if line == "":
            continue
        fields = line.split("\t")
        if len(fields) <= max(columns + [pair_column or 0]):
            raise TableError(f"{path}:{number}: expected {len(header)} tab-separated fields, "
                             f"found {len(fields)}")
        group, sample = (fields[i].strip() for i in columns)
        if group == "" or sample == "":
            raise TableError(f"{path}:{number}: empty group or sample name")
        if not groups or groups[-1] != group:
            if group in groups:
                raise TableError(f"{path}:{number}: the samples of group {group!r} are not together")
            if len(groups) == 2:
                raise TableError(f"{path}:{number}: a third group {group!r}; zelvar compares two")
            groups.append(group)
            samples.append([])
            pairs.append([])
        samples[-1].append(sample)
        if pair_column is not None:
            subject = fields[pair_column].strip()
            _add_to_pair(path, number, members, subject, group)
            pairs[-1].append(subject)
    if columns is None:
        raise TableError(f"{path}: empty file, expected the header group<TAB>sample<TAB>file")
    if len(groups) != 2:
        raise TableError(f"{path}: names {len(groups)} group(s), expected 2")
    _check_pairs(path, members)
    paired = tuple(tuple(p) for p in pairs) if pair_column is not None else None
    return SampleNames(tuple(groups), tuple(tuple(s) for s in samples), path, paired)
