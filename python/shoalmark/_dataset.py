"""Data sets and their files: shoalmark.DataSet, read, read_all, write."""

import os

import numpy as np

from . import _core
from ._layout import CsvLayout
from ._transform import transform_of

TYPES = ("SOM", "DATA", "CLUSTER")
TOPOLOGIES = {"rect": "rect", "rectangular": "rect", "hexa": "hexa", "hexagonal": "hexa"}


def topology_of(topology):
    """"rect" or "hexa" from any of the names SOM users write."""
    try:
        return TOPOLOGIES[str(topology).lower()]
    except KeyError:
        raise ValueError(f"topology takes 'rect' or 'hexa', not {topology!r}") from None


def tuples(values):
    """The values as a C-contiguous float32 array of tuples x components.

    A C-contiguous float32 array is taken as it is (no copy); anything else
    (float64, another layout, a list) is converted once."""
    a = np.asarray(values)
    if a.dtype != np.float32 or not a.flags.c_contiguous:
        a = np.ascontiguousarray(a, dtype=np.float32)
    if a.ndim == 1:
        a = a.reshape(-1, 1)
    if a.ndim != 2:
        raise ValueError(f"the values must be tuples x components (2-D), not {a.ndim}-D")
    return a


def _is_frame(value):
    return type(value).__name__ == "DataFrame" and hasattr(value, "columns")


