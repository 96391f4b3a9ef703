"""Allocation failures: each path of both functions, with each allocation in turn made to fail.

A fresh interpreter drives every path below through ``_testcapi.set_nomemory``: for k = 0, 1,
... the call runs once with only its k-th allocation failing (``set_nomemory(k, k + 1)``) and
once with every allocation from the k-th on failing (``set_nomemory(k, 0)``), until a call of
the second kind succeeds: from there on the call allocates nothing more. Each call must give
the path's own outcome (the model's, references/model.py) or raise MemoryError; any other exception,
a SystemError for a result returned with an exception set included, fails the path, and a
crash fails the test. Each path is swept once to warm up and three times more, over which nothing
may leak: the reference counts of the arguments and of everything in them come back to what
they were, and in the typical sweep the number of objects the garbage collector tracks and the
number of memory blocks the interpreter has allocated (``sys.getallocatedblocks``; 0 when
PYTHONMALLOC=malloc, as under the sanitizers) do not grow.

Each path runs with the same configuration (mapping and command list) in every call, which the
module reuses once it has built its tables, and, where it reads one, with a new copy in every
call, which takes each call through the building of its tables.

set_nomemory fails the interpreter's allocators only. The module's C++ containers allocate
through operator new, whose failure the binding layer turns into MemoryError: the same sweeps
drive those in the build made for it (CMake's DICTATION_TEXT_FAIL_ALLOCATIONS, `make
allocations`), whose operator new fails the allocations that an exported C function names,
counted from its call; there the blocks that operator new handed out must not grow either, and
after the sweeps a change of the configuration kept must show in the next call's result (a
failure while a call keeps its table must not leave a stale one). Elsewhere those tests skip,
unless DICTATION_TEXT_FAIL_ALLOCATIONS=required.
"""

import ctypes
import gc
import json
import os
import sys

import pytest

from helpers import module_entries, run_child

try:
    import _testcapi
except ImportError:  # an interpreter built without its test modules
    _testcapi = None


SWEEPS = 3  # measured, after one that warms up
MAX_ALLOCATIONS = 10_000  # far more than any path below makes


def fresh(s):
    """An equal str that is a distinct object, so that its reference count is its own."""
    return "".join(list(s))


class Generator:
    """Stands for a new generator over ``items`` in each call: a generator is used up by the
    call that reads it."""

    def __init__(self, *items):
        self.items = items


ASCII_TEXT = fresh("Dear Ann comma new line thanks stop halt and stop. Comma question mark x")
WIDE_TEXT = fresh("Caf\u00e9 comma \U0001f600 new line \u0437\u0430\u043f\u044f\u0442\u0430\u044f "
                  "stop \u039f\u0394\u039f\u03a3 x")
DOTTED_TEXT = fresh("\u0130stanbul comma \u0130 new line \u0130\u0130 stop \u0130")
WHISPER_TEXT = fresh("  Hello. Comma, new line! Stop... What? \u0130stanbul.  ")
# Sentence breaks before words that lower by str.lower (a capital sigma), natively (U+0130),
# and not at all; and a long ASCII transcript, cleaned up in the new str itself.
WHISPER_WIDE_TEXT = fresh("Ok. \u03a3\u03b1\u03c2. \u0130_\u0130? \u01c5x, NASA. \u03a3!")
WHISPER_LONG_TEXT = fresh("Hello. World, again. " * 20)
MAPPING = {
    fresh("comma"): fresh(","),
    fresh(" New Line "): fresh("\n"),
    fresh("question mark"): fresh("?"),
    fresh("\u0437\u0430\u043f\u044f\u0442\u0430\u044f"): fresh(";"),
    fresh("\u039f\u0394\u039f\u03a3"): fresh("[sigma]"),
    fresh("\u0130stanbul"): fresh("IST"),
}
ENTRY = (fresh("stop_key"), fresh("stop_mic"), [fresh("stop"), fresh(" Halt ")])
ENTRY_LIST = [fresh("nl"), None, [fresh("new line"), fresh("x")]]
NONE_SYMBOL = {fresh("comma"): None}

