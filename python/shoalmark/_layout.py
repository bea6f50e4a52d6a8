"""How a CSV file is read: shoalmark.CsvLayout."""

import copy
import numbers
import os

from . import _core

ROLES = ("number", "label", "row names")


class CsvColumn:
    """A column of a CSV file: its header text (name), the role its first
    rows give it (detected) and the role it is read with (role): "number" (a
    component), "label" (a labels set of its own) or "row names" (the
    tuples' names); left_out: read past and not kept."""

    def __init__(self, name, detected, role=None, left_out=False):
        self.name = str(name)
        self.detected = _role(detected)
        self.role = self.detected if role is None else _role(role)
        self.left_out = bool(left_out)

    def __repr__(self):
        changed = f" read as {self.role}" if self.role != self.detected else ""
        out = ", left out" if self.left_out else ""
        return f"<CsvColumn {self.name!r} {self.detected}{changed}{out}>"


def _role(role):
    if role not in ROLES:
        raise ValueError(f"a column's role is 'number', 'label' or 'row names', not {role!r}")
    return role


class CsvLayout:
    """How a delimited text file is read, as its first rows show it (what
    "Add data set..."'s import preview shows): delimiter, decimal mark ("."
    or "," for decimal commas), header (a first row of names), columns (a
    CsvColumn each) and first_rows (the first data rows' texts). Change
    roles or leave columns out, then read(path, layout=layout)."""

    def __init__(self, delimiter=",", decimal=".", header=True, columns=(), first_rows=(),
                 summary=None):
        self.delimiter = delimiter
        self.decimal = decimal
        self.header = bool(header)
        self.columns = list(columns)
        self.first_rows = [list(r) for r in first_rows]
        self._summary = summary

    @classmethod
    def detect(cls, path):
        """The layout reading the file without one would take; ValueError
        for a file that is no CSV file or whose first rows are refused."""
        d = _core.csv_layout(os.fspath(path))
        columns = [CsvColumn(c["name"], c["detected"], c["role"], c["left_out"])
                   for c in d["columns"]]
        return cls(d["delimiter"], d["decimal"], d["header"], columns, d["first_rows"],
                   d["summary"])

    @property
    def summary(self):
        """One line as the preview says it: "separated by ';', decimal commas
        (as pandas' decimal=","), a header row, row names in column 1"."""
        return self._summary

    def column(self, wanted, option="column"):
        """The index of the column a header text or a position (from 0, as
        pandas' usecols counts) names."""
        if isinstance(wanted, numbers.Integral) and not isinstance(wanted, bool):
            if 0 <= wanted < len(self.columns):
                return int(wanted)
        else:
            for i, c in enumerate(self.columns):
                if c.name == str(wanted):
                    return i
        raise ValueError(f"{option}: the file has no column {wanted!r}")

    def chosen(self, columns=None, labels=None, row_names=None):
        """A copy read as `shoalmark-batch convert` reads with --columns,
        --labels and --row-names: only the numeric columns named in
        `columns` kept, column `labels` read as labels, the first column as
        row names (row_names=True); the header text of the labels column
        (None unless chosen)."""
        layout = copy.deepcopy(self)
        if row_names:
            for c in layout.columns:
                if c.role == "row names":
                    c.role = "label" if c.detected == "label" else "number"
            if layout.columns:
                layout.columns[0].role = "row names"
        labels_name = None
        if labels is not None:
            c = layout.columns[layout.column(labels, "labels")]
            c.role = "label"
            labels_name = c.name if layout.header else None
        if columns is not None:
            if isinstance(columns, (str, numbers.Integral)):
                columns = [columns]
            keep = {layout.column(c, "columns") for c in columns}
            for i, c in enumerate(layout.columns):
                if c.role == "number" and i not in keep:
                    c.left_out = True
        return layout, labels_name

    def __repr__(self):
        return f"<CsvLayout {self.summary or ''}: {self.columns}>"


def csv_layout(path):
    """The layout of a CSV file (CsvLayout.detect)."""
    return CsvLayout.detect(path)
