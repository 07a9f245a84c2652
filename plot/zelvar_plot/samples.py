"""The names file that zelvar-merge writes beside its table: a header
`group<TAB>sample<TAB>file` and one line per sample column, in column order,
group 1's samples first. Without it, groups are "group 1" and "group 2" and
samples are numbered within their group."""

from typing import NamedTuple, Optional, Tuple

from .tables import TableError, numbered_lines

NAMES_COLUMNS = ("group", "sample")


class SampleNames(NamedTuple):
    groups: Tuple[str, str]
    samples: Tuple[Tuple[str, ...], Tuple[str, ...]]   # per group, in column order
    path: Optional[str] = None                          # the names file, if one was read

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


def read_sample_names(path) -> SampleNames:
    groups, samples = [], []
    columns = None
    for number, line in numbered_lines(path):
        if columns is None:
            header = line.split("\t")
            missing = [c for c in NAMES_COLUMNS if c not in header]
            if missing:
                raise TableError(f"{path}:{number}: expected the header group<TAB>sample<TAB>file, "
                                 f"found {line!r}")
            columns = [header.index(c) for c in NAMES_COLUMNS]
            continue
        if line == "":
            continue
        fields = line.split("\t")
        if len(fields) <= max(columns):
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
        samples[-1].append(sample)
    if columns is None:
        raise TableError(f"{path}: empty file, expected the header group<TAB>sample<TAB>file")
    if len(groups) != 2:
        raise TableError(f"{path}: names {len(groups)} group(s), expected 2")
    return SampleNames(tuple(groups), tuple(tuple(s) for s in samples), path)
