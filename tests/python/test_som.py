"""shoalmark.SOM against the batch program and against numpy: the same
arguments train the map `shoalmark-batch train` writes, bit for bit, and
find the winners `winners` lists."""

import filecmp
import math
import os
import unittest
import warnings

import numpy as np

import shoalmark
from batchrun import ScratchTest, batch, csv_table, example, messages, refusal

FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data",
                        "fixtures")


def blobs(n=2000, dim=5, seed=7):
    """Gaussian clusters in `dim` components, float32."""
    rng = np.random.default_rng(seed)
    centres = rng.uniform(-5, 5, (6, dim))
    which = rng.integers(0, 6, n)
    return (centres[which] + rng.normal(0, 0.7, (n, dim))).astype(np.float32)


def numpy_winners(codebook, X):
    """The nearest prototype of every tuple by squared Euclidean distance in
    double precision, ties to the lower node; NaN components left out and
    the sum scaled by components / present components."""
    C = codebook.astype(np.float64)
    Xd = X[:, : C.shape[1]].astype(np.float64)
    present = ~np.isnan(Xd)
    diff = np.where(present[:, None, :], Xd[:, None, :] - C[None, :, :], 0.0)
    sums = (diff * diff).sum(axis=2)
    count = present.sum(axis=1)
    scale = np.where(count > 0, C.shape[1] / np.maximum(count, 1), np.nan)
    sums = sums * scale[:, None]
    winners = np.where(count > 0, np.argmin(np.nan_to_num(sums, nan=np.inf), axis=1), -1)
    distance = np.sqrt(np.where(count > 0, sums[np.arange(len(X)), np.maximum(winners, 0)],
                                np.nan))
    return winners, distance


