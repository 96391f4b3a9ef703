"""A configuration passed again is reused only while it is unchanged.

A host passes the same mapping and command list on every call, and the module keeps what it
built from them for the calls that follow. Whatever changes between calls, each call must
give what the model gives for the objects as they are then. Every change is made after a
configuration has been used three times (seen, built, reused), and the calls after it are
compared with the model too. Builds that force one path for every call run this file as well.
"""

import argparse
import gc
import os
import re
import sys

import pytest

import dictation_text
from references import model
from references.agreement import assert_same_actions, assert_same_text
from references.pending_calls import on_a_thread_of_its_own
from helpers import TESTS_DIR, run_child

pytestmark = pytest.mark.forced_paths

TEXT = "comma stop, new line halt now; go Stop comma. question mark x"
# Builds that force the spans or the trie for every call keep no configuration (make paths
# says which build runs).
FORCED_PATH = os.environ.get("DICTATION_TEXT_FORCED_PATH")
KEEPS_NOTHING = FORCED_PATH in ("spans", "trie")


def base_mapping():
    return {"comma": ",", "new line": "\n", "question mark": "?", "x": "X"}


def base_commands():
    return [("k1", "stop_mic", ["stop", "halt now"]), ["k2", "enter", ["go"]]]


def assert_same_python_runs(calls, function):
    """`calls(func)` counts how often some Python code of the caller's ran in a few calls of
    func: the module runs it as often as the model does, and at all."""
    counted = calls(getattr(dictation_text, function))
    assert counted == calls(getattr(model, function + "_model")) > 0


def three_calls(text, mapping, commands):
    for _ in range(3):
        assert_same_text((text, mapping))
        assert_same_actions((text, mapping, commands))


class Loud(str):
    """A key whose own lower() is Python code: never reused."""

    def lower(self):
        return "stop"


MAPPING_CHANGES = {
    "a key set": lambda m: m.__setitem__("stop", "S"),
    "a value replaced": lambda m: m.__setitem__("comma", ";"),
    "a value replaced by None": lambda m: m.__setitem__("x", None),
    "the same value set again": lambda m: m.__setitem__("comma", m["comma"]),
    "a key deleted": lambda m: m.__delitem__("comma"),
    "cleared": dict.clear,
    "updated": lambda m: m.update({"new line": "NL", "go": "G"}),
    "a key popped": lambda m: m.pop("question mark"),
    "the last item popped": dict.popitem,
    "setdefault of a new key": lambda m: m.setdefault("halt now", "H"),
    "merged with |=": lambda m: m.__ior__({"stop": "S", "comma": "C"}),
    "a str-subclass key added": lambda m: m.__setitem__(Loud("anything"), "L"),
    "a key deleted and set again": lambda m: (m.pop("comma"), m.__setitem__("comma", ",")),
}


class Entry:
    """A command entry that is neither a tuple nor a list: iterated on every call."""

    def __init__(self, *items):
        self.items = items

    def __iter__(self):
        return iter(self.items)


COMMAND_CHANGES = {
    "a phrase appended": lambda c: c[0][2].append("comma"),
    "a phrase replaced": lambda c: c[0][2].__setitem__(0, "question"),
    "a phrase removed": lambda c: c[0][2].pop(),
    "a list entry's key replaced": lambda c: c[1].__setitem__(0, "k9"),
    "a list entry's action replaced": lambda c: c[1].__setitem__(1, "other"),
    "a list entry's phrase list replaced": lambda c: c[1].__setitem__(2, ["new line"]),
    "a list entry's phrase list changed in place": lambda c: c[1][2].append("x"),
    "a list entry's last item removed": lambda c: c[1].pop(),
    "an item appended to a list entry": lambda c: c[1].append("extra"),
    "an entry appended": lambda c: c.append(("k3", "a3", ["new line"])),
    "an entry replaced by an equal one": lambda c: c.__setitem__(0, tuple(c[0])),
    "an entry replaced": lambda c: c.__setitem__(0, ("k4", "a4", ["halt now"])),
    "an entry removed": lambda c: c.pop(0),
    "cleared": list.clear,
    "reordered": list.reverse,
    "an iterable entry appended": lambda c: c.append(Entry("k5", "a5", ["comma"])),
}