class DataSet:
    """A data set as ShoalMark holds it.

    values    float32 array, tuples x components (C-contiguous; shared, not
              copied, with what read() and SOM return)
    type      "SOM" (a map's prototypes), "DATA" (tuples) or "CLUSTER"
              (one value per tuple or node, e.g. labels or groups)
    name      the data set's name (a native file's name line, a CSV file's
              base name)
    names     the component names, "" for a component without one
    texts     for a labels set (CLUSTER, one component): the label texts in
              index order; the values are index / (number of texts - 1)
    width, height, topology ("rect" or "hexa"): the map of a SOM
    neighbourhood  the training's neighbourhood a SOM_PAK codebook names
    label_sets  the labels sets read with the data (a CSV file's label
              columns, SOM_PAK labels), each a CLUSTER DataSet
    transform the Transform that made the values from raw ones (a
              standardized or normalized set, a map trained on one); None
    row_names the tuples' names (R's row names, pandas' index): None, a
              range (numbered, as 1..N) or a list of texts
    missing   whether a file marked the set as holding missing values (NaN)
    """

    def __init__(self, values, type="DATA", name="data set", names=None, texts=None,
                 width=None, height=None, topology="rect", neighbourhood=None, label_sets=None,
                 transform=None, row_names=None):
        self.values = tuples(values)
        self.type = str(type).upper()
        if self.type not in TYPES:
            raise ValueError(f"a data set's type is SOM, DATA or CLUSTER, not {type!r}")
        self.name = str(name)
        dim = self.values.shape[1]
        self.names = [""] * dim if names is None else [str(n) for n in names]
        if len(self.names) != dim:
            raise ValueError(f"{len(self.names)} component names for {dim} components")
        self.texts = None if texts is None else [str(t) for t in texts]
        if self.texts is not None and dim != 1:
            raise ValueError("label texts belong to a set of one component")
        if (width is None) != (height is None):
            raise ValueError("a map needs both its width and its height")
        self.width = None if width is None else int(width)
        self.height = None if height is None else int(height)
        if self.type == "SOM":
            if self.width is None:
                raise ValueError("a SOM needs its width and height")
            if self.width * self.height != len(self.values):
                raise ValueError(f"a SOM of {self.width} x {self.height} nodes holds "
                                 f"{self.width * self.height} prototypes, not {len(self.values)}")
        self.topology = topology_of(topology)
        self.neighbourhood = neighbourhood
        self.label_sets = list(label_sets or [])
        self.transform = transform_of(transform)
        self.row_names = _row_names(row_names, len(self.values))

    # The attributes the compiled part reads; "missing" comes from a file read.
    missing = False

    @classmethod
    def _described(cls, d):
        ds = cls(d["values"], d["type"], d["name"], d["names"], d["texts"], d["width"],
                 d["height"], d["topology"], d["neighbourhood"], transform=d["transform"],
                 row_names=d["row_names"])
        ds.missing = d["missing"]
        return ds

    def __len__(self):
        return self.values.shape[0]

    @property
    def shape(self):
        return self.values.shape

    def __array__(self, dtype=None):
        return self.values if dtype is None else self.values.astype(dtype)

    def __repr__(self):
        n, dim = self.values.shape
        extra = f", {self.width} x {self.height} {self.topology}" if self.type == "SOM" else ""
        labels = f", labels: {[s.name for s in self.label_sets]}" if self.label_sets else ""
        texts = f", {len(self.texts)} label texts" if self.texts is not None else ""
        return f"<DataSet {self.name!r} {self.type}, {n} x {dim}{extra}{texts}{labels}>"

    @property
    def codes(self):
        """For a labels set: the label index of each tuple (-1: none); else None."""
        if self.texts is None:
            return None
        return _core.label_indices(self.values, self.texts)

    @property
    def labels(self):
        """The label text of every tuple: a labels set's own, or those of the
        first labels set read with the data; None without labels."""
        if self.texts is not None:
            return [self.texts[i] if i >= 0 else None for i in self.codes]
        if self.label_sets:
            return self.label_sets[0].labels
        return None

    @classmethod
    def from_labels(cls, labels, name="labels"):
        """A labels set (CLUSTER) from one text per tuple, numbered in order of
        first appearance, as the program makes one from a CSV label column."""
        return cls._described(_core.make_labels(str(name), [str(t) for t in labels]))

    def column_names(self):
        """The components' names as CSV headers write them: "component <i>"
        for a component without one."""
        return [n if n else f"component {i}" for i, n in enumerate(self.names)]

    def to_pandas(self):
        """A pandas DataFrame of the values (float32, one column per
        component; NaN for a missing value), with one categorical column per
        labels set (named as the CSV file's column was) and the row names as
        its index (a RangeIndex for numbered ones); a labels set itself
        gives its texts."""
        import pandas as pd

        index = None if self.row_names is None else pd.Index(self.row_names)
        if self.texts is not None:
            column = self.names[0] or "label"
            return pd.DataFrame({column: pd.Categorical(self.labels, categories=self.texts)},
                                index=index)
        frame = pd.DataFrame(self.values, columns=self.column_names(), copy=False)
        if index is not None:
            frame.index = index
        for s in self.label_sets:
            column = s.names[0] if s.names and s.names[0] else s.name
            if column == s.name:
                if column.startswith(self.name + " "):
                    column = column[len(self.name) + 1:]
                if column.endswith(" labels"):
                    column = column[: -len(" labels")]
            frame[column or "labels"] = pd.Categorical(s.labels, categories=s.texts)
        return frame

    @classmethod
    def from_pandas(cls, frame, name="data set", type="DATA", row_names=None):
        """A data set from a pandas DataFrame: its numeric columns are the
        components (named after the columns; NaN is a missing value), every
        other column a labels set, named as the CSV reader names them
        ("<name> labels", or "<name> <column> labels" for several). The
        index gives the row names (row_names=None: unless it is pandas' own
        numbering 0, 1, 2, ...; True: always; False: never)."""
        numeric = [c for c in frame.columns
                   if frame[c].dtype.kind in "fiub"]
        others = [c for c in frame.columns if c not in numeric]
        if not numeric:
            raise ValueError("the data frame has no numeric columns")
        values = frame[numeric].to_numpy(dtype=np.float32)
        ds = cls(values, type, name, [str(c) for c in numeric],
                 row_names=_index_names(frame.index, row_names))
        for c in others:
            labels_name = f"{name} labels" if len(others) == 1 else f"{name} {c} labels"
            labels = cls.from_labels(frame[c].astype(str).tolist(), labels_name)
            labels.names = [str(c)]
            ds.label_sets.append(labels)
        return ds


def _row_names(names, n):
    """None, a range of one number per tuple, or a list of n texts."""
    if names is None:
        return None
    if isinstance(names, range):
        if names.step != 1 or len(names) != n or not -2 ** 31 <= names.start < 2 ** 31 - n:
            raise ValueError(f"numbered row names are a range of step 1 over the {n} tuples, "
                             f"not {names!r}")
        return names
    names = [str(t) for t in names]
    if len(names) != n:
        raise ValueError(f"{len(names)} row names for {n} tuples")
    return names