# name -> (function name, arguments). The early exits allocate nothing at all.
PATHS = {
    # process_text
    "pt_early_exit_empty_mapping": ("process_text", (ASCII_TEXT, {})),
    "pt_early_exit_none_text": ("process_text", (None, MAPPING)),
    "pt_early_exit_empty_text": ("process_text", ("", MAPPING)),
    "pt_early_exit_closed_gate": ("process_text", (WHISPER_TEXT, None, "whisper", False)),
    "pt_ascii_text": ("process_text", (ASCII_TEXT, MAPPING)),
    "pt_wide_text": ("process_text", (WIDE_TEXT, MAPPING)),
    "pt_dotted_capital_i": ("process_text", (DOTTED_TEXT, MAPPING)),
    "pt_keys_that_are_not_str": ("process_text", (ASCII_TEXT, {
        type("Key", (str,), {})(fresh("Comma")): fresh(","), fresh("stop"): fresh("!")})),
    "pt_non_ascii_engine": ("process_text", (WHISPER_TEXT, MAPPING, fresh("wh\u0131sper"))),
    "pt_whisper_clean_up": ("process_text", (WHISPER_TEXT, MAPPING, fresh("Whisper"))),
    "pt_whisper_clean_up_only": ("process_text", (WHISPER_TEXT, None, "w")),
    "pt_whisper_wide_clean_up_only": ("process_text", (WHISPER_WIDE_TEXT, None, "w")),
    "pt_whisper_long_clean_up_only": ("process_text", (WHISPER_LONG_TEXT, None, "w")),
    "pt_symbol_of_wrong_type": ("process_text", (ASCII_TEXT, {fresh("comma"): 5})),
    "pt_none_symbol_at_join": ("process_text", (ASCII_TEXT, NONE_SYMBOL)),
    # parse_text_to_actions
    "pa_tuple_entry": ("parse_text_to_actions", (ASCII_TEXT, MAPPING, [ENTRY])),
    "pa_list_entry": ("parse_text_to_actions", (ASCII_TEXT, MAPPING, [ENTRY_LIST])),
    "pa_generator_entry": ("parse_text_to_actions", (ASCII_TEXT, MAPPING, [Generator(*ENTRY)])),
    "pa_symbol_words_and_text": ("parse_text_to_actions", (ASCII_TEXT, MAPPING, [])),
    "pa_wide_text": ("parse_text_to_actions", (WIDE_TEXT, MAPPING, [ENTRY, ENTRY_LIST])),
    "pa_dotted_capital_i": ("parse_text_to_actions", (DOTTED_TEXT, MAPPING, [ENTRY])),
    "pa_whisper_clean_up": ("parse_text_to_actions", (WHISPER_TEXT, MAPPING, [ENTRY], "whisper")),
    "pa_empty_text": ("parse_text_to_actions", ("", MAPPING, [ENTRY])),
    "pa_entry_too_short": ("parse_text_to_actions", (ASCII_TEXT, MAPPING, [ENTRY[:2]])),
    "pa_phrase_of_wrong_type": ("parse_text_to_actions", (ASCII_TEXT, MAPPING, [
        (fresh("k"), fresh("a"), [fresh("stop"), 7])])),
    "pa_none_text": ("parse_text_to_actions", (None, MAPPING, [ENTRY])),
}


def arguments(template, configuration="same"):
    """The arguments of one call: the template's own objects, with a new generator for each
    Generator (and a new list around it). With a "new" configuration, the mapping and the
    list of command entries are new copies, holding the same objects, in every call: the
    module reuses what it built from a configuration passed again unchanged, so only a new
    one takes every call through the building of its tables."""

    def fill(obj):
        if isinstance(obj, Generator):
            return (item for item in obj.items)
        if type(obj) is list and (configuration == "new" or
                                  any(isinstance(item, Generator) for item in obj)):
            return [fill(item) for item in obj]
        if type(obj) is dict and configuration == "new":
            return dict(obj)
        return obj

    return tuple(fill(arg) for arg in template)


def parts(obj):
    """``obj`` and every object inside it, whose reference counts must come back."""
    found = [obj]
    if isinstance(obj, Generator):
        inner = obj.items
    elif type(obj) is dict:
        inner = [*obj.keys(), *obj.values()]
    elif type(obj) in (list, tuple):
        inner = obj
    else:
        inner = ()
    for item in inner:
        found += parts(item)
    return found


def error_outcome(exc):
    return ["error", type(exc).__name__, str(exc), module_entries(exc)]


def result_outcome(result):
    if type(result) is list:
        # Which actions are one and the same object.
        return ["ok", result, [[j for j, b in enumerate(result) if b is a] for a in result]]
    return ["ok", result, type(result).__name__]


