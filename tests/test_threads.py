"""Calls from several threads at once: each call keeps to its own arguments.

The module holds the interpreter lock for a whole call, but a key that is not a str has its
own lower() method called, which is Python code: there the threads are made to meet, so
that every call is suspended halfway through building its table while the others run.
"""

import threading

import dictation_text

THREADS = 8


class MeetingKey:
    """A key whose lower() waits until every thread is inside a call."""

    def __init__(self, word, barrier):
        self.word, self.barrier = word, barrier

    def lower(self):
        self.barrier.wait(timeout=30)
        return self.word


def test_calls_suspended_in_each_other_give_each_their_own_result():
    barrier = threading.Barrier(THREADS)
    results = {}

    def call(i):
        mapping = {"comma": f"<{i}>", MeetingKey(f"w{i}", barrier): str(i), "x": f"x{i}"}
        text = f"w{i} comma " * 50 + "x"
        results[i] = dictation_text.process_text(text, mapping)

    threads = [threading.Thread(target=call, args=(i,)) for i in range(THREADS)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=60)
    assert not barrier.broken
    for i in range(THREADS):
        assert results[i] == f"{i} <{i}> " * 50 + f"x{i}"
