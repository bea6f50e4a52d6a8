"""Long calls run without the interpreter's lock, report progress, and stop
on KeyboardInterrupt (or any exception of the progress callback) leaving
nothing half-made and the process usable."""

import os
import signal
import threading
import time
import unittest

import numpy as np

import shoalmark
from batchrun import SETTINGS, example


def big(n=200000, dim=10):
    return np.random.default_rng(1).normal(size=(n, dim)).astype(np.float32)


class Progress(unittest.TestCase):
    def test_fit_winners_and_render_report_their_stages(self):
        X = big(5000, 4)
        seen = []
        som = shoalmark.SOM(6, 5).fit(X, epochs=7, progress=lambda *a: seen.append(a))
        self.assertEqual(seen, [("epoch", e, 7) for e in range(1, 8)])
        seen.clear()
        som.winners(X, progress=lambda *a: seen.append(a))
        self.assertEqual(seen[-1], ("winners", 5000, 5000))
        seen.clear()
        data = shoalmark.read(example("example_data.sm"))
        shoalmark.render(example("example_som.sm"), data, size=(64, 48),
                         settings=os.path.join(SETTINGS, "example_data_clusters.txt"),
                         cluster=shoalmark.read(example("example_clusters.sm")),
                         progress=lambda *a: seen.append(a))
        # Each stage ends with a report of all its work done.
        finished = [stage for stage, done, total in seen if done == total > 0]
        self.assertEqual(finished, ["winners", "clouds", "surfaces"])
        self.assertIn(("winners", len(data), len(data)), seen)

    def test_the_lock_is_released_while_training(self):
        X = big(100000, 10)
        ticks = []
        done = threading.Event()

        def count():
            while not done.is_set():
                ticks.append(time.perf_counter())
                time.sleep(0.001)

        counter = threading.Thread(target=count)
        counter.start()
        start = time.perf_counter()
        shoalmark.SOM(20, 20).fit(X, epochs=20, threads=2)
        end = time.perf_counter()
        done.set()
        counter.join()
        during = [t for t in ticks if start < t < end]
        # The other thread ran all along, not only at the 20 progress reports.
        self.assertGreater(len(during), 60)


class Interrupts(unittest.TestCase):
    def setUp(self):
        self.X = big()
        self.som = shoalmark.SOM(30, 30)

    def check_usable(self):
        self.assertIsNone(self.som.codebook)
        small = shoalmark.SOM(3, 3).fit(self.X[:100], epochs=3)
        self.assertEqual(small.codebook.shape, (9, 10))

    def test_a_callback_raising_keyboard_interrupt_stops_fit(self):
        def stop(stage, done, total):
            if done == 2:
                raise KeyboardInterrupt

        start = time.perf_counter()
        with self.assertRaises(KeyboardInterrupt):
            self.som.fit(self.X, epochs=1000, progress=stop)
        self.assertLess(time.perf_counter() - start, 30)
        self.check_usable()

    def test_ctrl_c_stops_fit_winners_and_render(self):
        # Ctrl+C is SIGINT, which Python's own handler turns into
        # KeyboardInterrupt. The first progress report starts a timer that
        # sends it 50 ms later, while the call runs without the lock.
        old = signal.signal(signal.SIGINT, signal.default_int_handler)
        # Work of many seconds: 100,000 epochs; 2 x 10^6 tuples on 10,000
        # nodes; 20,400 fish.
        trained = shoalmark.SOM(100, 100).fit(self.X[:2000], epochs=1)
        X = np.tile(self.X, (10, 1))
        scene = shoalmark.read(example("example_data.sm"))
        scene = shoalmark.DataSet(np.tile(scene.values, (34, 1)), name="scene")
        settings = os.path.join(SETTINGS, "example_data_clusters.txt")
        clusters = shoalmark.read(example("example_clusters.sm"))
        calls = {
            "fit": lambda progress: self.som.fit(self.X, epochs=100000, progress=progress),
            "winners": lambda progress: trained.winners(X, progress=progress),
            "render": lambda progress: shoalmark.render(
                example("example_som.sm"), scene, settings=settings, size=(64, 48),
                cluster=clusters, budget="all", progress=progress),
        }
        try:
            for name, call in calls.items():
                with self.subTest(call=name):
                    timers = []

                    def arm(stage, done, total):
                        if not timers:
                            timers.append(threading.Timer(0.05, os.kill,
                                                          (os.getpid(), signal.SIGINT)))
                            timers[0].start()

                    start = time.perf_counter()
                    with self.assertRaises(KeyboardInterrupt):
                        call(arm)
                    timers[0].join()
                    self.assertLess(time.perf_counter() - start, 10)
        finally:
            signal.signal(signal.SIGINT, old)
        self.check_usable()

    def test_an_exception_of_the_callback_stops_a_render(self):
        class Enough(Exception):
            pass

        def stop(stage, done, total):
            if stage == "surfaces":
                raise Enough

        data = shoalmark.read(example("example_data.sm"))
        settings = os.path.join(SETTINGS, "example_data_clusters.txt")
        clusters = shoalmark.read(example("example_clusters.sm"))
        with self.assertRaises(Enough):
            shoalmark.render(example("example_som.sm"), data, settings=settings, cluster=clusters,
                             size=(64, 48), progress=stop, save="/dev/null")
        # The next render draws as if nothing had happened.
        first = shoalmark.render(example("example_som.sm"), data, settings=settings,
                                 cluster=clusters, size=(64, 48))
        again = shoalmark.render(example("example_som.sm"), data, settings=settings,
                                 cluster=clusters, size=(64, 48))
        np.testing.assert_array_equal(first, again)


if __name__ == "__main__":
    unittest.main()