def _index_names(index, wanted):
    """The row names a data frame's index gives (see DataSet.from_pandas)."""
    import pandas as pd

    if wanted is False:
        return None
    if isinstance(index, pd.RangeIndex) and index.step == 1:
        if wanted is None and index.start == 0:
            return None
        return range(index.start, index.stop)
    return [str(t) for t in index]


def as_dataset(data, name="data set"):
    """A DataSet from a DataSet, a SOM, a DataFrame or anything numpy takes."""
    if isinstance(data, DataSet):
        return data
    if hasattr(data, "to_dataset"):
        return data.to_dataset()
    if _is_frame(data):
        return DataSet.from_pandas(data, name)
    if isinstance(data, (str, os.PathLike)):
        return read(data)
    return DataSet(data, name=name)


def read_all(path, layout=None, *, columns=None, labels=None, row_names=None):
    """Every data set of a file, in the order the program stores them: a CSV
    file's numbers, then one labels set per label column; a SOM_PAK file's
    values, then its labels. Reads every format the program reads, by
    content: native "ShoalMark 0.1" files with their companions (.names,
    .labels, .transform, .topology), CSV (R's row names, pandas' index,
    decimal commas; empty cells, "NA", "N/A", "NaN", "nan", "null" missing),
    SOM_PAK codebooks (.cod) and data files (.dat, "x" missing), and the ML
    format. Missing values are NaN. Refusals are the program's one-line
    messages: OSError for a file that cannot be read, ValueError for one it
    does not understand.

    A CSV file is read with `layout` (a CsvLayout) when given, or with the
    columns chosen as `shoalmark-batch convert` chooses them: `columns` keeps
    only the numeric columns named (header texts, or positions from 0),
    `labels` reads a column as the labels, row_names=True takes the first
    column as the tuples' names."""
    sets, _ = _read(path, layout, columns, labels, row_names)
    return sets


def _read(path, layout, columns, labels, row_names):
    path = os.fspath(path)
    labels_name = None
    if columns is not None or labels is not None or row_names:
        layout, labels_name = (layout or CsvLayout.detect(path)).chosen(columns, labels,
                                                                         row_names)
    sets = [DataSet._described(d) for d in _core.read(path, layout)]
    return sets, labels_name


def read(path, layout=None, *, columns=None, labels=None, row_names=None):
    """The first data set of a file (see read_all for the keywords), with the
    others as its label_sets (the column `labels` chose first)."""
    sets, labels_name = _read(path, layout, columns, labels, row_names)
    first = sets[0]
    rest = sets[1:]
    if labels_name is not None:
        chosen = [s for s in rest if s.names == [labels_name]]
        rest = chosen[:1] + [s for s in rest if s not in chosen[:1]]
    first.label_sets = rest
    return first


def write(path, data, *, in_place=False, **description):
    """Writes a data set as the program does, by the file's extension: ".csv"
    CSV with a header of the component names, ".cod" a SOM_PAK codebook (a
    SOM), ".dat" a SOM_PAK data file (with the labels of its first labels
    set), anything else the native format with its companions (.names,
    .labels, .transform, .topology). CSV output gets every labels set as a
    label column and the row names as a first column, as `convert` writes
    them. NaN is a missing value: CSV writes "NA", .dat "x"; the native
    format refuses it, naming those two. `data` is a DataSet, a SOM, a
    DataFrame or an array (described by the keywords of DataSet: type,
    name, names, width, height, topology, transform, row_names). A new file
    replaces the old one only once it is complete; in_place=True overwrites
    in place where the folder takes no new files."""
    if description:
        if isinstance(data, DataSet) or hasattr(data, "to_dataset"):
            raise TypeError("the keywords describe an array or a data frame, not a data set")
        if _is_frame(data):
            ds = DataSet.from_pandas(data, description.pop("name", "data set"))
            if description:
                description.setdefault("row_names", ds.row_names)
                ds = DataSet(ds.values, names=ds.names, name=ds.name, label_sets=ds.label_sets,
                             **description)
        else:
            ds = DataSet(data, **description)
    else:
        ds = as_dataset(data)
    _core.write(os.fspath(path), ds, bool(in_place))
