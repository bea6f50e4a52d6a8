"""shoalmark.read and shoalmark.write against the batch program's files:
every format it reads gives the values, names, labels and row names its
own CSV output holds, and every format it writes gives the bytes (and
companions) `convert` writes."""

import filecmp
import gzip
import os
import struct
import unittest
import warnings

import numpy as np

import shoalmark
from batchrun import ScratchTest, batch, csv_frame, csv_label_columns, csv_table, example, \
    refusal

FIXTURES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data",
                        "fixtures")
COMPANIONS = (".names", ".labels", ".transform", ".topology")


def ml_file(path, values, inputs, compressed=True):
    """An ML data set file ("CDataset 0.1") as the README describes it."""
    header = b"CDataset 0.1\0"
    info = b"info\0"
    n, width = values.shape
    body = struct.pack("<I", len(header)) + header + struct.pack(
        "<IIIII", n, 5, inputs, width - inputs, len(info)) + info + \
        values.astype("<f4").tobytes()
    with (gzip.open if compressed else open)(path, "wb") as f:
        f.write(body)


class ReadEveryFormat(ScratchTest):
    """Each file is read by the module and converted to CSV by the batch
    program; the two must hold the same floats and component names."""

    def check_against_batch(self, path, expected_type, *convert, **read):
        ds = shoalmark.read(path, **read)
        self.assertEqual(ds.type, expected_type)
        self.assertEqual(ds.values.dtype, np.float32)
        self.assertTrue(ds.values.flags.c_contiguous)
        csv = self.path("batch.csv")
        batch("convert", path, csv, *convert)
        header, values = csv_table(csv, ds.shape[1])
        np.testing.assert_array_equal(ds.values, values)
        self.assertEqual(ds.column_names(), header)
        # The label columns `convert` keeps, named as the file named them.
        columns = csv_label_columns(csv, ds.shape[1])
        self.assertEqual(list(columns), [s.names[0] or "label" + (f" {i + 1}" if i else "")
                                         for i, s in enumerate(ds.label_sets)])
        for s, texts in zip(ds.label_sets, columns.values()):
            self.assertEqual(s.labels, texts)
        index = csv_frame(csv).index
        if ds.row_names is None:
            self.assertIsInstance(index, __import__("pandas").RangeIndex)
        else:
            self.assertEqual([str(n) for n in ds.row_names], [str(n) for n in index])
        return ds

    def test_native_files_with_their_companions(self):
        som = self.check_against_batch(example("iris-som.sm"), "SOM")
        self.assertEqual((som.width, som.height), (10, 8))
        self.assertEqual(som.names, ["sepal length", "sepal width", "petal length",
                                     "petal width"])
        self.check_against_batch(example("example_data.sm"), "DATA")
        clusters = self.check_against_batch(example("example_clusters.sm"), "CLUSTER")
        self.assertEqual(clusters.names, [""] * clusters.shape[1])

    def test_csv_with_a_label_column(self):
        iris = self.check_against_batch(example("iris.csv"), "DATA")
        self.assertEqual(iris.name, "iris")
        self.assertEqual(len(iris.label_sets), 1)
        labels = iris.label_sets[0]
        self.assertEqual((labels.name, labels.type, labels.texts),
                         ("iris labels", "CLUSTER", ["setosa", "versicolor", "virginica"]))
        self.assertEqual(iris.labels[:1] + iris.labels[-1:], ["setosa", "virginica"])
        # The labels set's values are what the program stores and writes.
        csv = self.path("labels.csv")
        shoalmark.write(csv, labels)
        with open(csv) as f:
            self.assertEqual(f.read().splitlines()[1:3], ["setosa", "setosa"])
        self.assertEqual([s.name for s in shoalmark.read_all(example("iris.csv"))],
                         ["iris", "iris labels"])

    def test_sompak_codebook_and_data_file(self):
        cod = self.check_against_batch(example("example_som_hexa.cod"), "SOM")
        self.assertEqual((cod.width, cod.height, cod.topology, cod.neighbourhood),
                         (12, 10, "hexa", "gaussian"))
        dat = self.path("iris.dat")
        batch("convert", example("iris.csv"), dat)
        data = self.check_against_batch(dat, "DATA")
        self.assertEqual(data.labels, shoalmark.read(example("iris.csv")).labels)
        # SOM_PAK's "x" is a missing value.
        with open(dat) as f:
            lines = f.read().splitlines()
        lines[3] = "x " + lines[3].split(" ", 1)[1]
        holes = self.path("holes.dat")
        with open(holes, "w") as f:
            f.write("\n".join(lines) + "\n")
        data = self.check_against_batch(holes, "DATA")
        self.assertTrue(data.missing)
        self.assertEqual(np.isnan(data.values).sum(), 1)

    def test_missing_values_row_names_and_decimal_commas(self):
        # As pandas and R write them: an index or row names under an empty
        # header, empty cells and NA, decimal commas in a ";" file.
        cases = [
            (',a,b,kind\n0,1.5,,x\n1,NA,2,y\n2,3,4,x\n', range(0, 3)),
            ('"";"a";"b";"kind"\n"r1";1,5;NA;"x"\n"r2";n/a;2;"y"\n"r3";3;4,25;"x"\n',
             ["r1", "r2", "r3"]),
        ]
        for i, (text, names) in enumerate(cases):
            with self.subTest(text=text):
                path = self.path(f"frame{i}.csv")
                with open(path, "w") as f:
                    f.write(text)
                ds = self.check_against_batch(path, "DATA")
                self.assertEqual(ds.row_names, names)
                self.assertTrue(ds.missing)
                np.testing.assert_array_equal(np.isnan(ds.values),
                                              [[False, True], [True, False], [False, False]])
                frame = ds.to_pandas()
                self.assertEqual(list(frame.index), list(names))
                self.assertEqual(list(frame.columns), ["a", "b", "kind"])
                back = shoalmark.DataSet.from_pandas(frame, name=f"frame{i}")
                # pandas' own numbering 0, 1, 2 names no rows.
                self.assertEqual(back.row_names, None if i == 0 else names)
        layout = shoalmark.csv_layout(self.path("frame1.csv"))
        self.assertEqual((layout.delimiter, layout.decimal, layout.header),
                         (";", ",", True))
        self.assertEqual([(c.name, c.role) for c in layout.columns],
                         [("", "row names"), ("a", "number"), ("b", "number"),
                          ("kind", "label")])
        self.assertIn("decimal commas", layout.summary)

    def test_columns_chosen_as_convert_chooses_them(self):
        path = self.path("table.csv")
        with open(path, "w") as f:
            f.write("id,a,b,c,code\n7,1,2,3,10\n8,4,5,6,20\n9,7,8,9,10\n")
        cases = [
            ({"columns": ["a", 3]}, ["--columns", "a,4"]),
            ({"labels": "code"}, ["--labels", "code"]),
            ({"row_names": True, "labels": 4, "columns": ["b", "c"]},
             ["--row-names", "--labels", "5", "--columns", "b,c"]),
        ]
        for keywords, options in cases:
            with self.subTest(options=options):
                self.check_against_batch(path, "DATA", *options, **keywords)
        ds = shoalmark.read(path, row_names=True, labels="code")
        self.assertEqual((ds.row_names, ds.names, ds.labels), (range(7, 10), ["a", "b", "c"],
                                                                ["10", "20", "10"]))
        # The same through a layout changed by hand.
        layout = shoalmark.csv_layout(path)
        layout.columns[0].role = "row names"
        layout.columns[2].left_out = True
        ds = shoalmark.read(path, layout)
        self.assertEqual((ds.names, ds.row_names), (["a", "c", "code"], range(7, 10)))
        with self.assertRaises(ValueError) as caught:
            shoalmark.read(path, columns=["a", "z"])
        self.assertEqual(str(caught.exception),
                         refusal("convert", path, self.path("o.csv"), "--columns", "a,z")
                         .replace("--columns", "columns"))

    def test_ml_import_compressed_or_not(self):
        values = np.arange(30, dtype=np.float32).reshape(6, 5) / 7
        for compressed in (True, False):
            path = self.path(f"set{int(compressed)}.gz")
            ml_file(path, values, 3, compressed)
            ds = self.check_against_batch(path, "CLUSTER")
            np.testing.assert_array_equal(ds.values, values)

    def test_read_values_are_shared_not_copied(self):
        ds = shoalmark.read(example("example_data.sm"))
        # The array keeps the file's data alive; no copy is made on the way.
        self.assertFalse(ds.values.flags.owndata)
        self.assertIs(shoalmark.DataSet(ds.values).values, ds.values)