def outcome(func, args):
    try:
        result = func(*args)
    except Exception as exc:  # the exception is the outcome under test
        return error_outcome(exc)
    return result_outcome(result)


class InterpreterAllocations:
    """Fails the interpreter's allocators."""

    def fail(self, start, stop):
        _testcapi.set_nomemory(start, stop)

    def stop(self):
        _testcapi.remove_mem_hooks()

    def live_blocks(self):
        return 0


class OperatorNew:
    """Fails the module's operator new, in the build made for it."""

    def __init__(self, library):
        self._fail = library.dictation_text_fail_operator_new
        self._fail.argtypes = [ctypes.c_longlong, ctypes.c_longlong]
        self._fail.restype = None
        self._live = library.dictation_text_live_operator_new
        self._calls = library.dictation_text_operator_new_calls
        for f in (self._live, self._calls):
            f.argtypes = []
            f.restype = ctypes.c_longlong

    def fail(self, start, stop):
        self._fail(start, stop)

    def stop(self):
        self._fail(-1, 0)

    def live_blocks(self):
        return self._live()

    def calls(self):
        """The allocations asked for since the last fail()."""
        return self._calls()


def operator_new_hook():
    """The OperatorNew of the module imported, or None when it was not built so."""
    import dictation_text

    library = ctypes.CDLL(dictation_text.__file__)
    return OperatorNew(library) if hasattr(library, "dictation_text_fail_operator_new") else None


HOOK = InterpreterAllocations()  # what the sweeps of this process make fail


def call_failing(func, args, start, stop):
    """func(*args) with the allocations from the start-th to before the stop-th failing (stop 0:
    all from the start-th on); nothing else allocates while the hook is in place."""
    error = result = None
    HOOK.fail(start, stop)
    try:
        result = func(*args)
    except BaseException as exc:  # sorted out by the caller, once allocations work again
        error = exc
    finally:
        try:
            HOOK.stop()
        except SystemError as exc:
            # A result returned with an exception set shows at the next call of a function.
            error = exc
    return result, error


def is_subsequence(part, whole):
    rest = iter(whole)
    return all(item in rest for item in part)


def forget(error):
    """Drops what an exception holds: the interpreter keeps a MemoryError of last resort, which
    would otherwise keep the frames of its last traceback, and their arguments, alive."""
    while error is not None:
        error.__traceback__ = None
        error.__cause__, error.__context__, error = None, None, error.__context__ or error.__cause__


def sweep(func, template, configuration, want, tally):
    """One pass over k = 0, 1, ... for both kinds of failure; returns the first k from which
    the call allocates nothing (its outcome complete with every allocation from k on failing)."""
    for k in range(MAX_ALLOCATIONS):
        for stop in (k + 1, 0):
            result, error = call_failing(func, arguments(template, configuration), k, stop)
            if error is None:
                got = result_outcome(result)
            else:
                got = error_outcome(error)
                forget(error)
                if got[1] == "MemoryError":
                    tally["memory_errors"] += 1
                    continue
            # With its memory running out, an error may come without some of its traceback
            # entries (those whose frame could not be made); its type and message stay.
            if got[:3] != want[:3] or got[0] == "error" and not is_subsequence(got[3], want[3]):
                tally["bad"].append([k, stop, repr(got)[:300]])
            elif stop == 0 and got == want:
                return k
        del error
    tally["bad"].append(f"not complete with every allocation from the {MAX_ALLOCATIONS}th on failing")
    return MAX_ALLOCATIONS


def model_of(func_name):
    """The model's function of the module's function `func_name`."""
    from references.model import parse_text_to_actions_model, process_text_model

    return {"process_text": process_text_model,
            "parse_text_to_actions": parse_text_to_actions_model}[func_name]


