"""Comparing a call of the module with the same call of the model (references/model.py)."""

import dictation_text
from references.model import parse_text_to_actions_model, process_text_model


def outcome(func, *args):
    try:
        return ("ok", func(*args))
    except Exception as exc:  # noqa: BLE001 - the exception is the result under test
        return ("error", type(exc), str(exc))


def sharing(actions):
    """Which entries of an action list are one and the same object."""
    return [[j for j, b in enumerate(actions) if b is a] for a in actions]


def assert_same_actions(args):
    got = outcome(dictation_text.parse_text_to_actions, *args)
    want = outcome(parse_text_to_actions_model, *args)
    assert got == want
    if got[0] == "ok":
        assert all(type(a) is dict for a in got[1])
        assert [list(a) for a in got[1]] == [list(a) for a in want[1]]
        assert sharing(got[1]) == sharing(want[1])


def assert_same_text(args):
    got = outcome(dictation_text.process_text, *args)
    want = outcome(process_text_model, *args)
    assert got == want
    if got[0] == "ok" and got[1] is not None:
        assert type(got[1]) is str