CHANGES = {
    **{f"mapping: {name}": ("mapping", change) for name, change in MAPPING_CHANGES.items()},
    **{f"commands: {name}": ("commands", change) for name, change in COMMAND_CHANGES.items()},
}


@pytest.mark.parametrize("changed,change", CHANGES.values(), ids=CHANGES.keys())
def test_a_change_takes_effect_on_the_next_call(changed, change):
    mapping, commands = base_mapping(), base_commands()
    three_calls(TEXT, mapping, commands)
    change(mapping if changed == "mapping" else commands)
    three_calls(TEXT, mapping, commands)
    # And once more, after the changed configuration has been reused in its turn.
    mapping["comma"] = "<back>"
    commands.append(("k6", "a6", ["question mark"]))
    three_calls(TEXT, mapping, commands)


@pytest.mark.parametrize("above", [False, True], ids=["below", "above"])
def test_a_phrase_replaced_by_a_str_at_either_side_of_it(above):
    # A kept command list is told apart from what it held by the identity of its phrases.
    # Strs of several sizes come from different allocators, so that some replacement lies
    # above, and some below, the phrase it replaces.
    made = [text + " " * padding for _ in range(5) for padding in (1, 100, 1_000, 300_000)
            for text in ("stop", "question")]
    old, new = next((old, new) for old in made[0::2] for new in made[1::2]
                    if (id(new) > id(old)) == above)
    mapping = base_mapping()
    commands = [("k1", "stop_mic", [old, "halt now"]), ["k2", "enter", ["go"]]]
    three_calls(TEXT, mapping, commands)
    commands[0][2][0] = new
    three_calls(TEXT, mapping, commands)


def test_a_new_mapping_where_a_freed_one_was():
    # Dicts freed go to the interpreter's free list, which new dicts are taken from: with the
    # list emptied first, one of the next few dicts takes the freed mapping's address.
    reused = 0
    for round in range(10):
        mapping = {"comma": str(round), "stop": "S"}
        three_calls(TEXT, mapping, [])
        address = id(mapping)
        drain = [{} for _ in range(200)]
        del mapping
        for _ in range(50):
            drain.append({"comma": "<" + str(round) + ">", "go": "G"})
            if id(drain[-1]) == address:
                reused += 1
                three_calls(TEXT, drain[-1], [])
                break
        del drain
    assert reused > 0


def test_a_freed_mapping_leaves_the_one_at_its_address_watched():
    # Off the main thread the interpreter's pending calls wait, so each cache forgets a freed
    # mapping only at its own next use: the replacements' cache then, after the commands'
    # cache has taken a new mapping at the same address.
    outcome = {}

    def body():
        for _ in range(20):
            mapping = {"comma": "1", "x": "X"}
            for _ in range(3):
                dictation_text.process_text(TEXT, mapping)
            address = id(mapping)
            drain = [{} for _ in range(200)]
            del mapping
            for _ in range(50):
                drain.append({"comma": "2", "x": "X"})
                if id(drain[-1]) == address:
                    break
            else:
                continue
            reused, commands = drain[-1], base_commands()
            for _ in range(3):
                dictation_text.parse_text_to_actions(TEXT, reused, commands)
            dictation_text.process_text(TEXT, {"other": "o"})
            reused["comma"] = "3"
            outcome["got"] = dictation_text.parse_text_to_actions(TEXT, reused, commands)
            outcome["want"] = model.parse_text_to_actions_model(TEXT, reused, commands)
            return

    on_a_thread_of_its_own(body)
    assert outcome and outcome["got"] == outcome["want"]


def new_settings():
    """A host's settings object, whose attribute dict it passes as the mapping: of a class of
    its own, so that its attributes lie in the object's own values, which the dict shares."""
    return type("Settings", (), {})()


SHARED_VALUES_CHANGES = {
    "an attribute set": lambda s: setattr(s, "comma", ";"),
    "an attribute assigned": lambda s: s.__setattr__("x", "<x>"),
    "a new attribute": lambda s: setattr(s, "stop", "S"),
    "an attribute deleted": lambda s: delattr(s, "comma"),
}