def measure(name, configuration):
    import dictation_text

    func_name, template = PATHS[name]
    func = getattr(dictation_text, func_name)
    # The outcome of the call with memory to spare, the module's traceback entries included,
    # is the model's.
    want = outcome(func, arguments(template))
    assert want[:3] == outcome(model_of(func_name), arguments(template))[:3], name
    watched = [o for arg in template for o in parts(arg)]
    tally = {"memory_errors": 0, "bad": []}
    growth = {"objects": [], "blocks": [], "operator_new": []}
    gc.disable()
    try:
        untouched_from = sweep(func, template, configuration, want, tally)  # fills the caches
        gc.collect()
        refs = [sys.getrefcount(o) for o in watched]
        for _ in range(SWEEPS):
            objects, blocks = len(gc.get_objects()), sys.getallocatedblocks()
            new_blocks = HOOK.live_blocks()
            sweep(func, template, configuration, want, tally)
            gc.collect()
            growth["objects"].append(len(gc.get_objects()) - objects)
            growth["blocks"].append(sys.getallocatedblocks() - blocks)
            growth["operator_new"].append(HOOK.live_blocks() - new_blocks)
        refs = [after - before for after, before in zip([sys.getrefcount(o) for o in watched], refs)]
    finally:
        gc.enable()


    def entries_of_first_memory_error(ks):
        """The module's traceback entries of the first k in ks whose allocation failing alone
        fails the call: every function that the MemoryError leaves adds its entry."""
        for k in ks:
            _, error = call_failing(func, arguments(template, configuration), k, k + 1)
            entries = module_entries(error) if isinstance(error, MemoryError) else None
            forget(error)
            del error
            if entries is not None:
                return entries
        return None

    return {
        "untouched_from": untouched_from,
        "first_allocation_entries": entries_of_first_memory_error(range(untouched_from)),
        "last_allocation_entries": entries_of_first_memory_error(range(untouched_from - 1, -1, -1)),
        "memory_errors": tally["memory_errors"],
        "bad": tally["bad"][:5],
        "reference_changes": [change for change in refs if change],
        "growth": growth,
        "after": outcome(func, arguments(template, configuration)) == want,
        "sees_a_change": changed_configuration(func_name, template, configuration),
    }


def changed_configuration(func_name, template, configuration):
    """Whether the call on a configuration with the value of its mapping's first key changed in
    place (and then changed back) gives the model's result."""
    import dictation_text

    func = getattr(dictation_text, func_name)
    mapping = template[1] if len(template) > 1 else None
    if type(mapping) is not dict or not mapping:
        return True
    key = next(iter(mapping))
    old = mapping[key]
    mapping[key] = fresh("<changed>")
    try:
        got = outcome(func, arguments(template, configuration))
        return got[:3] == outcome(model_of(func_name), arguments(template, configuration))[:3]
    finally:
        mapping[key] = old


def first_call_main(name, k):
    """The first call of this process on path `name`, with its k-th operator new failing, then
    the same configuration again, and changed."""
    import dictation_text

    hook = operator_new_hook()
    func_name, template = PATHS[name]
    func = getattr(dictation_text, func_name)
    hook.fail(k, k + 1)
    try:
        first = outcome(func, arguments(template))
    finally:
        reached = hook.calls() > k
        hook.stop()
    print(json.dumps({
        "reached": reached,
        "first": first[:3],
        "again": outcome(func, arguments(template))[:3],
        "sees_a_change": changed_configuration(func_name, template, "same"),
    }))


def import_main(k):
    """The module imported with the k-th operator new of its initialisation failing: the
    library is loaded first, so that the import finds it loaded and runs only the module's
    initialisation."""
    import importlib.util

    origin = importlib.util.find_spec("dictation_text").origin
    hook = OperatorNew(ctypes.CDLL(origin))
    hook.fail(k, k + 1)
    try:
        import dictation_text
    except MemoryError:
        got = ["error", "MemoryError"]
    except Exception as exc:  # any other error is a fault
        got = ["error", type(exc).__name__, str(exc)]
    else:
        got = ["ok", dictation_text.__file__ == origin]
    finally:
        reached = hook.calls() > k
        hook.stop()
    if got[0] == "ok":
        func_name, template = PATHS["pa_tuple_entry"]
        call = outcome(getattr(dictation_text, func_name), arguments(template))[:3]
        got.append(call == outcome(model_of(func_name), arguments(template))[:3])
    print(json.dumps({"reached": reached, "got": got}))


def child_main(cases, failing="interpreter"):
    global HOOK
    if failing == "operator_new":
        HOOK = operator_new_hook()
    figures = {}
    for name, configuration in cases:
        # The last one named is the one that crashed.
        print("path", name, configuration, file=sys.stderr, flush=True)
        figures[f"{name} {configuration}"] = measure(name, configuration)
    print(json.dumps(figures))