class SameAsTheBatchProgram(ScratchTest):
    """Maps trained here and by `shoalmark-batch train` with the same
    arguments; the batch map is read back from CSV, which keeps every bit."""

    def setUp(self):
        super().setUp()
        self.data_path = self.path("blobs.csv")
        self.data = shoalmark.DataSet(blobs(), name="blobs", names=[f"x{i}" for i in range(5)])
        shoalmark.write(self.data_path, self.data)
        self.data = shoalmark.read(self.data_path)

    def batch_map(self, *args):
        out = self.path("map.csv")
        run = batch("train", self.data_path, "-o", out, *args)
        _, codebook = csv_table(out)
        return codebook, run.stdout

    def test_fit_gives_the_batch_map_bit_for_bit(self):
        cases = [
            ((9, 7, "rect"), {}, ["-W", 9, "-H", 7]),
            ((8, 6, "hexa"), {"epochs": 40}, ["-W", 8, "-H", 6, "--hex", "--epochs", 40]),
            ((6, 6, "rect"), {"seed": 5, "epochs": 20}, ["-W", 6, "-H", 6, "--seed", 5,
                                                         "--epochs", 20]),
            ((5, 4, "rect"), {"start": "random", "radius": (2.5, 0.5), "epochs": 15},
             ["-W", 5, "-H", 4, "--random-start", "--start-radius", 2.5, "--end-radius", 0.5,
              "--epochs", 15]),
            ((7, 3, "hexa"), {"radius": (None, 0), "threads": 1, "epochs": 12},
             ["-W", 7, "-H", 3, "--hex", "--end-radius", 0, "--threads", 1, "--epochs", 12]),
        ]
        for (w, h, topology), fit, args in cases:
            with self.subTest(args=args):
                som = shoalmark.SOM(w, h, topology).fit(self.data, **fit)
                codebook, said = self.batch_map(*args)
                np.testing.assert_array_equal(som.codebook, codebook)
                self.assertEqual(said.splitlines()[:2],
                                 [f"quantisation error: {som.quantization_error_:.6g}",
                                  f"topographic error: {som.topographic_error_:.6g}"])

    def test_missing_values_train_and_win_as_in_the_batch_program(self):
        X = self.data.values.copy()
        X[np.random.default_rng(9).random(X.shape) < 0.1] = np.nan
        X[3] = np.nan
        holes = self.path("holes.csv")
        shoalmark.write(holes, shoalmark.DataSet(X, name="holes", names=self.data.names))
        with open(holes) as f:
            self.assertIn("NA", f.read())
        read = shoalmark.read(holes)
        self.assertTrue(read.missing)
        with warnings.catch_warnings(record=True) as said:
            warnings.simplefilter("always")
            som = shoalmark.SOM(6, 5).fit(read, epochs=8)
        out = self.path("map.cod")
        run = batch("train", holes, "-W", 6, "-H", 5, "--epochs", 8, "-o", out)
        np.testing.assert_array_equal(som.codebook, shoalmark.read(out).values)
        self.assertEqual([str(w.message) for w in said], messages(run))
        table = self.path("winners.csv")
        run = batch("winners", out, holes, "-o", table)
        with warnings.catch_warnings(record=True) as said:
            warnings.simplefilter("always")
            winners = som.winners(X)
        self.assertEqual([str(w.message) for w in said], messages(run))
        import pandas as pd

        nodes = pd.read_csv(table)["node index"]
        np.testing.assert_array_equal(winners, nodes.fillna(-1).astype(int))

    def test_saved_map_is_the_batch_file(self):
        # With its companions: names, the topology, and the transform that
        # names the set it was trained on (and, standardized, its steps).
        for fit, option in [({}, []), ({"standardize": True}, ["--standardize"]),
                            ({"normalize": True}, ["--normalize"])]:
            som = shoalmark.SOM(6, 5, "hexa").fit(self.data, epochs=10, **fit)
            for name in ("map.sm", "map.cod"):
                with self.subTest(name=name, option=option):
                    ours, theirs = self.path("ours-" + name), self.path("theirs-" + name)
                    som.save(ours)
                    batch("train", self.data_path, "-W", 6, "-H", 5, "--hex", "--epochs", 10,
                          "-o", theirs, *option)
                    self.assertTrue(filecmp.cmp(ours, theirs, shallow=False))
                    for companion in (".names", ".topology", ".transform"):
                        self.assertEqual(os.path.exists(ours + companion),
                                         os.path.exists(theirs + companion), companion)
                        if os.path.exists(ours + companion):
                            self.assertTrue(filecmp.cmp(ours + companion, theirs + companion,
                                                        shallow=False), companion)
                    with open(ours + ".names") if name.endswith(".sm") else open(ours) as f:
                        self.assertIn("x4", f.read())
                    back = shoalmark.SOM.load(ours)
                    self.assertEqual((back.topology, back.transform, back.trained_on),
                                     ("hexa", som.transform, som.trained_on))
        self.assertEqual(som.trained_on, "blobs normalized")
        self.assertEqual(som.transform.verb, "normalized")

    def test_raw_data_win_in_the_maps_units(self):
        # A map trained on standardized data finds raw data's winners as
        # `winners` does, and as those of the standardized data.
        som_path = self.path("std.sm")
        batch("train", self.data_path, "-W", 7, "-H", 5, "--epochs", 10, "--standardize",
              "-o", som_path)
        som = shoalmark.SOM.load(som_path)
        table = self.path("winners.csv")
        run = batch("winners", som_path, self.data_path, "-o", table)
        with warnings.catch_warnings(record=True) as said:
            warnings.simplefilter("always")
            winners, distances = som.winners(self.data, return_distance=True)
        self.assertEqual([str(w.message) for w in said], messages(run))
        self.assertEqual([str(w.message) for w in said],
                         ["data standardized as the map was trained"])
        _, rows = csv_table(table)
        np.testing.assert_array_equal(winners, rows[:, 3])
        with open(table) as f:
            written = [line.rsplit(",", 1)[1] for line in f.read().splitlines()[1:]]
        self.assertEqual(written, [f"{d:.9g}" for d in distances])
        standardized = som.transform.apply(self.data)
        self.assertEqual(standardized.transform.verb, "standardized")
        with warnings.catch_warnings(record=True) as said:
            warnings.simplefilter("always")
            np.testing.assert_array_equal(som.winners(standardized), winners)
        self.assertEqual(said, [])
        self.assertEqual(som.quantization_error(self.data),
                         som.quantization_error(standardized))
        # Components named otherwise are refused with the batch program's words.
        other = self.path("other.csv")
        renamed = shoalmark.DataSet(self.data.values, name="other",
                                    names=["x0", "x1", "y", "x3", "x4"])
        shoalmark.write(other, renamed)
        with self.assertRaises(ValueError) as caught:
            som.winners(renamed)
        self.assertEqual(str(caught.exception).split(": ", 1)[1],
                         refusal("winners", som_path, other, "-o", table).split(": ", 1)[1])

    def test_winners_and_hits_are_the_batch_tables(self):
        som_path = self.path("map.cod")
        batch("train", self.data_path, "-W", 8, "-H", 6, "--epochs", 10, "-o", som_path)
        som = shoalmark.SOM.load(som_path)
        table = self.path("winners.csv")
        batch("winners", som_path, self.data_path, "-o", table)
        header, rows = csv_table(table)
        self.assertEqual(header, ["tuple", "node column", "node row", "node index", "distance"])
        winners, distances = som.winners(self.data, return_distance=True)
        self.assertEqual(winners.dtype, np.int32)
        np.testing.assert_array_equal(winners, rows[:, 3])
        np.testing.assert_array_equal(winners % 8, rows[:, 1])
        with open(table) as f:
            written = [line.rsplit(",", 1)[1] for line in f.read().splitlines()[1:]]
        self.assertEqual(written, [f"{d:.9g}" for d in distances])
        np.testing.assert_array_equal(som.predict(self.data), winners)
        refit = shoalmark.SOM(8, 6).fit_predict(self.data, epochs=10)
        np.testing.assert_array_equal(refit, winners)
        batch("winners", som_path, self.data_path, "-o", table, "--hits")
        _, hits = csv_table(table)
        np.testing.assert_array_equal(som.hits(self.data).ravel(), hits[:, 3])

    def test_groups_are_the_batch_cluster_set(self):
        som_path = self.path("map.sm")
        batch("train", self.data_path, "-W", 8, "-H", 6, "--epochs", 10, "-o", som_path)
        som = shoalmark.SOM.load(som_path)
        for extra, kw in [([], {}), (["--contiguous"], {"contiguous": True}),
                          (["--method", "kmeans", "--seed", 3], {"method": "kmeans", "seed": 3})]:
            with self.subTest(extra=extra):
                theirs, ours = self.path("theirs.sm"), self.path("ours.sm")
                run = batch("group", som_path, "-k", 4, "-o", theirs, *extra)
                groups = som.group(4, **kw)
                shoalmark.write(ours, groups)
                self.assertTrue(filecmp.cmp(ours, theirs, shallow=False))
                self.assertEqual(run.stdout.splitlines()[0],
                                 f"average silhouette: {groups.silhouette:.6g}")
                self.assertEqual(sorted(set(groups.groups)), [0, 1, 2, 3])
                self.assertEqual(groups.labels[0], "group 1")


