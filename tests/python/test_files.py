"""shoalmark.read and shoalmark.write against the batch program's files:
every format it reads gives the values, names and labels its own CSV
output holds, and every format it writes gives the bytes `convert` writes."""

import filecmp
import gzip
import os
import struct
import unittest
import warnings

import numpy as np

import shoalmark
from batchrun import ScratchTest, batch, csv_table, example, refusal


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

    def check_against_batch(self, path, expected_type):
        ds = shoalmark.read(path)
        self.assertEqual(ds.type, expected_type)
        self.assertEqual(ds.values.dtype, np.float32)
        self.assertTrue(ds.values.flags.c_contiguous)
        csv = self.path("batch.csv")
        batch("convert", path, csv)
        header, values = csv_table(csv)
        np.testing.assert_array_equal(ds.values, values)
        self.assertEqual(ds.column_names(), header)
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
        for companion in (".names", ".labels"):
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
        ]
        for source, name in cases:
            with self.subTest(name=name):
                self.check_same_files(source, name)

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
        self.assertEqual(list(frame.columns),
                         ["sepal length", "sepal width", "petal length", "petal width",
                          "labels"])
        self.assertEqual(frame["labels"].iloc[100], "virginica")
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
            f.write("a,b\n1,2\n3,n/a\n")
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
        nan = shoalmark.DataSet(np.array([[1.0, np.nan]]), name="holes")
        with self.assertRaises(ValueError) as caught:
            shoalmark.write(self.path("holes.csv"), nan)
        self.assertIn("not written: the data set \"holes\" holds a value that is not a finite "
                      "number", str(caught.exception))
        self.assertFalse(os.path.exists(self.path("holes.csv")))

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
