"""The Python module against the batch program, measured in the same run:

  * SOM.fit on 100,000 tuples x 20 components, a 30 x 30 map, 30 epochs
    (bench_train's case), against `shoalmark-batch train` on the same file
    with the same arguments (goal: at most 1.05 times its time). The batch
    run starts, reads the file, trains and writes the map; so does the
    Python run measured beside it (read + fit + save); fit alone is shown
    too, and the time of an epoch in each (runs of 30 epochs less runs of 1).
  * Handing a 10^6 x 10 float32 array over to the libraries (DataSet and
    the lending of its memory; goal: well under 1 ms, no copy), against a
    plain copy of the array and the conversion of the same array in float64.
  * MiniSom's documented batch training (train_batch), where MiniSom is
    installed; there is no Python package index here, so it is skipped
    unless a copy is at hand.

Run: PYTHONPATH=build/python /usr/bin/python3 bench/python/bench_python.py
(the batch program is found beside the module, or in $SHOALMARK_BATCH)."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import shoalmark

BATCH = os.environ.get("SHOALMARK_BATCH") or os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(shoalmark.__file__)))),
    "batch", "shoalmark-batch")


def median_time(run, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def ratio(what, ours, baseline, unit="ms", scale=1e3):
    print(f"{what:<52} {ours * scale:10.3f} {unit}   baseline {baseline * scale:10.3f} {unit}"
          f"   this/baseline {ours / baseline:7.3f}")


def clusters(n, dim, seed=2026):
    rng = np.random.default_rng(seed)
    centres = rng.uniform(-10, 10, (12, dim))
    spreads = rng.uniform(0.3, 2.0, 12)
    which = rng.integers(0, 12, n)
    return (centres[which] + rng.normal(size=(n, dim)) * spreads[which, None]).astype(np.float32)


def bench_fit(folder, repeats):
    data_path = os.path.join(folder, "train.csv")
    shoalmark.write(data_path, shoalmark.DataSet(clusters(100000, 20), name="train"))
    data = shoalmark.read(data_path)
    out_batch = os.path.join(folder, "batch.sm")
    out_python = os.path.join(folder, "python.sm")

    def batch(epochs):
        subprocess.run([BATCH, "train", data_path, "-W", "30", "-H", "30", "--epochs",
                        str(epochs), "-o", out_batch], check=True, capture_output=True)

    def python_whole():
        shoalmark.SOM(30, 30).fit(shoalmark.read(data_path), epochs=30).save(out_python)

    def python_fit(epochs):
        shoalmark.SOM(30, 30).fit(data, epochs=epochs)

    # Alternated, so that both see the same load of the shared machine.
    runs = {"batch 30": [], "batch 1": [], "whole": [], "fit 30": [], "fit 1": []}
    for _ in range(repeats):
        runs["batch 30"].append(median_time(lambda: batch(30), 1))
        runs["whole"].append(median_time(python_whole, 1))
        runs["fit 30"].append(median_time(lambda: python_fit(30), 1))
        runs["batch 1"].append(median_time(lambda: batch(1), 1))
        runs["fit 1"].append(median_time(lambda: python_fit(1), 1))
    t = {k: statistics.median(v) for k, v in runs.items()}
    batch(30)
    python_whole()
    with open(out_batch, "rb") as x, open(out_python, "rb") as y:
        same = x.read() == y.read()
    print(f"maps identical: {same}")
    ratio("read + SOM.fit + save against shoalmark-batch train", t["whole"], t["batch 30"],
          "s", 1)
    ratio("SOM.fit alone against shoalmark-batch train", t["fit 30"], t["batch 30"], "s", 1)
    # Start-up, reading and writing aside: 29 more epochs in each.
    ratio("SOM.fit per epoch against train per epoch", (t["fit 30"] - t["fit 1"]) / 29,
          (t["batch 30"] - t["batch 1"]) / 29)


def bench_handover(repeats):
    X = np.random.default_rng(1).normal(size=(1000000, 10)).astype(np.float32)
    X64 = X.astype(np.float64)

    def lend():
        shoalmark._core.lent_address(shoalmark.DataSet(X))

    def convert():
        shoalmark._core.lent_address(shoalmark.DataSet(X64))

    assert shoalmark._core.lent_address(shoalmark.DataSet(X)) == X.__array_interface__["data"][0]
    lent = median_time(lend, repeats * 20)
    copied = median_time(lambda: X.copy(), repeats * 5)
    converted = median_time(convert, repeats * 5)
    ratio("hand over 10^6 x 10 float32 (no copy) against a copy", lent, copied)
    ratio("hand over the same in float64 (converted) against a copy", converted, copied)


def bench_minisom():
    try:
        import minisom  # noqa: F401
    except ImportError:
        print("MiniSom: not installed (no Python package index here): skipped")
        return
    print("MiniSom: installed, but its comparison is not written yet: skipped")


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    with tempfile.TemporaryDirectory() as folder:
        bench_fit(folder, repeats)
    bench_handover(repeats)
    bench_minisom()


if __name__ == "__main__":
    main()
