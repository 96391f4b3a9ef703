"""Scenarios for tests/test_thread_end.py: a thread inside a call of the module when the
interpreter exits, each run by name in a child interpreter.

A scenario is a function that prepares its objects and returns the call that a daemon thread
makes; the Python code that the call runs (a command entry's iterator, a key's lower(), a truth
test, a stand-in for re.sub, a finaliser of what the module releases) calls ``spin()``, which
tells the main thread it is inside and runs on until the thread is ended. ``main(name)`` starts
the thread, prints "inside" once the thread is there and lets the interpreter exit.
"""

import sys
import threading
import time

import dictation_text as dt

SCENARIOS = {}

inside = threading.Event()


def scenario(func):
    SCENARIOS[func.__name__] = func
    return func


def spin():
    """Python code that the module called: says so, then runs until the thread is ended."""
    inside.set()
    n = 0
    while True:
        n += 1


class Finish:
    """Its finaliser runs while the interpreter finalises and lets the lock go for a while:
    the thread that waits for it takes it then, and is ended before the process ends."""

    def __del__(self, sleep=time.sleep):
        sleep(0.02)


class SpinningEntry:
    """A command entry whose iterator spins after its first two items."""

    def __iter__(self):
        yield "key"
        yield "action"
        spin()


@scenario
def command_entry_iterator():
    return lambda: dt.parse_text_to_actions("x", {"comma": ","}, [("k", "a", ["y"]), SpinningEntry()])


@scenario
def key_lower():
    class Key(str):
        def lower(self):
            spin()

    return lambda: dt.process_text("x comma", {"comma": ",", Key("k"): "s"})


@scenario
def truth_of_clean_whisper():
    class Truth:
        def __bool__(self):
            spin()

    return lambda: dt.process_text("x", {"comma": ","}, "whisper", Truth())


@scenario
def re_sub_in_python():
    import re

    class Re:
        def sub(self, pattern, replacement, text):
            result = re.sub(pattern, replacement, text)
            if callable(replacement):
                spin()
            return result

    dt.re = Re()
    return lambda: dt.parse_text_to_actions("Hello. World. " * 1000, {}, [], "whisper")


@scenario
def finaliser_of_a_tables_key():
    # The key is the table's alone once its lower() has taken it out of the mapping: the
    # release of the table, when the call fails, runs its finaliser.
    class Key(str):
        def lower(self):
            del mapping[self]
            return "k"

        def __del__(self):
            spin()

    mapping = {Key("k"): "s"}
    return lambda: dt.process_text("k", mapping)


@scenario
def finaliser_of_a_lowered_key():
    class Lowered(str):
        def __del__(self):
            spin()

    class Key(str):
        def lower(self):
            return Lowered("k")

    return lambda: dt.process_text("k", {Key("K"): "s"})


@scenario
def kept_configuration():
    # A configuration kept by earlier calls, its dict watched again by the call at exit.
    mapping = {"comma": ",", "period": "."}
    commands = [("k", "stop", ["stop now"])]
    for _ in range(3):
        dt.parse_text_to_actions("x comma stop now", mapping, commands)
        dt.process_text("x comma", mapping)
    return lambda: dt.parse_text_to_actions("x comma", mapping, [SpinningEntry()])


def main(name):
    call = SCENARIOS[name]()
    threading.Thread(target=call, daemon=True).start()
    if not inside.wait(timeout=60):
        print("never inside", flush=True)
        sys.exit(3)
    print("inside", flush=True)
    # Held by a module of its own, which the interpreter frees as it finalises (the thread's
    # frames, which are never freed, hold what the scenario made).
    sys.modules["finish"] = type(sys)("finish")
    sys.modules["finish"].finish = Finish()