class SameAsNumpy(unittest.TestCase):
    def setUp(self):
        self.X = blobs(3000, 6, seed=11)
        self.som = shoalmark.SOM(10, 7).fit(self.X, epochs=8)

    def test_winners_distances_and_errors(self):
        winners, distances = self.som.winners(self.X, return_distance=True)
        expected, expected_distance = numpy_winners(self.som.codebook, self.X)
        np.testing.assert_array_equal(winners, expected)
        np.testing.assert_allclose(distances, expected_distance, rtol=1e-12)
        self.assertAlmostEqual(self.som.quantization_error(self.X), expected_distance.mean(),
                               places=6)
        self.assertEqual(self.som.quantization_error(self.X), self.som.quantization_error_)
        self.assertEqual(self.som.topographic_error(self.X), self.som.topographic_error_)
        column, row = self.som.winner(self.X[17])
        self.assertEqual(row * 10 + column, expected[17])

    def test_wider_data_use_the_maps_components(self):
        wider = np.hstack([self.X, np.full((len(self.X), 2), 99, np.float32)])
        with warnings.catch_warnings(record=True) as said:
            warnings.simplefilter("always")
            np.testing.assert_array_equal(self.som.winners(wider), self.som.winners(self.X))
        self.assertEqual([str(w.message) for w in said],
                         ["winners from the first 6 of 8 components"])

    def test_nan_is_a_missing_value(self):
        X = self.X.copy()
        rng = np.random.default_rng(3)
        X[rng.random(X.shape) < 0.15] = np.nan
        X[5] = np.nan
        with warnings.catch_warnings(record=True) as said:
            warnings.simplefilter("always")
            winners, distances = self.som.winners(X, return_distance=True)
        self.assertEqual([str(w.message) for w in said], ["1 tuple has no values: no winner"])
        expected, expected_distance = numpy_winners(self.som.codebook, X)
        np.testing.assert_array_equal(winners, expected)
        np.testing.assert_allclose(distances, expected_distance, rtol=1e-12)
        self.assertEqual(winners[5], -1)
        self.assertTrue(math.isnan(distances[5]))
        self.assertIsNone(self.som.winner(X[5]))
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            self.assertEqual(self.som.hits(X).sum(), len(X) - 1)
        # Training takes them too, and leaves the empty tuple out.
        with warnings.catch_warnings(record=True) as said:
            warnings.simplefilter("always")
            trained = shoalmark.SOM(6, 5).fit(X, epochs=5)
        self.assertTrue(np.isfinite(trained.codebook).all())
        self.assertIn("1 tuples have no values", str(said[0].message))

    def test_umatrix_is_the_mean_distance_to_the_neighbours(self):
        for topology in ("rect", "hexa"):
            with self.subTest(topology=topology):
                som = shoalmark.SOM(6, 5, topology).fit(self.X, epochs=4)
                nodes = som.codebook.astype(np.float64).reshape(5, 6, -1)
                expected = np.zeros((5, 6))
                for j in range(5):
                    for i in range(6):
                        if topology == "rect":
                            near = [(i - 1, j), (i + 1, j), (i, j - 1), (i, j + 1)]
                        else:
                            s = 0 if j % 2 else -1
                            near = [(i - 1, j), (i + 1, j), (i + s, j - 1), (i + s + 1, j - 1),
                                    (i + s, j + 1), (i + s + 1, j + 1)]
                        d = [np.linalg.norm(nodes[j, i] - nodes[b, a]) for a, b in near
                             if 0 <= a < 6 and 0 <= b < 5]
                        expected[j, i] = np.mean(d)
                np.testing.assert_allclose(som.umatrix(), expected, rtol=1e-5)