@pytest.mark.parametrize("change", SHARED_VALUES_CHANGES.values(), ids=SHARED_VALUES_CHANGES.keys())
@pytest.mark.parametrize("kind", ["object", "namespace"])
def test_a_mapping_that_shares_its_values_with_an_object(change, kind):
    # vars() of an object is a dict that holds the object's attributes; a change made through
    # the object is one of the dict, whether or not the interpreter tells its watchers.
    settings = new_settings() if kind == "object" else argparse.Namespace()
    settings.comma, settings.x = ",", "X"
    mapping = vars(settings)
    commands = base_commands()
    three_calls(TEXT, mapping, commands)
    change(settings)
    three_calls(TEXT, mapping, commands)
    settings.comma = "<back>"
    three_calls(TEXT, mapping, commands)


@pytest.mark.skipif(KEEPS_NOTHING, reason="this build keeps no configuration")
def test_which_interpreters_keep_a_mapping_that_shares_its_values():
    # CPython 3.13.0 does not tell a dict's watchers of a change made through the object whose
    # values it shares (fixed in 3.13.1): there, such a mapping is never kept.
    settings = new_settings()
    settings.comma = "".join(["sym", "bol"])
    mapping = vars(settings)
    before = sys.getrefcount(settings.comma)
    for _ in range(3):
        dictation_text.process_text(TEXT, mapping)
    kept = sys.getrefcount(settings.comma) > before
    assert kept == (sys.version_info >= (3, 13, 1))


@pytest.mark.parametrize("host_changes", range(3))
@pytest.mark.parametrize("change_it", [(0, 1), (0, 2), (1, 2), (0, 1, 2)], ids=str)
def test_finalisers_that_change_the_mapping_of_a_call_under_way(host_changes, change_it):
    # Three configurations kept, whose command lists the host then drops, each with a
    # finaliser that changes the other two mappings and maybe that of the call under way;
    # the host changes one of them, which makes the tables go, in the calls that follow.
    empty_the_cache(lambda mapping: dictation_text.parse_text_to_actions(TEXT, mapping, []))

    def body():
        mappings = [{"comma": f"m{k}", "go": "G"} for k in range(3)]
        lists = [[("k", "a", ["stop"])] for _ in range(3)]
        mapping, commands = {"comma": "first", "go": "G"}, [("k", "a", ["go"])]

        class ChangesOthers:
            def __init__(self, k):
                self.k = k

            def __del__(self):
                for j, other in enumerate(mappings):
                    if j != self.k:
                        other["comma"] = "changed"
                if self.k in change_it:
                    mapping["comma"] = f"from {self.k}"

        for other, other_commands in zip(mappings, lists):
            for _ in range(3):
                dictation_text.parse_text_to_actions(TEXT, other, other_commands)
        for k, other_commands in enumerate(lists):
            other_commands.append(ChangesOthers(k))
        dictation_text.parse_text_to_actions(TEXT, mapping, commands)
        del lists, other_commands  # only the tables built from them hold them now
        mappings[host_changes]["comma"] = "by the host"
        got = []
        for _ in range(3):
            got.append(dictation_text.parse_text_to_actions(TEXT, mapping, commands)
                       == model.parse_text_to_actions_model(TEXT, mapping, commands))
        return got

    # The first call may have read the mapping before a finaliser changed it.
    assert on_a_thread_of_its_own(body)[1:] == [True, True]


def test_an_entry_that_is_neither_tuple_nor_list_is_iterated_by_every_call():
    iterations = []

    class CountedEntry(Entry):
        def __iter__(self):
            iterations.append(1)
            return super().__iter__()

    def calls(func):
        mapping, commands = base_mapping(), [CountedEntry("k", "a", ["go"]), ("k2", "b", ["stop"])]
        iterations.clear()
        for _ in range(4):
            func(TEXT, mapping, commands)
        return len(iterations)

    assert_same_python_runs(calls, "parse_text_to_actions")


def test_a_phrase_replaced_by_the_one_an_earlier_entry_holds():
    # The kept table must be compared phrase by phrase with the entry's own phrases, not
    # with those of a neighbour.
    mapping = base_mapping()
    commands = [("k1", "a1", ["halt now"]), ["k2", "a2", ["go", "x"]]]
    for _ in range(2):
        assert_same_actions((TEXT, mapping, commands))
    commands[1][2][1] = commands[0][2][0]  # the very object that the first entry holds
    for _ in range(2):
        assert_same_actions((TEXT, mapping, commands))


