"""A thread that is inside a call of the module when the interpreter exits.

CPython 3.13 ends a daemon thread that takes the interpreter lock again while the interpreter
finalises; where glibc ends it, the thread's C++ frames are unwound and their destructors run,
with no thread state, while the interpreter goes on in the main thread. Each case runs in a
child interpreter: a daemon thread calls the module, and Python code that the call runs
(a command entry's iterator, a key's lower(), a truth test, a stand-in for re.sub, a
finaliser of what the module releases) tells the main thread it is inside and runs on. The
main thread prints "inside" and exits while the call is still going on, and lets the lock go
for a while during finalisation (an object whose finaliser sleeps), so that the thread is
ended before the process is. The child must exit normally and print nothing else: a crash
shows as a signal or an abort in its return code, or as a report on its stderr.

A few runs of each case here; DICTATION_TEXT_EXIT_RUNS=100 runs each a hundred times.
"""

import os
import subprocess
import sys
import textwrap
from concurrent.futures import ThreadPoolExecutor

import pytest

pytestmark = pytest.mark.forced_paths

RUNS = int(os.environ.get("DICTATION_TEXT_EXIT_RUNS", "2"))
PARALLEL = 4  # children at once

PRELUDE = """
import sys, threading, time
import dictation_text as dt

inside = threading.Event()

def spin():
    # Python code that the module called: says so, then runs until the thread is ended.
    inside.set()
    n = 0
    while True:
        n += 1

class Finish:
    # Its finaliser runs while the interpreter finalises and lets the lock go for a while:
    # the thread that waits for it takes it then, and is ended before the process ends.
    def __del__(self, sleep=time.sleep):
        sleep(0.02)
"""

MAIN = """
def work():
    call()

threading.Thread(target=work, daemon=True).start()
if not inside.wait(timeout=60):
    print("never inside", flush=True)
    sys.exit(3)
print("inside", flush=True)
# Held by a module of its own, which the interpreter frees as it finalises (the thread's
# frames, which are never freed, hold the globals here).
sys.modules["finish"] = type(sys)("finish")
sys.modules["finish"].finish = Finish()
"""

# What the daemon thread calls, by the Python code inside the call that is running at exit.
CASES = {
    "command entry iterator": """
        class Entry:
            def __iter__(self):
                yield "key"
                yield "action"
                spin()

        def call():
            dt.parse_text_to_actions("x", {"comma": ","}, [("k", "a", ["y"]), Entry()])
    """,
    "key lower": """
        class Key(str):
            def lower(self):
                spin()

        def call():
            dt.process_text("x comma", {"comma": ",", Key("k"): "s"})
    """,
    "truth of clean_whisper": """
        class Truth:
            def __bool__(self):
                spin()

        def call():
            dt.process_text("x", {"comma": ","}, "whisper", Truth())
    """,
    "re.sub in Python": """
        import re

        class Re:
            def sub(self, pattern, replacement, text):
                result = re.sub(pattern, replacement, text)
                if callable(replacement):
                    spin()
                return result

        dt.re = Re()

        def call():
            dt.parse_text_to_actions("Hello. World. " * 1000, {}, [], "whisper")
    """,
    # The key is the table's alone once its lower() has taken it out of the mapping: the
    # release of the table, when the call fails, runs its finaliser.
    "finaliser of a table's key": """
        class Key(str):
            def lower(self):
                del mapping[self]
                return "k"

            def __del__(self):
                spin()

        mapping = {Key("k"): "s"}

        def call():
            dt.process_text("k", mapping)
    """,
    "finaliser of a lowered key": """
        class Lowered(str):
            def __del__(self):
                spin()

        class Key(str):
            def lower(self):
                return Lowered("k")

        def call():
            dt.process_text("k", {Key("K"): "s"})
    """,
    # A configuration kept by earlier calls, its dict watched again by the call at exit.
    "kept configuration": """
        mapping = {"comma": ",", "period": "."}
        commands = [("k", "stop", ["stop now"])]
        for _ in range(3):
            dt.parse_text_to_actions("x comma stop now", mapping, commands)
            dt.process_text("x comma", mapping)

        class Entry:
            def __iter__(self):
                yield "key"
                yield "action"
                spin()

        def call():
            dt.parse_text_to_actions("x comma", mapping, [Entry()])
    """,
}


def run_case(code):
    script = PRELUDE + textwrap.dedent(code) + MAIN
    return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          timeout=120)


@pytest.mark.parametrize("case", CASES)
def test_interpreter_exits_cleanly_with_a_thread_inside_a_call(case):
    with ThreadPoolExecutor(PARALLEL) as pool:
        runs = list(pool.map(run_case, [CASES[case]] * RUNS))
    # A fault in the ended thread may also show only as a report on stderr (a sanitizer's,
    # whose exit status the main thread's exit can overtake).
    failed = [r for r in runs if (r.returncode, r.stdout, r.stderr) != (0, "inside\n", "")]
    assert not failed, (
        f"{len(failed)} of {RUNS} runs failed; the first exited with {failed[0].returncode}\n"
        f"--- stdout ---\n{failed[0].stdout[-2000:]}\n--- stderr ---\n{failed[0].stderr[-4000:]}"
    )
