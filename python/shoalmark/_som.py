"""Self-organising maps: shoalmark.SOM."""

import collections
import math
import numbers
import os
import warnings

import numpy as np

from . import _core
from ._core import ShoalmarkWarning
from ._dataset import DataSet, as_dataset, read, read_all, topology_of, tuples, write
from ._transform import transform_of


def _whole(value, what, low, high):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral) or \
            not low <= value <= high:
        raise ValueError(f"{what} takes a whole number from {low} to {high}, not {value!r}")
    return int(value)


def _radius(value, what):
    if value is None:
        return -1.0
    if isinstance(value, bool) or not isinstance(value, numbers.Real) or \
            not math.isfinite(value) or value < 0:
        raise ValueError(f"the {what} radius takes a number of at least 0, not {value!r}")
    return float(value)


def _tuples_of(X, what="data"):
    """X as a DATA set the map can take: a SOM or a labels set is refused as
    the batch program refuses it."""
    ds = as_dataset(X)
    if ds.type == "SOM":
        raise ValueError(f"{ds.name}: a SOM, not data (its prototypes are no tuples to map)")
    if ds.texts is not None:
        raise ValueError(f"{ds.name}: holds labels only (texts, no numbers)")
    return ds


def labels_for(data, labels, what="labels"):
    """The labels set of the tuples of `data`: its own first labels set
    (labels=None or True), a labels set, a file holding one with a value per
    tuple, or one text per tuple (a list, a pandas Series, an array)."""
    if labels is None or labels is True:
        if not data.label_sets:
            raise ValueError(f"{data.name}: has no labels (a column of texts); give {what}=")
        return data.label_sets[0]
    if isinstance(labels, DataSet):
        return labels
    if isinstance(labels, (str, os.PathLike)):
        sets = read_all(labels)
        for s in sets:
            if s.texts is not None and len(s) == len(data):
                return s
        raise ValueError(f"{os.fspath(labels)}: holds no labels set (texts, one value per "
                         f"tuple) for the {len(data)} tuples of data")
    return DataSet.from_labels(list(labels), f"{data.name} labels")


