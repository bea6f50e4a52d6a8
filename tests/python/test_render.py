"""shoalmark.render draws the picture `shoalmark-batch render` draws: the
same pixels, and with save= the same PNG file."""

import filecmp
import os
import unittest
import warnings

import numpy as np

import shoalmark
from batchrun import SETTINGS, ScratchTest, batch, example, messages, png_pixels, refusal

SIZE = (160, 120)
SIZE_ARG = "160x120"


def settings_file(name):
    return os.path.join(SETTINGS, name)


class SamePicture(ScratchTest):
    def check(self, batch_args, **render):
        theirs, ours = self.path("theirs.png"), self.path("ours.png")
        batch("render", *batch_args, "--size", SIZE_ARG, "-o", theirs)
        rgb = shoalmark.render(size=SIZE, save=ours, **render)
        self.assertEqual((rgb.shape, rgb.dtype), ((SIZE[1], SIZE[0], 3), np.uint8))
        self.assertTrue(filecmp.cmp(ours, theirs, shallow=False))
        return rgb, theirs

    def test_single_glyphs_on_the_nodes_have_the_batch_pixels(self):
        rgb, theirs = self.check(
            ["--som", example("example_som.sm"), "--settings",
             settings_file("example_som_umatrix.txt")],
            som=example("example_som.sm"), settings=settings_file("example_som_umatrix.txt"))
        np.testing.assert_array_equal(rgb, png_pixels(theirs))
        self.assertGreater(len(np.unique(rgb.reshape(-1, 3), axis=0)), 50)

    def test_data_above_the_map_views_and_cluster_terrain(self):
        som = shoalmark.SOM.load(example("example_som.sm"))
        data = shoalmark.read(example("example_data.sm"))
        clusters = shoalmark.read(example("example_clusters.sm"))
        # The settings file's terrain is the cluster plane, which needs its set.
        common = ["--som", example("example_som.sm"), "--data", example("example_data.sm"),
                  "--settings", settings_file("example_data_clusters.txt"),
                  "--cluster", example("example_clusters.sm")]
        cases = [
            ([], {"cluster": clusters}),
            (["--view", "top", "--seed", 9], {"cluster": clusters, "view": "top", "seed": 9}),
            (["--extra", example("example_data.sm"), "--budget", 200],
             {"cluster": clusters, "extra": data, "budget": 200}),
            (["--type", 0, "--view", "oblique", "--all"], {"cluster": clusters, "type": 0,
                                                           "view": "oblique", "budget": "all"}),
            (["--no-boundaries", "--view", "map"], {"cluster": clusters, "boundaries": False,
                                                    "view": "map"}),
        ]
        for extra_args, extra in cases:
            with self.subTest(args=extra_args), warnings.catch_warnings():
                warnings.simplefilter("ignore")
                self.check(common + extra_args, som=som, data=data,
                           settings=settings_file("example_data_clusters.txt"), **extra)

    def test_values_as_loaded_and_a_settings_mapping(self):
        iris = shoalmark.read(example("iris.csv"))
        som = shoalmark.SOM.load(example("iris-som.sm"))
        args = ["--som", example("iris-som.sm"), "--data", example("iris.csv"), "--settings",
                settings_file("iris_view.txt"), "--scale"]
        rgb, theirs = self.check(args, som=som, data=iris, settings=settings_file("iris_view.txt"),
                                 scale=True)
        # The same record as keywords: the mapping and the numbers of the file.
        with open(settings_file("iris_view.txt")) as f:
            lines = f.read().split("\n")
        numbers = [float(v) for v in lines[20:26]]
        keys = {"mapping": [int(v) for v in lines[2:19]], "terrain": int(lines[19]),
                "height": numbers[0], "node_distance": None if numbers[1] < 0 else numbers[1],
                "hsi": numbers[2] == 2, "radius": None if numbers[3] < 0 else numbers[3],
                "glyph_size": (numbers[4], numbers[5]), "relief": 15}
        np.testing.assert_array_equal(
            shoalmark.render(som, iris.to_pandas(), settings=keys, scale=True, size=SIZE), rgb)

    def test_labels_groups_hits_and_the_map_view(self):
        iris = shoalmark.read(example("iris.csv"))
        som = shoalmark.SOM.load(example("iris-som.sm"))
        groups = som.group(3)
        groups_path = self.path("groups.sm")
        shoalmark.write(groups_path, groups)
        common = ["--som", example("iris-som.sm"), "--data", example("iris.csv"), "--settings",
                  settings_file("iris_view.txt"), "--scale"]
        cases = [
            (["--labels", example("iris.csv"), "--fish-colour", "labels", "--terrain", "labels",
              "--view", "map"],
             {"labels": True, "fish_colour": "labels", "terrain": "labels", "view": "map"}),
            (["--labels", example("iris.csv"), "--terrain", "labels", "--no-boundaries"],
             {"labels": iris.labels, "terrain": "labels", "boundaries": False}),
            (["--cluster", groups_path, "--terrain", "cluster", "--view", "map"],
             {"cluster": groups, "terrain": "cluster", "view": "map"}),
            (["--terrain", "hits", "--view", "top"], {"terrain": "hits", "view": "top"}),
            (["--terrain", "error"], {"settings": {"file": settings_file("iris_view.txt"),
                                                   "terrain": "error"}}),
        ]
        for extra_args, extra in cases:
            with self.subTest(args=extra_args):
                extra.setdefault("settings", settings_file("iris_view.txt"))
                self.check(common + extra_args, som=som, data=iris, scale=True, **extra)

    def test_raw_data_on_a_standardized_map(self):
        # Winners in the map's units, the node error too, and the legend's
        # note also as a warning, as the batch program says it.
        som_path = self.path("std.sm")
        batch("train", example("iris.csv"), "-W", 6, "-H", 5, "--hex", "--epochs", 10,
              "--standardize", "-o", som_path)
        args = ["--som", som_path, "--data", example("iris.csv"), "--settings",
                settings_file("iris_view.txt"), "--scale", "--terrain", "error"]
        theirs = self.path("theirs.png")
        run = batch("render", *args, "--size", SIZE_ARG, "-o", theirs)
        with warnings.catch_warnings(record=True) as said:
            warnings.simplefilter("always")
            rgb = shoalmark.render(shoalmark.SOM.load(som_path), example("iris.csv"),
                                   settings=settings_file("iris_view.txt"), scale=True,
                                   terrain="error", size=SIZE)
        np.testing.assert_array_equal(rgb, png_pixels(theirs))
        self.assertEqual([str(w.message) for w in said], messages(run))
        self.assertEqual([str(w.message) for w in said],
                         ["data standardized as the map was trained"])
        # The node error of raw data is that of the data standardized: the
        # colour bar at the foot of the picture says the same range.
        som = shoalmark.SOM.load(som_path)
        iris = shoalmark.read(example("iris.csv"))
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            raw = shoalmark.render(som, iris, terrain="error", size=(320, 240))
        standardized = shoalmark.render(som, som.transform.apply(iris), terrain="error",
                                        size=(320, 240))
        np.testing.assert_array_equal(raw[200:], standardized[200:])

    def test_a_sample_is_said(self):
        data = shoalmark.read(example("example_data.sm"))
        som = shoalmark.read(example("example_som.sm"))
        run = batch("render", "--som", example("example_som.sm"), "--data",
                    example("example_data.sm"), "--settings",
                    settings_file("example_data_clusters.txt"), "--cluster",
                    example("example_clusters.sm"), "--budget", 100, "--size",
                    SIZE_ARG, "-o", self.path("b.png"))
        with warnings.catch_warnings(record=True) as said:
            warnings.simplefilter("always")
            shoalmark.render(som, data, settings=settings_file("example_data_clusters.txt"),
                             cluster=shoalmark.read(example("example_clusters.sm")),
                             budget=100, size=SIZE)
        self.assertEqual([str(w.message) for w in said],
                         [line.replace("--all", "budget='all'") for line in messages(run)])


