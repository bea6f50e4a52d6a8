"""How values were made from raw ones: shoalmark.Transform."""

from . import _core


class Transform:
    """The steps of normalising or standardising that made a data set from
    raw values, as ShoalMark keeps them with a data set or a map (the
    companion "<file>.transform", "#t" lines of SOM_PAK files).

    A map trained on transformed data carries their transform and the name
    of the set it was trained on; its winners of raw data are found on the
    data taken through the same steps (kohonen's predict rule), as
    `shoalmark-batch winners` finds them.

    text        the transform's text ("ShoalMark transform 1", ...)
    steps       one dict per step: method ("standardize", "min-max-columns",
                "min-max-column", "min-max-shared", "min-max-tuple"), first
                and last column, range (the target range of min-max steps),
                a and b (per column: mean and standard deviation, or
                minimum and maximum), source, statistics_of
    trained_on  a map's: the data set it was trained on; None otherwise
    verb        "standardized", "normalized", ... ("" without steps)
    """

    def __init__(self, text):
        if isinstance(text, Transform):
            text = text.text
        info = _core.transform_info(str(text))
        self.text = info["text"]
        self.steps = info["steps"]
        self.trained_on = info["trained_on"] or None
        self.verb = info["verb"]

    def apply(self, X):
        """X (tuples x components in the raw units) taken through the steps:
        a new DataSet that records them (a map trained on them takes it as
        it is, not as raw data), with X's names, labels sets and row names;
        NaN stays missing, and components no step names stay as they are.
        Its values are the numbers (float32)."""
        from ._dataset import DataSet, as_dataset

        data = as_dataset(X)
        made = DataSet._described(_core.apply_transform(self.text, data))
        made.label_sets = list(data.label_sets)
        made.row_names = data.row_names
        return made

    def __eq__(self, other):
        return isinstance(other, Transform) and other.text == self.text

    def __hash__(self):
        return hash(self.text)

    def __str__(self):
        return self.text

    def __repr__(self):
        what = self.verb or "no steps"
        trained = f", trained on {self.trained_on!r}" if self.trained_on else ""
        return f"<Transform {what}{trained}>"


def transform_of(value):
    """None, or a Transform from a Transform or its text."""
    return None if value is None else Transform(value)
