"""What the Python tests share: the batch program to compare against, the
bundled examples, and readers of its outputs that do not go through the
module (pandas for CSV, zlib for PNG)."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

import numpy as np

import shoalmark

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.environ.get("SHOALMARK_SOURCE_DIR", os.path.normpath(os.path.join(HERE, "..", "..")))
EXAMPLES = os.path.join(SOURCE, "examples")
DATA = os.path.join(EXAMPLES, "data")
SETTINGS = os.path.join(EXAMPLES, "settings")
# The module lives in <build>/python/shoalmark, the program in <build>/batch.
BATCH = os.environ.get("SHOALMARK_BATCH") or os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(shoalmark.__file__)))),
    "batch", "shoalmark-batch")


def example(name):
    return os.path.join(DATA, name)


def batch(*args):
    """Runs shoalmark-batch; fails the test unless it succeeds."""
    run = subprocess.run([BATCH, *map(str, args)], capture_output=True, text=True)
    if run.returncode != 0:
        raise AssertionError(f"shoalmark-batch {' '.join(map(str, args))}: {run.stderr}")
    return run


def messages(run):
    """What a run that succeeded said beyond "wrote ...", as the module's
    warnings say it: the lines of standard error under the program's name,
    without it."""
    prefix = "shoalmark-batch: "
    return [line[len(prefix):] for line in run.stderr.splitlines() if line.startswith(prefix)]


def refusal(*args):
    """The one line shoalmark-batch refuses the arguments with, without its prefix."""
    run = subprocess.run([BATCH, *map(str, args)], capture_output=True, text=True)
    assert run.returncode == 2, (run.returncode, run.stderr)
    line = run.stderr.strip().splitlines()[-1]
    assert line.startswith("shoalmark-batch: "), line
    return line[len("shoalmark-batch: "):]


def csv_frame(path, **read):
    """A CSV file the program wrote, read by pandas: "NA" (its missing
    value) as NaN, nothing else; a first column under an empty header (the
    row names) as the index."""
    import pandas as pd

    with open(path) as f:
        first = f.readline()
    names = first.startswith('"",') or first.startswith(",")
    return pd.read_csv(path, keep_default_na=False, na_values=["NA"],
                       index_col=0 if names else None, **read)


def csv_table(path, components=None):
    """The numeric columns of a CSV file the program wrote (all, or the first
    `components`): (header, float32 values). The program writes each float
    in the shortest form that reads back to it, so float64 parsing and
    rounding give its bits."""
    frame = csv_frame(path)
    numeric = [c for c in frame.columns if frame[c].dtype.kind in "fi"] \
        if components is None else list(frame.columns[:components])
    return numeric, frame[numeric].to_numpy(dtype=np.float64).astype(np.float32)


def csv_label_columns(path, components):
    """The label columns after the first `components` columns of a CSV file
    the program wrote: {header: texts}."""
    frame = csv_frame(path, dtype=str)
    return {c: frame[c].tolist() for c in frame.columns[components:]}


def png_pixels(path):
    """The RGB pixels of an 8-bit RGB or RGBA PNG without interlacing, rows top first."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    image = np.zeros((height, stride), dtype=np.int32)
    previous = np.zeros(stride, dtype=np.int32)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], np.frombuffer(line[1:], dtype=np.uint8).astype(np.int32)
        out = np.zeros(stride, dtype=np.int32)
        for x in range(stride):
            a = out[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 0:
                p = 0
            elif kind == 1:
                p = a
            elif kind == 2:
                p = b
            elif kind == 3:
                p = (a + b) // 2
            else:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            out[x] = (row[x] + p) & 0xFF
        image[y] = out
        previous = out
    return image.reshape(height, width, channels)[:, :, :3].astype(np.uint8)


class ScratchTest(unittest.TestCase):
    """A test with a folder of its own for the files it writes."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="shoalmark-python-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)
