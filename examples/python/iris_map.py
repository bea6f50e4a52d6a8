"""ShoalMark from Python, notebook-sized: the iris flowers from a pandas
DataFrame to a trained map, the winning node of every flower, the map's
groups and the scene as a PNG. Each "# %%" is a notebook cell (Jupyter and
VS Code run them one by one); as a script:

    PYTHONPATH=build/python /usr/bin/python3 examples/python/iris_map.py [iris.png]
"""

# %% The data: a DataFrame with four measurements and the species.
import os
import sys

import pandas as pd

import shoalmark

examples = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
frame = pd.read_csv(os.path.join(examples, "data", "iris.csv"))
print(frame.head(3))

# %% A 10 x 8 map, trained as `shoalmark-batch train iris.csv -W 10 -H 8` trains it.
som = shoalmark.SOM(10, 8).fit(frame, epochs=100)
print(som, "quantization error", round(som.quantization_error_, 4),
      "topographic error", round(som.topographic_error_, 4))

# %% The winning node of every flower, and which species each node holds most.
frame["node"] = som.winners(frame)
majority = frame.groupby("node")["species"].agg(lambda s: s.mode()[0])
print(majority.value_counts())
print("flowers per node (rows of the map):")
print(som.hits(frame))

# %% Three groups of nodes (Ward's clustering of the prototypes).
groups = som.group(3)
print("average silhouette", round(groups.silhouette, 3))

# %% The scene: a fish per flower over the U-matrix, in the flowers' own
# units scaled for the fish (the mapping of iris_view.txt), as an RGB array
# and as a PNG file.
out = sys.argv[1] if len(sys.argv) > 1 else "iris.png"
rgb = shoalmark.render(som, frame.drop(columns="node"), scale=True, size=(1200, 900),
                       settings=os.path.join(examples, "settings", "iris_view.txt"), save=out)
print("picture", rgb.shape, "written to", out)
# In a notebook: import matplotlib.pyplot as plt; plt.imshow(rgb)