class SOM:
    """A self-organising map of width x height nodes ("rect": four
    neighbours; "hexa": six, odd rows shifted right by half a node), trained
    by ShoalMark's batch algorithm (Gaussian neighbourhood, radius falling
    linearly). Node (column i, row j) is prototype j * width + i.

    After fit: codebook (nodes x components, float32), names,
    quantization_error_, topographic_error_, epoch_errors_, and transform:
    the Transform of the data it was trained on (standardize=True, or data
    that were standardized or normalized), which winners and the errors
    apply to raw data with the map's component names, as the batch program
    does (kohonen's predict rule); trained_on names those data.
    """

    def __init__(self, width, height, topology="rect", *, codebook=None, names=None,
                 name=None, transform=None, threads=0):
        self.width = _whole(width, "width", 1, 1000)
        self.height = _whole(height, "height", 1, 1000)
        self.topology = topology_of(topology)
        self.threads = _whole(threads, "threads", 0, 4096)
        self.name = name
        self.names = None if names is None else [str(n) for n in names]
        self.neighbourhood = None
        self.transform = transform_of(transform)
        self._codebook = None
        self.quantization_error_ = None
        self.topographic_error_ = None
        self.epoch_errors_ = None
        if codebook is not None:
            self.codebook = codebook

    @property
    def nodes(self):
        return self.width * self.height

    @property
    def hexagonal(self):
        return self.topology == "hexa"

    @property
    def trained_on(self):
        """The name of the data set the map was trained on, as its transform
        records it; None when it does not say."""
        return self.transform.trained_on if self.transform is not None else None

    @property
    def codebook(self):
        """The prototypes, nodes x components (float32); None before fit."""
        return self._codebook

    @codebook.setter
    def codebook(self, values):
        values = tuples(values)
        if len(values) != self.nodes:
            raise ValueError(f"the codebook holds {len(values)} prototypes, not the "
                             f"{self.width} x {self.height} of the map")
        self._codebook = values
        if self.names is None or len(self.names) != values.shape[1]:
            self.names = [""] * values.shape[1]

    def __repr__(self):
        state = "untrained" if self._codebook is None else \
            f"{self._codebook.shape[1]} components"
        return f"<SOM {self.width} x {self.height} {self.topology}, {state}>"

    def _trained(self):
        if self._codebook is None:
            raise ValueError("the map has no codebook yet: fit it first")
        return self._codebook

    def _threads(self, threads):
        threads = self.threads if threads is None else _whole(threads, "threads", 0, 4096)
        available = _core.available_threads()
        if threads > available:
            # More threads than the process may run on only make oneTBB complain.
            warnings.warn(f"threads={threads} is more than the {available} threads this "
                          f"process may use; training on {available}", ShoalmarkWarning, 3)
            threads = available
        return threads

    # -- training ---------------------------------------------------------

    def fit(self, X, epochs=100, seed=None, start=None, radius=(None, None), threads=None,
            progress=None, standardize=False, normalize=False):
        """Trains the map on X (DataSet, DataFrame or array of tuples x
        components; NaN is a missing value) and returns it.

        epochs   passes over the data (100)
        start    "pca": nodes spread over the first two principal components
                 (the default); "random": tuples drawn with the seed (the
                 default when a seed is given)
        seed     the seed of a random start (1)
        radius   (start, end) of the neighbourhood radius in node distances;
                 None takes the defaults: the two-thirds quantile of the
                 distances between nodes, and start / epochs. A single number
                 is the start.
        threads  0: every thread the process may use
        progress progress("epoch", done, epochs) after every epoch
        standardize  trains on X standardized (each column to mean 0 and
                 standard deviation 1, as R's scale()); normalize: each
                 column to 0..1. The map keeps the transform (`transform`),
                 so that winners(X) of raw data find them in its units.

        The same arguments give the map `shoalmark-batch train` writes, bit
        for bit (--epochs, --seed, --random-start, --start-radius,
        --end-radius, --hex, --standardize, --normalize)."""
        data = _tuples_of(X)
        if standardize and normalize:
            raise ValueError("fit takes standardize=True or normalize=True, not both")
        transform = "standardize" if standardize else "normalize" if normalize else ""
        epochs = _whole(epochs, "epochs", 1, 1000000)
        if start is None:
            start = "random" if seed is not None else "pca"
        if start not in ("pca", "random"):
            raise ValueError(f"start takes 'pca' or 'random', not {start!r}")
        seed = 1 if seed is None else _whole(seed, "seed", 0, 2147483647)
        if radius is None or isinstance(radius, numbers.Real):
            radius = (radius, None)
        if len(radius) != 2:
            raise ValueError(f"radius takes (start, end), not {radius!r}")
        start_radius, end_radius = _radius(radius[0], "start"), _radius(radius[1], "end")
        result = _core.train(data, self.width, self.height, self.hexagonal, epochs, seed,
                             start == "random", start_radius, end_radius, self._threads(threads),
                             transform, progress)
        if result["empty_tuples"]:
            warnings.warn(f"{result['empty_tuples']} tuples have no values: left out of the "
                          "training", ShoalmarkWarning, 2)
        # One update, so that an interrupt leaves the map as it was or trained whole.
        self.__dict__.update({
            "_codebook": result["codebook"],
            "names": list(data.names),
            "name": f"{result['trained_on']} som {self.width}x{self.height}",
            "transform": transform_of(result["transform"]),
            "neighbourhood": "gaussian",
            "quantization_error_": result["quantization_error"],
            "topographic_error_": result["topographic_error"],
            "epoch_errors_": result["epoch_errors"],
        })
        return self

    def train_batch(self, data, num_iteration, verbose=False):
        """MiniSom's name: trains on `data` with the batch algorithm for as
        many passes as `num_iteration` presentations of single tuples make
        (at least one), from the principal-component start."""
        n = len(as_dataset(data))
        epochs = max(1, min(1000000, math.ceil(_whole(num_iteration, "num_iteration", 1,
                                                          2 ** 62) / max(n, 1))))
        self.fit(data, epochs=epochs)
        if verbose:
            print(f" - quantization error: {self.quantization_error_}")
        return self

    # -- mapping ----------------------------------------------------------

    def winners(self, X, return_distance=False, progress=None):
        """The winning node of every tuple (its index, row * width + column;
        -1 for a tuple whose values are all missing), as `shoalmark-batch
        winners` finds it; with return_distance also the Euclidean distance
        to it (NaN without a winner). X needs at least the map's components;
        only those count, and data naming a component otherwise than the map
        are refused. Raw data on a map with a transform are found their
        winners in the map's units (the distance too). What the batch program
        says on standard error comes as ShoalmarkWarning: "data standardized
        as the map was trained", "winners from the first 4 of 6
        components", "3 tuples have no values: no winner", "92 % of tuples
        win node (9, 7): are the map and the data in the same units?".
        progress("winners", done, tuples) now and then."""
        data = _tuples_of(X)
        winners, distances, _ = _core.winners(self._map(), data, self.threads, progress, True)
        return (winners, distances) if return_distance else winners

    def predict(self, X):
        """scikit-learn's name for winners(X): the node index of every tuple."""
        return self.winners(X)

    def fit_predict(self, X, **fit):
        """scikit-learn's name: fit(X, **fit), then the node index of every tuple."""
        return self.fit(X, **fit).winners(X)

    def winner(self, x):
        """The (column, row) of the node that wins the one tuple x; None when
        all its values are missing."""
        one = DataSet(np.asarray(x, dtype=np.float32).reshape(1, -1))
        w = int(_core.winners(self._map(), one, self.threads, None, False)[0][0])
        return None if w < 0 else (w % self.width, w // self.width)

    def hits(self, X):
        """How many tuples of X each node wins, height x width."""
        w = self.winners(X)
        counts = np.bincount(w[w >= 0], minlength=self.nodes)
        return counts.reshape(self.height, self.width)

    def node_error(self, X):
        """The mean distance of each node's tuples of X to its prototype,
        height x width (NaN for a node that wins none): the terrain "error"
        of render and the pick panel's "node error"."""
        figures = _core.node_figures(self._map(), _tuples_of(X), None)
        return figures["error"].reshape(self.height, self.width)

    def node_labels(self, X, labels=None, return_mixed=False):
        """The label most of each node's tuples carry, height x width (an
        object array of texts; None for a node without labelled tuples): the
        terrain "labels" of render. A tie goes to the label first in order
        of appearance; return_mixed=True also gives where ties were (bool,
        height x width). `labels`: X's own labels set (None), a labels set,
        or one text per tuple."""
        data = _tuples_of(X)
        figures = _core.node_figures(self._map(), data, labels_for(data, labels))
        texts = np.array(figures["texts"] + [None], dtype=object)
        majority = texts[figures["majority"]].reshape(self.height, self.width)
        if return_mixed:
            return majority, np.array(figures["mixed"], dtype=bool).reshape(self.height,
                                                                            self.width)
        return majority

    def labels_map(self, X, labels=None):
        """MiniSom's name: for each node (column, row) that wins labelled
        tuples of X, a Counter of their labels."""
        data = _tuples_of(X)
        figures = _core.node_figures(self._map(), data, labels_for(data, labels))
        texts = figures["texts"]
        return {(node % self.width, node // self.width):
                collections.Counter({texts[label]: count for label, count in counts})
                for node, counts in enumerate(figures["counts"]) if counts}

    def quantization_error(self, X):
        """The mean Euclidean distance of a tuple of X to its winning node
        (in the map's units, as winners finds them)."""
        return _core.quantization_error(self._map(), _tuples_of(X), self.threads)

    def topographic_error(self, X):
        """The share of the tuples of X whose best and second-best nodes are
        not neighbours."""
        return _core.topographic_error(self._map(), self.width, self.height, self.hexagonal,
                                       _tuples_of(X), self.threads)

    def umatrix(self):
        """The U-matrix the terrain shows, height x width: the mean distance
        of each node's prototype to those of its neighbours."""
        return _core.umatrix(self._trained(), self.width, self.height, self.hexagonal)

    def get_weights(self):
        """MiniSom's name: the codebook as height x width x components (a view)."""
        return self._trained().reshape(self.height, self.width, -1)

    def group(self, k, method="ward", contiguous=False, seed=None):
        """Groups the nodes by their prototypes into k groups, as
        `shoalmark-batch group` does: Ward's clustering ("ward"; contiguous=True
        merges only groups that touch on the map) or k-means with 10 k-means++
        starts ("kmeans", seed 1 unless given). Returns the cluster set
        "<map> groups <k>" (one value per node, texts "group 1" ...) with
        .groups (the group of every node, 0 .. k - 1), .silhouette (the
        average silhouette) and .sum_of_squares (within the groups)."""
        codebook = self._trained()
        if self.nodes < 2:
            raise ValueError("a map of one node has nothing to group")
        k = _whole(k, "k", 2, self.nodes)
        if seed is not None and method != "kmeans":
            raise ValueError("seed works with method='kmeans' only")
        seed = 1 if seed is None else _whole(seed, "seed", 0, 2147483647)
        g = _core.group(codebook, self.width, self.height, self.hexagonal, self._name(), k,
                        method, bool(contiguous), seed)
        ds = DataSet(g["values"], "CLUSTER", g["name"], ["group"], g["texts"])
        ds.groups, ds.silhouette, ds.sum_of_squares = g["groups"], g["silhouette"], \
            g["sum_of_squares"]
        return ds

    # -- files ------------------------------------------------------------

    def _name(self):
        return self.name or f"som {self.width}x{self.height}"

    def _map(self):
        self._trained()
        return self.to_dataset()

    def to_dataset(self):
        """The map as a SOM data set (its codebook shared, not copied)."""
        return DataSet(self._trained(), "SOM", self._name(), self.names, None, self.width,
                       self.height, self.topology, self.neighbourhood, transform=self.transform)

    def save(self, path, in_place=False):
        """Writes the map as write() writes its data set (native, or a SOM_PAK
        codebook for .cod, or CSV for .csv)."""
        write(path, self.to_dataset(), in_place=in_place)

    @classmethod
    def from_dataset(cls, ds):
        if ds.type != "SOM":
            raise ValueError(f"{ds.name}: not a SOM")
        som = cls(ds.width, ds.height, ds.topology, codebook=ds.values, names=ds.names,
                  name=ds.name, transform=ds.transform)
        som.neighbourhood = ds.neighbourhood
        return som

    @classmethod
    def load(cls, path):
        """A map from a file of any format that holds a SOM (a native map
        with its .topology and .transform companions)."""
        return cls.from_dataset(read(path))

    @classmethod
    def from_kohonen(cls, codes, width, height, topology="rect", order="kohonen", name=None):
        """A map from a table of prototype vectors, one row per node, as R's
        kohonen gives them (write.csv(som$codes[[1]], "codes.csv")): a CSV
        file's path, a DataFrame or an array (nodes x components).
        order="kohonen" takes the rows in kohonen's unit order (numbered
        from the bottom row), so that the winners are kohonen's unit.classif
        and the U-matrix its dist.neighbours; order="sompak" in the store's
        (row 0 at the top). As `shoalmark-batch convert --som W H [--hex]
        [--order kohonen] codes.csv MAP` makes it."""
        width = _whole(width, "width", 1, 1000)
        height = _whole(height, "height", 1, 1000)
        topology = topology_of(topology)
        if isinstance(codes, (str, os.PathLike)):
            values, names, made = _core.prototypes(os.fspath(codes), None, width, height,
                                                   topology == "hexa", order)
        else:
            values, names, made = _core.prototypes(None, as_dataset(codes, "codes"), width,
                                                   height, topology == "hexa", order)
        return cls(width, height, topology, codebook=values, names=names, name=name or made)
