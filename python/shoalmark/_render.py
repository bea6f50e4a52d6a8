"""Pictures of a map and its data: shoalmark.render."""

import numbers
import os
import warnings

from . import _core
from ._core import ShoalmarkWarning
from ._dataset import DataSet, as_dataset
from ._som import labels_for


def _size(size):
    try:
        width, height = size
    except (TypeError, ValueError):
        raise ValueError(f"size takes (width, height), each from 16 to 8192, not {size!r}") \
            from None
    for v in (width, height):
        if isinstance(v, bool) or not isinstance(v, numbers.Integral) or not 16 <= v <= 8192:
            raise ValueError(f"size takes (width, height), each from 16 to 8192, not {size!r}")
    return int(width), int(height)


def render(som, data=None, extra=None, labels=None, settings=None, type=None, view=None,
           size=(1600, 1200), budget=None, scale=False, seed=None, save=None, progress=None, *,
           cluster=None, terrain=None, fish_colour=None, boundaries=True):
    """Draws the scene `shoalmark-batch render` draws, without a window or a
    display, and returns it as an RGB array (height x width x 3, uint8).

    som       the map: a SOM, a SOM data set or a file holding one (--som)
    data      the data set whose tuples stand as fish over their winning
              nodes (--data): a DataSet, DataFrame, array or file
    extra     the extra data set for the mapping of type 2 (--extra)
    labels    the labels of the data's tuples (--labels): True for the
              data's own (a CSV file's column of texts, a DataFrame's
              column of strings), a labels set, a file holding one, or one
              text per tuple (a list, a pandas Series); fish_colour="labels"
              and terrain="labels" show them, the legend counts them
    cluster   the cluster set of the cluster terrain, one value per node,
              e.g. som.group(4) (--cluster); a set of another size is
              refused with the batch program's message
    terrain   "umatrix", "component", "cluster", "labels" (the majority
              label per node), "hits" or "error" (the mean distance of a
              node's tuples to its prototype): overrides the settings'
              (--terrain); hits and error need data
    fish_colour  "mapping" (parameters 12 to 14, as mapped) or "labels" (a
              colour per label) (--fish-colour)
    boundaries  False: no lines between nodes of different clusters or
              labels (--no-boundaries)
    settings  the record: a settings file (--settings), or a mapping of
                file         a settings file to start from
                mapping      {parameter: component}, or a list of components
                             for parameters 0, 1, ... (-1: none)
                terrain      as terrain= above
                component    the component of the component-plane terrain
                colours      "hue", "viridis" or "categorical"
                fish_size    every fish drawn at this multiple of its size
                height       the fish's height over the map
                relief       the terrain's height
                node_distance, radius   None: the render's own
                glyph_size   (minimum, maximum)
                hsi          colour parameters read as hue, saturation, intensity
                defaults     the 17 values of unmapped parameters
              None: the record's start values (no parameter mapped).
    type      0 single glyphs on SOM nodes, 1 data above SOM (the default
              with data), 2 data above SOM with extra data (with extra)
    view      "oblique", "top" or "map" (the flat map from above, the
              printable figure); None: the render's start (oblique)
    size      (width, height) in pixels, each from 16 to 8192
    budget    the fish budget: a scene of more tuples draws a sample of
              about this many (the record's, 50000, by default); "all"
              draws every tuple
    scale     scales each mapped component to [0, 1] for the fish, by its
              range over the scene's data sets (--scale)
    seed      the placement seed of the fish in their clouds (--seed)
    save      also writes the picture to this PNG file (the bytes the batch
              program writes)
    progress  progress(stage, done, total) with stage "winners", "clouds"
              or "surfaces", now and then

    Needs no display: Qt runs on its "offscreen" platform (a QApplication is
    made on the first call unless the process has one), OpenGL through
    Mesa's EGL. Call it from one thread (the QApplication's)."""
    if isinstance(som, (str, os.PathLike)) or isinstance(som, DataSet):
        som = as_dataset(som)
    else:
        som = som.to_dataset()
    data = None if data is None else as_dataset(data)
    extra = None if extra is None else as_dataset(extra)
    if cluster is not None and not isinstance(cluster, DataSet):
        cluster = as_dataset(cluster) if isinstance(cluster, (str, os.PathLike)) else \
            DataSet.from_labels(cluster, "cluster")
    if labels is False:
        labels = None
    if labels is not None:
        if data is None:
            raise ValueError("labels names the labels of the data's tuples: it needs data")
        labels = labels_for(data, labels)
    settings_file, keys = None, {}
    if isinstance(settings, (str, os.PathLike)):
        settings_file = os.fspath(settings)
    elif settings is not None:
        keys = dict(settings)
        if "file" in keys:
            settings_file = os.fspath(keys["file"])
    width, height = _size(size)
    if view not in (None, "oblique", "top", "map"):
        raise ValueError(f"view takes 'oblique', 'top' or 'map', not {view!r}")
    all_fish = False
    if isinstance(budget, str):
        if budget != "all":
            raise ValueError(f"budget takes a whole number from 1 or 'all', not {budget!r}")
        all_fish, budget = True, None
    elif budget is not None and (isinstance(budget, bool) or
                                 not isinstance(budget, numbers.Integral) or
                                 not 1 <= budget <= 2147483647):
        raise ValueError(f"budget takes a whole number from 1 to 2147483647 or 'all', "
                         f"not {budget!r}")
    if seed is not None and (isinstance(seed, bool) or not isinstance(seed, numbers.Integral)
                             or not 0 <= seed <= 4294967295):
        raise ValueError(f"seed takes a whole number from 0 to 4294967295, not {seed!r}")
    if type is not None and (isinstance(type, bool) or type not in (0, 1, 2)):
        raise ValueError(f"type takes 0, 1 or 2, not {type!r}")
    rgb, shown, total, fish_budget = _core.render(
        som, data, extra, cluster, labels, settings_file, keys, type, view or "", terrain,
        fish_colour, bool(boundaries), width, height, budget, all_fish, seed, bool(scale),
        None if save is None else os.fspath(save), progress)
    if shown < total:
        warnings.warn(f"showing {shown} of {total} tuples: a sample within the fish budget of "
                      f"{fish_budget} (budget='all' draws every tuple)", ShoalmarkWarning, 2)
    return rgb
