"""Random sessions of calls whose configurations change between and during the calls
(references/changes_during_calls.py), for a given number of seconds, alternately on the main
thread and on a thread of their own, each drawn from a number of its own.

    python -m tools.fuzz.changes SECONDS      (from the repository)

A result that is not the model's stops the run with the session's number and the call that
differed, and exit status 1. Run by tools/fuzz/run.sh (make fuzz).
"""

import random
import sys
import time

from references.changes_during_calls import run_session

STEPS = 2000


def main(seconds):
    deadline = time.monotonic() + seconds
    first = random.SystemRandom().randrange(1 << 32)
    sessions = calls = 0
    while time.monotonic() < deadline:
        number, on_a_thread = first + sessions, sessions % 2 == 1
        try:
            calls += run_session(number, STEPS, on_a_thread)
        except AssertionError:
            print(f"changes: session {number} ({'own thread' if on_a_thread else 'main thread'}) "
                  "gave a result other than the model's:", file=sys.stderr)
            raise
        sessions += 1
    print(f"changes: {sessions} sessions, {calls} calls compared, numbered from {first}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__.splitlines()[3].strip())
    main(float(sys.argv[1]))
