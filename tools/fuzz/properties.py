"""The property tests of tests/test_model_properties.py, run for a given number of seconds.

    python -m tools.fuzz.properties SECONDS      (from the repository)

The tests run in rounds, each with fresh random examples: 10 examples per test in the first
round, and in each later round as many as the measured speed of the tests lets the round fill
half of the time left. A test is started only when its speed in the round before says that it
ends in time, so the run ends within about one round of 10 examples of a test after the time
given. A failure stops the run with Hypothesis's report of the smallest failing example and
exit status 1. Run by tools/fuzz/run.sh (make fuzz) after the coverage-guided fuzzer.
"""

import importlib
import os
import sys
import time

PROPERTY_TESTS = "tests.test_model_properties"


def property_tests(examples):
    """The test functions of the module, (re)loaded so that each runs that many examples."""
    os.environ["DICTATION_TEXT_EXAMPLES"] = str(examples)
    module = sys.modules.get(PROPERTY_TESTS)
    module = importlib.import_module(PROPERTY_TESTS) if module is None else importlib.reload(module)
    return [(name, f) for name, f in vars(module).items() if name.startswith("test_") and callable(f)]


def main(seconds):
    start = time.monotonic()
    deadline = start + seconds
    speed = {}  # seconds per example of each test, in its last run
    examples, rounds, total = 10, 0, 0
    while True:
        if speed:
            examples = max(1, int((deadline - time.monotonic()) / 2 / sum(speed.values())))
        ran = False
        for name, test in property_tests(examples):
            now = time.monotonic()
            if now + examples * speed.get(name, 0.0) >= deadline:
                continue
            test()
            speed[name] = (time.monotonic() - now) / examples
            total += examples
            ran = True
        if not ran:
            break
        rounds += 1
    print(f"properties: {len(speed)} tests, {total} examples in {rounds} rounds, "
          f"{time.monotonic() - start:.1f} s of {seconds:g} s")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.splitlines()[2].strip())
    main(float(sys.argv[1]))