# Paths that, once their configuration is kept, allocate nothing through the interpreter:
# an empty text gives an empty list, which comes from the interpreter's free list.
ALLOCATES_NOTHING = {("pa_empty_text", "same")}

# Each path with the same configuration in every call, and those that read a configuration
# with a new one in every call too.
CASES = [(name, "same") for name in PATHS] + [
    (name, "new") for name in PATHS if "_early_exit_" not in name
]


def sweep_figures(failing):
    return run_child(
        f"import test_allocation_failures as t\nt.child_main({CASES!r}, {failing!r})\n",
        flags=("-X", "faulthandler"), timeout=600,
    )


@pytest.fixture(scope="module")
def figures():
    if _testcapi is None or not hasattr(_testcapi, "set_nomemory"):
        pytest.skip("this interpreter has no _testcapi.set_nomemory")
    return sweep_figures("interpreter")


@pytest.fixture(scope="module")
def operator_new_figures():
    if operator_new_hook() is None:
        if os.environ.get("DICTATION_TEXT_FAIL_ALLOCATIONS") == "required":
            pytest.fail("the module was not built with DICTATION_TEXT_FAIL_ALLOCATIONS")
        pytest.skip("the module was not built with DICTATION_TEXT_FAIL_ALLOCATIONS (make allocations)")
    return sweep_figures("operator_new")


# Paths that allocate nothing through operator new: the clean-up alone.
NEW_ALLOCATES_NOTHING = {(name, configuration) for name in PATHS if name.endswith("_clean_up_only")
                         for configuration in ("same", "new")}