def test_an_entry_replaced_again_and_again():
    # Each new entry lies somewhere else in memory than the one it replaces, above or below.
    mapping, commands = base_mapping(), base_commands()
    for k in range(8):
        three_calls(TEXT, mapping, commands)
        commands[k % 2] = (f"k{k}", f"a{k}", ["stop"] if k % 3 else ["go", "halt now"])
    three_calls(TEXT, mapping, commands)


def test_configurations_used_in_turn():
    # More configurations than are kept, each used again after the others.
    mappings = [{"comma": str(k), "x": "X" * k} for k in range(7)]
    commands = [[("k", str(k), ["stop" if k % 2 else "go"])] for k in range(7)]
    for _ in range(3):
        for k in range(7):
            assert_same_text((TEXT, mappings[k]))
            assert_same_actions((TEXT, mappings[k], commands[k]))
            assert_same_actions((TEXT, mappings[k], commands[(k + 1) % 7]))


def test_one_mapping_with_several_command_lists_and_both_functions():
    mapping = base_mapping()
    lists = [base_commands(), [("k", "a", ["comma"])], []]
    for _ in range(3):
        for commands in lists:
            three_calls(TEXT, mapping, commands)
    mapping["go"] = "G"
    lists[0][0][2].append("x")
    for commands in lists:
        three_calls(TEXT, mapping, commands)


def test_a_mapping_changed_by_the_clean_up_of_the_same_call():
    # re.sub runs before the table is looked up: a change it makes counts for this call.
    real_re = dictation_text.re
    mapping = base_mapping()
    text = "Comma. New line, stop."
    for _ in range(3):
        assert_same_text((text, mapping, "whisper"))

    class ChangingRe:
        def sub(self, pattern, replacement, string):
            mapping["comma"] = "<changed>"
            return real_re.sub(pattern, replacement, string)

    dictation_text.re = ChangingRe()
    try:
        result = dictation_text.process_text(text, mapping, "whisper")
    finally:
        dictation_text.re = real_re
    assert result == "<changed> \n stop"
    assert_same_text((text, mapping, "whisper"))


def settle():
    # What a change makes out of date is released as a pending call of the interpreter,
    # which runs between two steps of Python code.
    for _ in range(3):
        gc.collect()


@pytest.mark.parametrize("end", ["changed", "freed"])
def test_what_was_kept_is_released_when_its_mapping_changes_or_is_freed(end):
    symbol = "".join(["sym", "bol"])
    phrase = "".join(["ha", "lt"])
    mapping = {"comma": symbol}
    commands = [("k", "a", [phrase])]
    counts = lambda: (sys.getrefcount(symbol), sys.getrefcount(phrase))  # noqa: E731
    before = counts()
    for _ in range(3):
        dictation_text.process_text(TEXT, mapping)
        dictation_text.parse_text_to_actions(TEXT, mapping, commands)
    if KEEPS_NOTHING:
        assert counts() == before
        return
    assert counts() > before
    if end == "changed":
        mapping["other"] = "o"
    else:
        del mapping
        before = (before[0] - 1, before[1])
    settle()
    assert counts() == before


@pytest.mark.parametrize("function", ["process_text", "parse_text_to_actions"])
def test_a_configuration_is_kept_from_its_first_call_on(function):
    # What a call keeps holds the symbol: the table of a configuration's first call, made
    # ready for reuse at its second.
    symbol = "".join(["sym", "bol"])
    mapping = {"comma": symbol}
    commands = [("k", "a", ["go"]), ["k2", "b", ["x"]]]
    args = (TEXT, mapping) if function == "process_text" else (TEXT, mapping, commands)
    before = sys.getrefcount(symbol)
    kept = []
    for _ in range(5):
        getattr(dictation_text, function)(*args)
        kept.append(sys.getrefcount(symbol) > before)
    assert kept == [not KEEPS_NOTHING] * 5


class Counted(str):
    """A str whose own lower() counts its calls."""

    calls = 0

    def lower(self):
        Counted.calls += 1
        return str.lower(self)