class WriteEveryFormat(ScratchTest):
    """write() gives the bytes (and companions) `shoalmark-batch convert` writes."""

    def check_same_files(self, source, name):
        ours, theirs = self.path("ours-" + name), self.path("batch-" + name)
        shoalmark.write(ours, shoalmark.read(source))
        batch("convert", source, theirs)
        self.assertTrue(filecmp.cmp(ours, theirs, shallow=False), name)
        for companion in COMPANIONS:
            self.assertEqual(os.path.exists(ours + companion),
                             os.path.exists(theirs + companion), name + companion)
            if os.path.exists(ours + companion):
                with open(ours + companion) as a, open(theirs + companion) as b:
                    # The first line names the data file by size and checksum: equal too.
                    self.assertEqual(a.read(), b.read(), name + companion)

    def test_native_csv_and_sompak(self):
        cases = [
            (example("iris.csv"), "iris.sm"),
            (example("iris.csv"), "iris.csv"),
            (example("iris.csv"), "iris.dat"),
            (example("iris-som.sm"), "som.sm"),
            (example("iris-som.sm"), "som.cod"),
            (example("example_som_hexa.cod"), "hexa.cod"),
            (example("example_som_hexa.cod"), "hexa.sm"),
            (example("example_clusters.sm"), "clusters.csv"),
            (os.path.join(FIXTURES, "kohonen_order_data.csv"), "named.csv"),
        ]
        for source, name in cases:
            with self.subTest(name=name):
                self.check_same_files(source, name)

    def test_transform_and_topology_companions(self):
        som_path = self.path("std.sm")
        batch("train", example("iris.csv"), "-W", 5, "-H", 4, "--hex", "--epochs", 5,
              "--standardize", "-o", som_path)
        som = shoalmark.read(som_path)
        self.assertEqual((som.topology, som.transform.verb, som.transform.trained_on),
                         ("hexa", "standardized", "iris standardized"))
        self.assertEqual([s["method"] for s in som.transform.steps], ["standardize"])
        for name in ("std.sm", "std.cod"):
            with self.subTest(name=name):
                self.check_same_files(som_path, name)
        # The transform's steps give the values R's scale() gives.
        iris = shoalmark.read(example("iris.csv"))
        X = iris.values.astype(np.float64)
        expected = (X - X.mean(axis=0)) / X.std(axis=0, ddof=1)
        np.testing.assert_allclose(som.transform.apply(iris).values, expected, rtol=1e-6,
                                   atol=1e-6)
        with self.assertRaises(ValueError) as caught:
            shoalmark.Transform("ShoalMark transform 1\nstep spin 0 3\n")
        self.assertIn("the transform does not read", str(caught.exception))


    def test_labels_set_with_its_texts_companion(self):
        labels = shoalmark.read(example("iris.csv")).label_sets[0]
        path = self.path("species.sm")
        shoalmark.write(path, labels)
        back = shoalmark.read(path)
        self.assertEqual(back.texts, labels.texts)
        self.assertEqual(back.labels, labels.labels)

    def test_arrays_and_data_frames(self):
        iris = shoalmark.read(example("iris.csv"))
        frame = iris.to_pandas()
        # The label column keeps its name, as pandas reads the file.
        self.assertEqual(list(frame.columns),
                         ["sepal length", "sepal width", "petal length", "petal width",
                          "species"])
        self.assertEqual(frame["species"].iloc[100], "virginica")
        back = shoalmark.DataSet.from_pandas(frame, name="iris")
        np.testing.assert_array_equal(back.values, iris.values)
        self.assertEqual(back.labels, iris.labels)
        ours, theirs = self.path("ours.dat"), self.path("theirs.dat")
        shoalmark.write(ours, frame, name="iris")
        batch("convert", example("iris.csv"), theirs)
        self.assertTrue(filecmp.cmp(ours, theirs, shallow=False))
        # A plain array with a description.
        path = self.path("map.cod")
        shoalmark.write(path, np.zeros((6, 2), np.float64), type="SOM", width=3, height=2,
                        topology="hexa", name="zeros")
        self.assertEqual((shoalmark.read(path).width, shoalmark.read(path).topology),
                         (3, "hexa"))