class NodeFigures(unittest.TestCase):
    """Hits, node error and the majority label per node against numpy, on the
    bundled iris data and a hexagonal map, with and without missing values."""

    def setUp(self):
        self.iris = shoalmark.read(example("iris.csv"))
        self.som = shoalmark.SOM(6, 5, "hexa").fit(self.iris, epochs=10)

    def test_node_error_and_majority_labels(self):
        X = self.iris.values.copy()
        rng = np.random.default_rng(5)
        X[rng.random(X.shape) < 0.1] = np.nan
        X[7] = np.nan
        holes = shoalmark.DataSet(X, name="iris", names=self.iris.names,
                                  label_sets=self.iris.label_sets)
        for data in (self.iris, holes):
            with self.subTest(missing=data is holes), warnings.catch_warnings():
                warnings.simplefilter("ignore")
                winners, distances = self.som.winners(data, return_distance=True)
                error = self.som.node_error(data)
                majority, mixed = self.som.node_labels(data, return_mixed=True)
                counts = self.som.labels_map(data)
            won = winners >= 0
            hits = np.bincount(winners[won], minlength=30)
            expected = np.full(30, np.nan)
            expected[hits > 0] = (np.bincount(winners[won], weights=distances[won], minlength=30)
                                  / np.maximum(hits, 1))[hits > 0]
            np.testing.assert_allclose(error.ravel(), expected, rtol=1e-12)
            self.assertEqual(np.isnan(error).sum(), (hits == 0).sum())
            labels = np.array(self.iris.labels)
            for node in range(30):
                texts, n = np.unique(labels[winners == node], return_counts=True)
                column, row = node % 6, node // 6
                if len(texts) == 0:
                    self.assertIsNone(majority[row, column])
                    self.assertNotIn((column, row), counts)
                    continue
                self.assertEqual(dict(counts[(column, row)]), dict(zip(texts, n)))
                best = texts[n == n.max()]
                self.assertEqual(mixed[row, column], len(best) > 1)
                # A tie goes to the label seen first in the data.
                first = min(best, key=self.iris.label_sets[0].texts.index)
                self.assertEqual(majority[row, column], first)

    def test_labels_given_otherwise(self):
        majority = self.som.node_labels(self.iris)
        np.testing.assert_array_equal(self.som.node_labels(self.iris.values, self.iris.labels),
                                      majority)
        np.testing.assert_array_equal(
            self.som.node_labels(self.iris.to_pandas(), self.iris.label_sets[0]), majority)
        with self.assertRaises(ValueError) as caught:
            self.som.node_labels(self.iris.values)
        self.assertEqual(str(caught.exception), "data set: has no labels (a column of texts); "
                                                "give labels=")


