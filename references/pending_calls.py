"""Running code where the interpreter's pending calls wait.

The module releases what a change made out of date in a pending call of the interpreter,
which runs on the main thread only, at a step of its Python code. Code run on a thread of its
own while the main thread waits inside a lock's acquire, where it takes no such step, sees
every release happen inside the module's own calls: at a point the module chose, never
between a call's result and the caller's next line.
"""

import _thread
import dis
import sys
import threading
import time


def _wait(finished):
    finished.acquire()


# The main thread waits inside this call; from the step that makes it until the call returns,
# it runs no pending call (the interpreter handles them at the start of a function, on a jump
# back and after a call returns).
_WAIT_CODE = _wait.__code__
_WAIT_CALL = next(i.offset for i in dis.get_instructions(_wait) if i.opname == "CALL")


def _main_thread_waits(main):
    frame = sys._current_frames().get(main)
    return frame is not None and frame.f_code is _WAIT_CODE and frame.f_lasti == _WAIT_CALL


def on_a_thread_of_its_own(body):
    """Runs body() on a new thread, started only once the main thread waits for it inside a
    lock's acquire; returns what body returned, or raises again what it raised."""
    if threading.current_thread() is not threading.main_thread():
        raise RuntimeError("on_a_thread_of_its_own must be called from the main thread")
    main = threading.get_ident()
    finished = _thread.allocate_lock()
    finished.acquire()
    outcome = {}

    def run():
        try:
            deadline = time.monotonic() + 60
            while not _main_thread_waits(main):
                if time.monotonic() > deadline:
                    raise RuntimeError("the main thread was never seen waiting in its acquire")
                time.sleep(0.0005)
            outcome["result"] = body()
        except BaseException as exc:  # noqa: BLE001 - raised again on the main thread
            outcome["error"] = exc
        finally:
            finished.release()

    worker = threading.Thread(target=run)
    worker.start()
    _wait(finished)
    worker.join()
    if "error" in outcome:
        raise outcome["error"]
    return outcome["result"]