def test_a_key_of_a_str_subclass_is_lowered_by_every_call():
    # Its lower() is Python code, which each call runs as the model does: nothing built from
    # it is reused. (parse_text_to_actions takes only exact str keys and phrases.)
    def calls(func):
        mapping = {Counted("Comma"): ",", "x": "X"}
        Counted.calls = 0
        for _ in range(4):
            func(TEXT, mapping)
        return Counted.calls

    assert_same_python_runs(calls, "process_text")


CACHE_HEADER = os.path.join(os.path.dirname(TESTS_DIR), "src", "reuse", "configuration_cache.hpp")


def cache_limits():
    """The cache's bounds as its source states them: kKept, kSlots, kSeenTables, kCodePoints."""
    with open(CACHE_HEADER, encoding="utf-8") as f:
        source = f.read()
    found = re.findall(r"static constexpr size_t (k\w+) = ([^;]+);", source)
    return {name: eval(value.replace("size_t{1}", "1"), {}) for name, value in found}  # noqa: S307


ONLY_THE_DEFAULT_BUILD = pytest.mark.skipif(
    FORCED_PATH is not None or not os.path.exists(CACHE_HEADER),
    reason="the cache's policy: the default build, beside its sources",
)


def held(symbols):
    """How many references to each of `symbols` something holds beyond the list, the mapping
    that holds it and this count."""
    return [sys.getrefcount(s) - 4 for s in symbols]


def mappings_with_own_symbols(count, tag):
    symbols = ["".join([tag, str(k)]) for k in range(count)]
    return [{"comma": s, "x": "X"} for s in symbols], symbols


def empty_the_cache(call):
    """Fills every slot of the cache that `call(mapping)` uses with configurations that calls
    reuse, then changes them, so that every slot is free again; returns the references to
    its symbol that each table held."""
    mappings, symbols = mappings_with_own_symbols(cache_limits()["kSlots"], "fill")
    for mapping in mappings:
        for _ in range(3):
            call(mapping)
    counts = held(symbols)
    for mapping in mappings:
        mapping["x"] = "changed"
    settle()
    assert held(symbols) == [0] * len(symbols)
    return counts


def replace_all_kept():
    """Empties the cache of process_text; how many references one table holds."""
    return max(empty_the_cache(lambda mapping: dictation_text.process_text(TEXT, mapping)))


@ONLY_THE_DEFAULT_BUILD
def test_configurations_seen_once_do_not_push_out_those_that_are_reused():
    limits = cache_limits()
    one_table = replace_all_kept()
    reused, symbols = mappings_with_own_symbols(limits["kKept"], "reused")
    for mapping in reused:
        for _ in range(3):
            assert_same_text((TEXT, mapping))
    assert held(symbols) == [one_table] * len(symbols)
    others, other_symbols = mappings_with_own_symbols(3 * limits["kSlots"], "once")
    for other in others:  # alive, each noted
        assert_same_text((TEXT, other))
    assert held(symbols) == [one_table] * len(symbols)
    # The latest ones seen once hold their table, for their second call.
    seen = limits["kSeenTables"]
    assert held(other_symbols) == [0] * (len(others) - seen) + [one_table] * seen


@ONLY_THE_DEFAULT_BUILD
@pytest.mark.parametrize("function", ["process_text", "parse_text_to_actions"])
def test_configurations_used_in_rotation_are_all_kept(function):
    # As many configurations as are kept, used one after the other: each holds its one
    # table from its first call on, and one more in the rotation pushes out the least
    # recently used only.
    limits = cache_limits()
    one_table = replace_all_kept()
    commands = base_commands()
    call = {
        "process_text": lambda mapping: dictation_text.process_text(TEXT, mapping),
        "parse_text_to_actions": lambda mapping: dictation_text.parse_text_to_actions(
            TEXT, mapping, commands
        ),
    }[function]
    mappings, symbols = mappings_with_own_symbols(limits["kKept"], "turn")
    for _ in range(3):
        for mapping in mappings:
            call(mapping)
    counts = held(symbols)
    assert counts == counts[:1] * len(counts) and counts[0] > 0
    one_more = {"comma": "".join(["one", "more"])}
    for _ in range(3):
        call(one_more)
    assert held(symbols) == [0] + counts[1:]


