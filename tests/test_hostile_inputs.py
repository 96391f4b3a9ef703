"""Hostile inputs: every call either raises a Python exception or gives the right result.

The scenarios are the functions of tests/hostile_scenarios.py, each registered with the
outcome it must have (result, or exception type and message). Each runs in its own
interpreter, in development mode (the debug allocator fills freed memory), so that a crash
fails that scenario and not the run. Where the Python model of references/model.py can run
the same hostile input, the child runs the scenario a second time with the model, and the
model's outcome must be the same. Scenarios that replace ``dictation_text.re`` have no model
run, since the model does not read the module's namespace.
"""

import json

import pytest

import hostile_scenarios
from helpers import run_child

pytestmark = pytest.mark.forced_paths

DEV = ("-X", "dev")


def check(name, want, *args, model=True, flags=DEV, timeout=120):
    code = f"from hostile_scenarios import report\nreport({name!r}, {model!r}, *{args!r})\n"
    found = run_child(code, flags=flags, timeout=timeout)
    assert found["got"] == json.loads(json.dumps(want))
    if model:
        assert found["model"] == found["got"]


def cases(group):
    scenarios = hostile_scenarios.GROUPS[group]
    return pytest.mark.parametrize("name, want", [(name, want) for name, (_, want) in scenarios.items()],
                                   ids=list(scenarios))


@cases("keys")
def test_hostile_keys(name, want):
    check(name, want)


@cases("entries")
def test_hostile_command_entries(name, want):
    check(name, want)


@cases("re")
def test_hostile_re(name, want):
    check(name, want, model=False)


@pytest.mark.parametrize("match, want", [(name, want) for name, (_, want) in hostile_scenarios.MATCHES.items()],
                         ids=list(hostile_scenarios.MATCHES))
def test_replacement_callable_with_hostile_match(match, want):
    check("replacement_callable_gets", want, match, model=False)


@cases("flags")
def test_hostile_clean_whisper(name, want):
    check(name, want)


@cases("huge")
def test_texts_of_tens_of_millions_of_code_points(name, want):
    check(name, want, model=False, flags=(), timeout=600)
