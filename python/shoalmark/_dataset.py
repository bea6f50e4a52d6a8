"""Data sets and their files: shoalmark.DataSet, read, read_all, write."""

import os

import numpy as np

from . import _core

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
    """

    def __init__(self, values, type="DATA", name="data set", names=None, texts=None,
                 width=None, height=None, topology="rect", neighbourhood=None, label_sets=None):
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

    # The attributes the compiled part reads; "missing" comes from a file read.
    missing = False

    @classmethod
    def _described(cls, d):
        ds = cls(d["values"], d["type"], d["name"], d["names"], d["texts"], d["width"],
                 d["height"], d["topology"], d["neighbourhood"])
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
        component), with one categorical column per labels set; a labels set
        itself gives its texts."""
        import pandas as pd

        if self.texts is not None:
            column = self.names[0] or "label"
            return pd.DataFrame({column: pd.Categorical(self.labels, categories=self.texts)})
        frame = pd.DataFrame(self.values, columns=self.column_names(), copy=False)
        for s in self.label_sets:
            column = s.name
            if column.startswith(self.name + " "):
                column = column[len(self.name) + 1:]
            if column.endswith(" labels"):
                column = column[: -len(" labels")]
            frame[column or "labels"] = pd.Categorical(s.labels, categories=s.texts)
        return frame

    @classmethod
    def from_pandas(cls, frame, name="data set", type="DATA"):
        """A data set from a pandas DataFrame: its numeric columns are the
        components (named after the columns; NaN is a missing value), every
        other column a labels set, named as the CSV reader names them
        ("<name> labels", or "<name> <column> labels" for several)."""
        numeric = [c for c in frame.columns
                   if frame[c].dtype.kind in "fiub"]
        others = [c for c in frame.columns if c not in numeric]
        if not numeric:
            raise ValueError("the data frame has no numeric columns")
        values = frame[numeric].to_numpy(dtype=np.float32)
        ds = cls(values, type, name, [str(c) for c in numeric])
        for c in others:
            labels_name = f"{name} labels" if len(others) == 1 else f"{name} {c} labels"
            ds.label_sets.append(cls.from_labels(frame[c].astype(str).tolist(), labels_name))
        return ds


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


def read_all(path):
    """Every data set of a file, in the order the program stores them: a CSV
    file's numbers, then one labels set per label column; a SOM_PAK file's
    values, then its labels. Reads every format the program reads, by
    content: native "ShoalMark 0.1" files with their companions (.names,
    .labels), CSV, SOM_PAK codebooks (.cod) and data files (.dat), and the
    ML format. Refusals are the program's one-line messages: OSError for a
    file that cannot be read, ValueError for one it does not understand."""
    return [DataSet._described(d) for d in _core.read(os.fspath(path))]


def read(path):
    """The first data set of a file (see read_all), with the others as its
    label_sets."""
    sets = read_all(path)
    first = sets[0]
    first.label_sets = sets[1:]
    return first


def write(path, data, *, in_place=False, **description):
    """Writes a data set as the program does, by the file's extension: ".csv"
    CSV with a header of the component names, ".cod" a SOM_PAK codebook (a
    SOM), ".dat" a SOM_PAK data file (with the labels of its first labels
    set), anything else the native format with its companions. `data` is a
    DataSet, a SOM, a DataFrame or an array (described by the keywords of
    DataSet: type, name, names, width, height, topology). A new file
    replaces the old one only once it is complete; in_place=True overwrites
    in place where the folder takes no new files."""
    if description:
        if isinstance(data, DataSet) or hasattr(data, "to_dataset"):
            raise TypeError("the keywords describe an array or a data frame, not a data set")
        if _is_frame(data):
            ds = DataSet.from_pandas(data, description.pop("name", "data set"))
            if description:
                ds = DataSet(ds.values, names=ds.names, name=ds.name, label_sets=ds.label_sets,
                             **description)
        else:
            ds = DataSet(data, **description)
    else:
        ds = as_dataset(data)
    _core.write(os.fspath(path), ds, bool(in_place))