class Refusals(ScratchTest):
    def test_refused_with_the_batch_programs_line(self):
        iris = ["--som", example("iris-som.sm"), "--data", example("iris.csv"), "--settings",
                settings_file("iris_view.txt")]
        out_of_range = refusal("render", *iris, "-o", self.path("x.png"))
        with self.assertRaises(ValueError) as caught:
            shoalmark.render(example("iris-som.sm"), example("iris.csv"),
                             settings=settings_file("iris_view.txt"), size=SIZE)
        self.assertEqual(str(caught.exception), out_of_range.replace("--scale", "scale=True"))
        with self.assertRaises(IsADirectoryError) as caught:
            shoalmark.render(example("iris-som.sm"), example("iris.csv"), scale=True,
                             settings=settings_file("iris_view.txt"), size=SIZE, save=self.dir)
        self.assertEqual(str(caught.exception), refusal("render", *iris, "--scale", "-o",
                                                        self.dir))
        bad = self.path("bad.txt")
        with open(bad, "w") as f:
            f.write("a\nb\n1\n")
        with self.assertRaises(ValueError) as caught:
            shoalmark.render(example("iris-som.sm"), settings=bad, size=SIZE)
        self.assertEqual(str(caught.exception),
                         refusal("render", "--som", example("iris-som.sm"), "--settings", bad,
                                 "-o", self.path("x.png")))
        cases = [
            (dict(type=1), "render of type 1 needs data"),
            (dict(size=(8, 100)), "size takes (width, height), each from 16 to 8192, not (8, 100)"),
            (dict(settings={"terrain": "hills"}),
             "the setting terrain takes 'umatrix', 'component', 'cluster', 'labels', 'hits', "
             "'error', not 'hills'"),
            (dict(terrain="relief"), "terrain takes 'umatrix', 'component', 'cluster', 'labels', "
             "'hits', 'error', not 'relief'"),
            (dict(view="side"), "view takes 'oblique', 'top' or 'map', not 'side'"),
            (dict(data=example("iris.csv"), fish_colour="rainbow", scale=True),
             "fish_colour takes 'mapping' or 'labels', not 'rainbow'"),
            (dict(labels=["a"]), "labels names the labels of the data's tuples: it needs data"),
            (dict(settings={"mapping": {17: 0}}),
             "the mapping names parameter 17, but the fish's run from 0 to 16"),
            (dict(settings={"tilt": 3}), "unknown setting 'tilt' (known: file, mapping, terrain, "
             "component, colours, fish_size, height, relief, node_distance, radius, glyph_size, "
             "hsi, defaults)"),
        ]
        for keywords, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(ValueError) as caught:
                    shoalmark.render(example("iris-som.sm"), **keywords)
                self.assertEqual(str(caught.exception), message)
        self.assertFalse(os.path.exists(self.path("x.png")))

    def test_sets_that_do_not_fit_are_refused(self):
        iris = ["--som", example("iris-som.sm"), "--data", example("iris.csv"), "--settings",
                settings_file("iris_view.txt"), "--scale"]
        labels_path = self.path("species.sm")
        data = shoalmark.read(example("iris.csv"))
        labels = data.label_sets[0]
        species = shoalmark.DataSet(labels.values, "CLUSTER", "species", labels.names,
                                    labels.texts)
        shoalmark.write(labels_path, species)
        # A set of one value per tuple is no cluster plane.
        with self.assertRaises(ValueError) as caught:
            shoalmark.render(example("iris-som.sm"), data, cluster=species,
                             settings=settings_file("iris_view.txt"), scale=True, size=SIZE)
        self.assertEqual(str(caught.exception),
                         refusal("render", *iris, "--cluster", labels_path, "-o",
                                 self.path("x.png")))
        # ... nor a set of one value per node the labels of the tuples.
        som = shoalmark.SOM.load(example("iris-som.sm"))
        with self.assertRaises(ValueError) as caught:
            shoalmark.render(som, data, labels=som.group(3), scale=True, size=SIZE,
                             settings=settings_file("iris_view.txt"))
        self.assertEqual(str(caught.exception),
                         "iris som 10x8 groups 3: holds no labels set (texts, one value per "
                         "tuple) for the 150 tuples of data; a set of one value per node of the "
                         "map is cluster=")


if __name__ == "__main__":
    unittest.main()
