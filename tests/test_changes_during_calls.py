"""Configurations that change between calls and while a call runs, by the caller and by
Python code that the calls themselves run: each result is the model's for the configuration
as the call found it (references/changes_during_calls.py). On a thread of its own, a session's
finalisers run inside the calls, since the interpreter's pending calls wait for the main
thread. Longer runs: tools/fuzz/changes.py (make fuzz)."""

import pytest

from references.changes_during_calls import run_session

pytestmark = pytest.mark.forced_paths

STEPS = 500


@pytest.mark.parametrize(
    "number, on_a_thread",
    [(number, False) for number in range(2)] + [(number, True) for number in range(2, 8)],
    ids=lambda value: {False: "main_thread", True: "own_thread"}.get(value, str(value)),
)
def test_every_result_is_the_models_for_the_configuration_as_the_call_found_it(number, on_a_thread):
    assert run_session(number, STEPS, on_a_thread) > STEPS