class Refusals(ScratchTest):
    """Files the program refuses are refused with its own line: OSError for
    the file, ValueError for its content."""

    def test_read_refusals(self):
        bad = self.path("bad.csv")
        with open(bad, "w") as f:
            f.write("a,b\n1,2\n3,4\n5,many\n")
        missing = self.path("missing.sm")
        cases = [(missing, FileNotFoundError), (self.dir, IsADirectoryError), (bad, ValueError)]
        for path, kind in cases:
            with self.subTest(path=path):
                with self.assertRaises(kind) as caught:
                    shoalmark.read(path)
                self.assertEqual(str(caught.exception),
                                 refusal("convert", path, self.path("out.sm")))
        self.assertEqual(caught.exception.__class__, ValueError)

    def test_write_refusals(self):
        iris = shoalmark.read(example("iris.csv"))
        with self.assertRaises(IsADirectoryError) as caught:
            shoalmark.write(self.dir, iris)
        self.assertEqual(str(caught.exception), refusal("convert", example("iris.csv"), self.dir))
        with self.assertRaises(ValueError) as caught:
            shoalmark.write(self.path("x.cod"), iris)
        self.assertEqual(str(caught.exception),
                         refusal("convert", example("iris.csv"), self.path("x.cod")))
        infinite = shoalmark.DataSet(np.array([[1.0, np.inf]]), name="holes")
        with self.assertRaises(ValueError) as caught:
            shoalmark.write(self.path("holes.csv"), infinite)
        self.assertIn("not written: the data set \"holes\" holds a value that is not a finite "
                      "number", str(caught.exception))
        self.assertFalse(os.path.exists(self.path("holes.csv")))
        # NaN is a missing value: CSV and .dat keep it, the native format
        # refuses it as `convert` does.
        csv = self.path("na.csv")
        with open(csv, "w") as f:
            f.write("a,b\n1,NA\n2,3\n")
        nan = shoalmark.DataSet(np.array([[1.0, np.nan], [2.0, 3.0]]), name="na", names=["a", "b"])
        shoalmark.write(self.path("ours.csv"), nan)
        batch("convert", csv, self.path("theirs.csv"))
        self.assertTrue(filecmp.cmp(self.path("ours.csv"), self.path("theirs.csv"),
                                    shallow=False))
        with self.assertRaises(ValueError) as caught:
            shoalmark.write(self.path("na.sm"), nan)
        self.assertEqual(str(caught.exception), refusal("convert", csv, self.path("na.sm")))

    def test_a_companion_ignored_is_a_warning(self):
        path = self.path("data.sm")
        shoalmark.write(path, shoalmark.DataSet(np.ones((2, 2)), names=["a", "b"]))
        with open(path + ".names", "w") as f:
            f.write("only one\n")
        with warnings.catch_warnings(record=True) as said:
            warnings.simplefilter("always")
            ds = shoalmark.read(path)
        self.assertEqual(ds.names, ["", ""])
        self.assertEqual([w.category for w in said], [shoalmark.ShoalmarkWarning])
        self.assertIn("ignored", str(said[0].message))


if __name__ == "__main__":
    unittest.main()
