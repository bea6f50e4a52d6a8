"""ShoalMark from Python.

Read and write data set files of every format ShoalMark knows, train
self-organising maps with its batch trainer, find winning nodes, group map
nodes and draw the same scene as ``shoalmark-batch render``, on numpy arrays
and pandas data frames::

    import pandas as pd, shoalmark
    frame = pd.read_csv("iris.csv")
    som = shoalmark.SOM(10, 8).fit(frame, epochs=100)
    nodes = som.winners(frame)
    rgb = shoalmark.render(som, frame, settings="iris_view.txt", scale=True, save="iris.png")
    flat = shoalmark.render(som, frame, labels=True, terrain="labels", view="map")

Maps keep the transform of the data they were trained on (fit(X,
standardize=True), or data read standardized) and find the winners of raw
data in their units, as the batch program does; NaN is a missing value.

Results are those of the batch program with the same arguments, bit for bit.
Long calls (fit, winners, render) run without the interpreter's lock, call
an optional progress(stage, done, total) and stop on Ctrl+C
(KeyboardInterrupt), leaving nothing half-made. Refusals are the program's
one-line messages as ValueError (the data) or OSError (the file); remarks
that do not stop a call are ShoalmarkWarning warnings.
"""

from ._core import ShoalmarkWarning
from ._dataset import DataSet, read, read_all, write
from ._layout import CsvColumn, CsvLayout, csv_layout
from ._render import render
from ._som import SOM
from ._transform import Transform

__all__ = ["CsvColumn", "CsvLayout", "DataSet", "SOM", "ShoalmarkWarning", "Transform",
           "csv_layout", "read", "read_all", "render", "write"]