@pytest.mark.parametrize("failing", ["interpreter", "operator_new"])
@pytest.mark.parametrize("name, configuration", CASES, ids=[f"{n}-{c}_configuration" for n, c in CASES])
def test_each_allocation_failure_raises_memory_error_and_leaks_nothing(request, failing, name,
                                                                      configuration):
    f = request.getfixturevalue("figures" if failing == "interpreter" else "operator_new_figures")
    f = f[f"{name} {configuration}"]
    assert f["bad"] == [], f
    assert f["reference_changes"] == [], f
    # A leak grows every sweep; a one-time step (a cache of the interpreter, the first path's
    # warm-up) shows in one sweep only.
    for kind in ("objects", "blocks", "operator_new"):
        assert sorted(f["growth"][kind])[SWEEPS // 2] <= 0, f
    assert f["after"], f
    assert f["sees_a_change"], f
    nothing = ALLOCATES_NOTHING if failing == "interpreter" else NEW_ALLOCATES_NOTHING
    if "_early_exit_" in name or (name, configuration) in nothing:
        assert f["untouched_from"] == 0, f
    else:
        assert f["memory_errors"] > 0, f


PT_ENTRIES = ["dictation_text.process_text"] * 2
PA_ENTRIES = ["dictation_text.parse_text_to_actions"] * 2
# The traceback entries of a MemoryError from the last allocation of a call alone: the result
# string of _do_replacements, the list of parse_text_to_actions.
LAST_ALLOCATION_ENTRIES = {
    "pt_ascii_text same": PT_ENTRIES + ["dictation_text._do_replacements"],
    "pt_wide_text new": PT_ENTRIES + ["dictation_text._do_replacements"],
    "pa_tuple_entry same": PA_ENTRIES,
    "pa_wide_text new": PA_ENTRIES,
}


# ... and of the first: the stripped copy of the clean-up, the reading of the text, the
# lower-cased copy of a text that is not ASCII against a table built before.
FIRST_ALLOCATION_ENTRIES = {
    "pt_wide_text same": PT_ENTRIES + ["dictation_text._do_replacements"],
    "pt_whisper_clean_up_only same": PT_ENTRIES + ["dictation_text._clean_whisper_text"],
    "pa_whisper_clean_up new": PA_ENTRIES + ["dictation_text._clean_whisper_text"],
}


@pytest.mark.parametrize("which, case", [("last", c) for c in LAST_ALLOCATION_ENTRIES] +
                         [("first", c) for c in FIRST_ALLOCATION_ENTRIES])
def test_the_first_and_last_allocation_failing_give_every_entry(figures, which, case):
    want = (LAST_ALLOCATION_ENTRIES if which == "last" else FIRST_ALLOCATION_ENTRIES)[case]
    assert figures[case][f"{which}_allocation_entries"] == want


# The first call of a process also makes the containers that later calls only reuse (the
# list of the dicts watched): a failure there must not keep a table that a change of its
# mapping leaves stale.
@pytest.mark.parametrize("name", ["pt_ascii_text", "pa_tuple_entry"])
def test_an_operator_new_failing_in_a_first_call_keeps_no_stale_table(operator_new_figures, name):
    want = None
    for k in range(MAX_ALLOCATIONS):
        got = run_child(f"import test_allocation_failures as t\nt.first_call_main({name!r}, {k})\n")
        if want is None:
            want = got["again"]
        assert got["first"] == want or got["first"][:2] == ["error", "MemoryError"], (k, got)
        assert got["again"] == want, (k, got)
        assert got["sees_a_change"], (k, got)
        if not got["reached"]:
            break
    assert k > 0


def test_an_operator_new_failing_at_import_raises_memory_error(operator_new_figures):
    for k in range(MAX_ALLOCATIONS):
        got = run_child(f"import test_allocation_failures as t\nt.import_main({k})\n")
        assert got["got"] in (["error", "MemoryError"], ["ok", True, True]), (k, got)
        if not got["reached"]:
            break
    assert k > 0


def sentence_break_types():
    """The live type objects of the module's sentence-break callable, once the garbage collector
    has taken those that a failed creation left unreachable."""
    gc.collect()
    return [t for t in gc.get_objects()
            if isinstance(t, type) and type.__repr__(t) == "<class 'dictation_text.function'>"]


def exec_slot_main(then_alone):
    """The exec slot, run outside the import system, with every allocation from the k-th on
    failing, for k = 0, 1, ... until it succeeds (a failed initialisation starts over, in the
    same process); `then_alone`: only until the sentence-break callable's type exists, and from
    there on with the k-th allocation alone failing, k = 0, 1, ... again. What each run gave,
    whether it left the module in sys.modules, and how many of the callable's types lived."""
    import importlib.machinery
    import importlib.util

    spec = importlib.machinery.PathFinder.find_spec("dictation_text")
    runs = []
    alone = False
    k = 0
    while k < MAX_ALLOCATIONS:
        module = importlib.util.module_from_spec(spec)
        _, error = call_failing(spec.loader.exec_module, (module,), k, k + 1 if alone else 0)
        got = "ok" if error is None else type(error).__name__
        if error is not None and got != "MemoryError":
            got += f": {error}"
        forget(error)
        del error
        stored = sys.modules.get("dictation_text") is module
        types = len(sentence_break_types())
        runs.append([got, stored, types])
        if got == "ok":
            break
        if stored:   # the next run starts where the import system would: with no entry
            del sys.modules["dictation_text"]
        k += 1
        if then_alone and types and not alone:
            alone, k = True, 0
    import dictation_text

    print(json.dumps({
        "runs": runs,
        "imported": dictation_text is module,
        "works": outcome(module.process_text, (WHISPER_TEXT, MAPPING, "whisper"))[:3]
        == outcome(model_of("process_text"), (WHISPER_TEXT, MAPPING, "whisper"))[:3],
    }))


# With the k-th allocation alone failing, CPython 3.13.0's PyType_FromSpec can crash: the
# sweep fails every allocation from the k-th on until the callable's type exists, so that a step
# carrying on past a failure shows as a module stored without that type; then, with the type
# made, the k-th allocation alone, so that one reporting success with an exception set shows.
@pytest.mark.parametrize("then_alone", [False, True], ids=["from_the_kth_on", "then_the_kth_alone"])
def test_allocations_of_the_exec_slot_failing_give_memory_error_or_the_module(then_alone):
    if _testcapi is None or not hasattr(_testcapi, "set_nomemory"):
        pytest.skip("this interpreter has no _testcapi.set_nomemory")
    out = run_child(f"import test_allocation_failures as t\nt.exec_slot_main({then_alone})\n",
                    flags=("-X", "faulthandler"))
    runs = out["runs"]
    assert runs[-1] == ["ok", True, 1], runs
    for k, (got, stored, types) in enumerate(runs[:-1]):
        assert got == "MemoryError", (k, runs)
        assert types == 1 or types == 0 and not stored, (k, runs)
    # The sweep fails the type's creation and the steps after the module is stored.
    assert any(types == 0 for _, _, types in runs) and any(stored for _, stored, _ in runs[:-1])
    assert out["imported"] and out["works"], out