class FromKohonen(ScratchTest):
    """Maps from kohonen's codes, against the batch program's `convert --som`
    and against kohonen's own winners (a fixture made once with R)."""

    def test_kohonen_order(self):
        data = shoalmark.read(os.path.join(FIXTURES, "kohonen_order_data.csv"))
        for tag, topology, height in (("rect", "rect", 4), ("hex", "hexa", 3)):
            with self.subTest(topology=topology):
                codes = os.path.join(FIXTURES, f"kohonen_order_codes_{tag}.csv")
                som = shoalmark.SOM.from_kohonen(codes, 5, height, topology)
                theirs, ours = self.path("theirs.sm"), self.path("ours.sm")
                batch("convert", "--som", 5, height, *(["--hex"] if tag == "hex" else []),
                      "--order", "kohonen", codes, theirs)
                som.save(ours)
                self.assertTrue(filecmp.cmp(ours, theirs, shallow=False))
                with open(os.path.join(FIXTURES, f"kohonen_order_{tag}.txt")) as f:
                    classif = np.array(f.read().splitlines()[1].split(), dtype=int) - 1
                # kohonen's unit u is node (x, height - 1 - y); on a hexagonal
                # map of an odd number of rows the map is turned instead.
                x, y = classif % 5, classif // 5
                nodes = (y * 5 + 4 - x) if tag == "hex" else (height - 1 - y) * 5 + x
                np.testing.assert_array_equal(som.winners(data), nodes)
                frame = shoalmark.read(codes).to_pandas()
                from_frame = shoalmark.SOM.from_kohonen(frame, 5, height, topology)
                np.testing.assert_array_equal(from_frame.codebook, som.codebook)
                self.assertEqual(from_frame.names, ["alpha", "beta", "gamma"])
        with self.assertRaises(ValueError) as caught:
            shoalmark.SOM.from_kohonen(codes, 4, 3, "hexa")
        self.assertEqual(str(caught.exception),
                         refusal("convert", "--som", 4, 3, "--hex", "--order", "kohonen", codes,
                                 self.path("x.sm")))