@ONLY_THE_DEFAULT_BUILD
def test_new_configurations_used_in_turn_take_the_place_of_those_unused():
    # Configurations that calls reused earlier, still alive but no longer passed, make way
    # for new ones that come back, more of them than keep the table of their first call.
    limits = cache_limits()
    one_table = replace_all_kept()
    earlier, earlier_symbols = mappings_with_own_symbols(limits["kKept"], "earlier")
    for mapping in earlier:
        for _ in range(3):
            dictation_text.process_text(TEXT, mapping)
    new, symbols = mappings_with_own_symbols(limits["kSeenTables"] + 1, "new")
    for _ in range(3):
        for mapping in new:
            assert_same_text((TEXT, mapping))
    assert held(symbols) == [one_table] * len(symbols)
    assert held(earlier_symbols) == [0] * len(new) + [one_table] * (len(earlier) - len(new))


@ONLY_THE_DEFAULT_BUILD
def test_tables_are_kept_within_a_bound_of_code_points():
    # A table whose phrases hold more code points than all kept tables may is never kept; two
    # that fit alone but not together do not stay together.
    bound = cache_limits()["kCodePoints"]
    too_large = {"comma": "".join(["too", "large"]), "x" * (bound + 1): "X"}
    halves = [{"comma": "".join(["half", str(k)]), "y" * (bound // 2 + 1): "Y"} for k in range(2)]
    for _ in range(3):
        assert_same_text((TEXT, too_large))
    assert held([too_large["comma"]]) == [0]
    for half in halves:
        for _ in range(3):
            assert_same_text((TEXT, half))
    first, second = held([half["comma"] for half in halves])
    assert first == 0 and second > 0


@ONLY_THE_DEFAULT_BUILD
def test_a_table_goes_once_no_caller_holds_its_command_list():
    # A kept command list that the host dropped can never be passed again: the table built
    # from it goes at the next call that keeps a table, here one with a new list.
    freed = []

    class Witness:
        def __del__(self):
            freed.append(True)

    mapping = base_mapping()
    commands = base_commands()
    for _ in range(3):
        dictation_text.parse_text_to_actions(TEXT, mapping, commands)
    commands.append(Witness())  # after the table was built: only the table's list holds it
    del commands
    assert freed == []
    assert_same_actions((TEXT, mapping, base_commands()))
    assert freed == [True]


def test_the_same_results_when_no_dict_watcher_is_left():
    # With every watcher id taken before the import, nothing is kept and calls work as before.
    pytest.importorskip("_testcapi", reason="this interpreter has no _testcapi, whose "
                        "add_dict_watcher takes the watcher ids")
    result = run_child(
        """
        import json, _testcapi
        taken = []
        try:
            while True:
                taken.append(_testcapi.add_dict_watcher(0))
        except RuntimeError:
            pass
        import dictation_text
        from references.agreement import assert_same_actions, assert_same_text
        mapping = {"comma": ",", "stop": "S"}
        commands = [("k", "a", ["go"])]
        for change in range(3):
            for _ in range(3):
                assert_same_text(("comma go stop", mapping))
                assert_same_actions(("comma go stop", mapping, commands))
            mapping["comma"] = str(change)
        print(json.dumps(len(taken)))
        """
    )
    assert result > 0


def test_interpreter_exit_with_configurations_kept():
    # What is kept is released at exit, before the interpreter's objects go: every slot's.
    # Each kept command list holds a witness, put in after its table was built, that counts
    # the lists freed; by then builtins and sys.stdout are gone, so it writes to the
    # descriptor, and the last line is the count. A build that keeps nothing frees each
    # list, and its witness, before the last line.
    assert run_child(
        """
        import json, os
        import dictation_text

        class Witness:
            def __del__(self, write=os.write, freed=[]):
                freed.append(None)
                write(1, b"%d\\n" % freed.__len__())

        mapping = {"comma": ",", "stop": "S"}
        for _ in range(4):
            commands = [("k", "a", ["go"]), ["k2", None, ["halt"]]]
            for _ in range(3):
                dictation_text.process_text("comma go", mapping)
                dictation_text.parse_text_to_actions("comma go halt", mapping, commands)
            commands.append(Witness())
        del commands
        print(json.dumps("kept"), flush=True)
        """
    ) == ("kept" if KEEPS_NOTHING else 4)
