"""ShoalMark from Python, notebook-sized: the iris flowers from a pandas
DataFrame to a map trained on them standardized, the winning node of every
flower, the species each node holds most, the map's groups, and the scene
as a PNG (and the flat map by species beside it). Each "# %%" is a notebook
cell (Jupyter and VS Code run them one by one); as a script:

    PYTHONPATH=build/python /usr/bin/python3 examples/python/iris_map.py [iris.png]
"""

# %% The data: a DataFrame with four measurements and the species.
import os
import sys
import warnings

import pandas as pd

import shoalmark

examples = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
frame = pd.read_csv(os.path.join(examples, "data", "iris.csv"))
print(frame.head(3))

# %% A 10 x 8 map, trained as `shoalmark-batch train iris.csv -W 10 -H 8` trains it.
som = shoalmark.SOM(10, 8).fit(frame, epochs=100)
print(som, "quantization error", round(som.quantization_error_, 4),
      "topographic error", round(som.topographic_error_, 4))

# %% The winning node of every flower, the flowers per node, and the species
# each node holds most (None: a node without flowers).
nodes = som.winners(frame)
print("the first flowers' nodes:", nodes[:5], "(row * 10 + column)")
print("flowers per node (rows of the map):")
print(som.hits(frame))
print(som.node_labels(frame))

# %% Three groups of nodes (Ward's clustering of the prototypes).
groups = som.group(3)
print("average silhouette", round(groups.silhouette, 3))

# %% A hexagonal map of the measurements standardized (each to mean 0 and
# standard deviation 1, as R's scale()), as `shoalmark-batch train iris.csv
# -W 10 -H 8 --hex --standardize` trains it. It keeps the transform, so that
# raw measurements find their nodes in its units (kohonen's predict rule).
iris = shoalmark.DataSet.from_pandas(frame, name="iris")
standardized = shoalmark.SOM(10, 8, "hexa").fit(iris, epochs=100, standardize=True)
print(standardized, repr(standardized.transform))
with warnings.catch_warnings():
    # "data standardized as the map was trained": meant so here.
    warnings.simplefilter("ignore", shoalmark.ShoalmarkWarning)
    print("node error of the raw flowers, in the map's units:")
    print(standardized.node_error(iris).round(2))

# %% The scene: a fish per flower over the U-matrix, in the flowers' own
# units scaled for the fish (the mapping of iris_view.txt), as an RGB array
# and as a PNG file; and the printable figure beside it: the flat map, each
# node coloured by the species most of its flowers are, every fish by its own.
out = sys.argv[1] if len(sys.argv) > 1 else "iris.png"
rgb = shoalmark.render(som, iris, scale=True, size=(1200, 900),
                       settings=os.path.join(examples, "settings", "iris_view.txt"), save=out)
flat = shoalmark.render(som, iris, labels=True, terrain="labels", fish_colour="labels",
                        view="map", size=(1200, 900), save=os.path.splitext(out)[0] + "-species.png")
print("picture", rgb.shape, "written to", out)
# In a notebook: import matplotlib.pyplot as plt; plt.imshow(rgb)