class Inputs(unittest.TestCase):
    def test_float32_is_lent_and_float64_converted(self):
        X = blobs(500, 4)
        ds = shoalmark.DataSet(X)
        self.assertIs(ds.values, X)
        # The libraries read the caller's memory itself.
        self.assertEqual(shoalmark._core.lent_address(ds), X.__array_interface__["data"][0])
        double = shoalmark.DataSet(X.astype(np.float64))
        self.assertEqual(shoalmark._core.lent_address(double),
                         double.values.__array_interface__["data"][0])
        np.testing.assert_array_equal(double.values, X)
        som = shoalmark.SOM(5, 4).fit(X, epochs=5)
        from_double = shoalmark.SOM(5, 4).fit(X.astype(np.float64), epochs=5)
        np.testing.assert_array_equal(som.codebook, from_double.codebook)
        fortran = np.asfortranarray(X)
        np.testing.assert_array_equal(som.winners(fortran), som.winners(X))
        np.testing.assert_array_equal(som.get_weights()[1, 2], som.codebook[1 * 5 + 2])

    def test_data_frames(self):
        import pandas as pd

        X = blobs(400, 3)
        frame = pd.DataFrame(X.astype(np.float64), columns=["a", "b", "c"])
        frame["kind"] = np.where(X[:, 0] > 0, "right", "left")
        som = shoalmark.SOM(4, 4).fit(frame, epochs=5)
        self.assertEqual(som.names, ["a", "b", "c"])
        np.testing.assert_array_equal(som.codebook, shoalmark.SOM(4, 4).fit(X, epochs=5).codebook)
        np.testing.assert_array_equal(som.winners(frame), som.winners(X))

    def test_minisom_names(self):
        X = blobs(200, 3)
        som = shoalmark.SOM(4, 3).train_batch(X, 200 * 7)
        np.testing.assert_array_equal(som.codebook,
                                      shoalmark.SOM(4, 3).fit(X, epochs=7).codebook)


class BadInput(ScratchTest):
    """Refusals carry the batch program's words."""

    def test_refused_like_the_batch_program(self):
        labels = self.path("labels.csv")
        with open(labels, "w") as f:
            f.write("kind\nsmall\nlarge\nsmall\n")
        cases = [
            (lambda: shoalmark.SOM(3, 3).fit(shoalmark.read(labels)),
             refusal("train", labels, "-W", 3, "-H", 3, "-o", self.path("o.sm"))),
            (lambda: shoalmark.SOM(3, 3).fit(shoalmark.read(example("iris-som.sm"))),
             refusal("train", example("iris-som.sm"), "-W", 3, "-H", 3, "-o",
                     self.path("o.sm"))),
        ]
        for call, batch_line in cases:
            with self.subTest(batch_line=batch_line):
                with self.assertRaises(ValueError) as caught:
                    call()
                # The batch program names the file, the module the data set.
                self.assertEqual(str(caught.exception).split(": ", 1)[1],
                                 batch_line.split(": ", 1)[1])
        with self.assertRaises(ValueError) as caught:
            shoalmark.SOM(0, 3)
        self.assertEqual(str(caught.exception).replace("width", "option -W"),
                         refusal("train", labels, "-W", 0, "-H", 3, "-o", "x").replace("'", ""))
        # What no file can hold, the trainer refuses in its own words.
        bad = np.ones((4, 2), np.float32)
        bad[2, 1] = np.inf
        with self.assertRaises(ValueError) as caught:
            shoalmark.SOM(3, 3).fit(bad)
        self.assertEqual(str(caught.exception), "tuple 2, component 1 is not a finite number")

    def test_other_refusals(self):
        som = shoalmark.SOM(3, 3)
        cases = [
            (lambda: som.winners(np.ones((2, 2))), "the map has no codebook yet: fit it first"),
            (lambda: som.fit(np.ones((5, 2)), epochs=0),
             "epochs takes a whole number from 1 to 1000000, not 0"),
            (lambda: som.fit(np.ones((5, 2)), radius=(-1, 0)),
             "the start radius takes a number of at least 0, not -1"),
            (lambda: som.fit(np.ones((5, 2)), start="linear"),
             "start takes 'pca' or 'random', not 'linear'"),
            (lambda: shoalmark.SOM(2, 2).fit(np.ones((5, 3)), epochs=2).winners(np.ones((2, 2))),
             "2 components, fewer than the 3 of the SOM"),
            (lambda: shoalmark.SOM(2, 2).fit(np.ones((5, 3)), epochs=2).group(5),
             "k takes a whole number from 2 to 4, not 5"),
            (lambda: shoalmark.SOM(2, 2).fit(np.ones((5, 3)), epochs=2).group(2, seed=4),
             "seed works with method='kmeans' only"),
            (lambda: shoalmark.SOM(3, 3, "round"), "topology takes 'rect' or 'hexa', not 'round'"),
        ]
        for call, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(ValueError) as caught:
                    call()
                self.assertEqual(str(caught.exception), message)


if __name__ == "__main__":
    unittest.main()
