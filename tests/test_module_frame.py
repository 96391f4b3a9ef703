"""Module frame of dictation_text: import, namespace, argument binding, tracebacks."""

import builtins
import collections
import inspect
import re
import traceback

import pytest

import dictation_text as dt
from helpers import module_entries, run_child

PT = "process_text"
PA = "parse_text_to_actions"
FUNCS = {PT: dt.process_text, PA: dt.parse_text_to_actions}

CYRILLIC = re.compile("[\u0400-\u04ff]")


class MyStr(str):
    pass


class MyDict(dict):
    pass


class MyList(list):
    pass


def at_least(name, required, given):
    return f"{name}() takes at least {required} positional arguments ({given} given)"


def at_most(name, most, given):
    return f"{name}() takes at most {most} positional arguments ({given} given)"


def multiple(name, kw):
    return f"{name}() got multiple values for keyword argument '{kw}'"


def unexpected(name, kw):
    return f"{name}() got an unexpected keyword argument '{kw}'"


def bad_type(param, expected, got):
    return f"Argument '{param}' has incorrect type (expected {expected}, got {got})"


# ---------------------------------------------------------------------------
# Binding: argument counts and keyword names
# ---------------------------------------------------------------------------

BINDING_ERRORS = [
    # process_text: 2 required, 4 most
    (PT, (), {}, at_least(PT, 2, 0)),
    (PT, ("a",), {}, at_least(PT, 2, 1)),
    (PT, ("a", {}, "google", True, "x"), {}, at_most(PT, 4, 5)),
    (PT, ("a", {}, "google", True, "x", "y"), {}, at_most(PT, 4, 6)),
    (PT, ("a", {}, "google", True, "x"), {"engine": "x"}, at_most(PT, 4, 5)),
    (PT, ("a", {}, "google", True, "x"), {"mode": 1}, at_most(PT, 4, 5)),
    (PT, (), {"text": "a"}, at_least(PT, 2, 1)),
    (PT, (), {"word_to_symbol": {}}, at_least(PT, 2, 0)),
    (PT, (), {"engine": "google"}, at_least(PT, 2, 0)),
    (PT, (), {"clean_whisper": False, "text": "a"}, at_least(PT, 2, 1)),
    (PT, ("a",), {"engine": "google"}, at_least(PT, 2, 1)),
    (PT, ("a", {}, "google", True), {"engine": "x"}, multiple(PT, "engine")),
    (PT, ("a", {}), {"text": "b"}, multiple(PT, "text")),
    (PT, ("a", {}), {"mode": 1}, unexpected(PT, "mode")),
    (PT, ("a",), {"Text": "b"}, unexpected(PT, "Text")),
    # keyword errors come before the test for missing parameters
    (PT, (), {"text": "a", "mode": 1}, unexpected(PT, "mode")),
    # keywords are examined in call order; the first bad one decides
    (PT, ("a", {}, "g"), {"engine": "x", "mode": 1}, multiple(PT, "engine")),
    (PT, ("a", {}, "g"), {"mode": 1, "engine": "x"}, unexpected(PT, "mode")),
    # parse_text_to_actions: 3 required, 5 most
    (PA, (), {}, at_least(PA, 3, 0)),
    (PA, ("a", {}), {}, at_least(PA, 3, 2)),
    (PA, ("a", {}, [], "google", True, "x"), {}, at_most(PA, 5, 6)),
    (PA, ("a", {}, [], "google", True, "x"), {"clean_whisper": True}, at_most(PA, 5, 6)),
    (PA, (), {"text": "a", "word_to_symbol": {}}, at_least(PA, 3, 2)),
    (PA, (), {"text": "a", "command_configs": []}, at_least(PA, 3, 1)),
    (PA, (), {"command_configs": []}, at_least(PA, 3, 0)),
    (PA, ("a",), {"command_configs": []}, at_least(PA, 3, 1)),
    (PA, ("a", {}), {"engine": "google"}, at_least(PA, 3, 2)),
    (PA, ("a", {}, []), {"command_configs": []}, multiple(PA, "command_configs")),
    (PA, ("a", {}, [], "google", True), {"clean_whisper": False}, multiple(PA, "clean_whisper")),
    (PA, ("a", {}, []), {"clean": 1}, unexpected(PA, "clean")),
]


@pytest.mark.parametrize("name, args, kwargs, message", BINDING_ERRORS)
def test_binding_error_message_and_single_traceback_entry(name, args, kwargs, message):
    with pytest.raises(TypeError) as info:
        FUNCS[name](*args, **kwargs)
    assert str(info.value) == message
    assert module_entries(info.value) == [f"dictation_text.{name}"]


def test_binding_errors_come_before_truth_test_and_type_tests():
    class Boom:
        def __bool__(self):
            raise ZeroDivisionError("truth")

    with pytest.raises(TypeError) as info:
        dt.process_text(1, clean_whisper=Boom())
    assert str(info.value) == at_least(PT, 2, 1)
    with pytest.raises(TypeError) as info:
        dt.parse_text_to_actions(1, 2, 3, mode=Boom())
    assert str(info.value) == unexpected(PA, "mode")


def test_keyword_names_bind_by_equality_not_identity():
    # A name built at run time is not the interned parameter name, and a str
    # subclass that is equal binds like the plain name.
    built = "".join(["te", "xt"])
    assert dt.process_text(**{built: "a comma", "word_to_symbol": {"comma": ","}}) == "a ,"
    kwargs = {MyStr("text"): "a comma", MyStr("word_to_symbol"): {"comma": ","}}
    assert dt.process_text(**kwargs) == "a ,"
    kwargs = {MyStr("text"): "hi", "word_to_symbol": {}, MyStr("command_configs"): []}
    assert dt.parse_text_to_actions(**kwargs) == [{"type": "text", "value": "hi"}]


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: dt.process_text("a comma", {"comma": ","}), "a ,"),
        (lambda: dt.process_text(text="a comma", word_to_symbol={"comma": ","}), "a ,"),
        (lambda: dt.process_text(word_to_symbol={"comma": ","}, text="a comma"), "a ,"),
        (lambda: dt.process_text(clean_whisper=True, engine="whisper",
                                 word_to_symbol={}, text="Hello. World"), "Hello world"),
        (lambda: dt.process_text("Hello. World", {}, engine="whisper"), "Hello world"),
        (lambda: dt.process_text("Hello. World", {}, "whisper", clean_whisper=False), "Hello. World"),
        # the default engine is "google", which leaves the clean-up off
        (lambda: dt.process_text("Hello. World", {}, clean_whisper=True), "Hello. World"),
        # an explicit None engine stays None and leaves the clean-up off
        (lambda: dt.process_text("Hello. World", {}, None, True), "Hello. World"),
        (lambda: dt.process_text("a", {}, None, None), "a"),
        (lambda: dt.process_text("a", {}, clean_whisper=0), "a"),
        (lambda: dt.parse_text_to_actions("one comma", {"comma": ","}, []),
         [{"type": "text", "value": "one "},
          {"type": "symbol", "value": ",", "original": "comma"}]),
        (lambda: dt.parse_text_to_actions(command_configs=[], word_to_symbol={}, text="hi"),
         [{"type": "text", "value": "hi"}]),
        (lambda: dt.parse_text_to_actions("Hello. World", {}, [], engine="W"),
         [{"type": "text", "value": "Hello world"}]),
        (lambda: dt.parse_text_to_actions("Hello. World", {}, [], "whisper", False),
         [{"type": "text", "value": "Hello. World"}]),
    ],
)
def test_valid_calls_bind_positionally_and_by_keyword(call, expected):
    assert call() == expected


# ---------------------------------------------------------------------------
# Binding: type tests
# ---------------------------------------------------------------------------

TYPE_ERRORS = [
    (PT, (b"a", {}), {}, bad_type("text", "str", "bytes")),
    (PT, (1, 2), {}, bad_type("text", "str", "int")),
    (PT, (1, 2, 3), {}, bad_type("text", "str", "int")),
    (PT, ("a", 2, 3), {}, bad_type("word_to_symbol", "dict", "int")),
    (PT, ("a", []), {}, bad_type("word_to_symbol", "dict", "list")),
    (PT, ("a", {}, 1), {}, bad_type("engine", "str", "int")),
    (PT, ("a", {}, b"whisper"), {}, bad_type("engine", "str", "bytes")),
    (PT, (), {"text": "a", "word_to_symbol": 5}, bad_type("word_to_symbol", "dict", "int")),
    # the order of the tests does not follow the order of the keywords
    (PT, (), {"engine": 1, "word_to_symbol": 5, "text": 1.5}, bad_type("text", "str", "float")),
    # subclasses are refused
    (PT, (MyStr("a"), {}), {}, bad_type("text", "str", "MyStr")),
    (PT, ("a", {}, MyStr("google")), {}, bad_type("engine", "str", "MyStr")),
    (PT, ("a", MyDict()), {}, bad_type("word_to_symbol", "dict", "MyDict")),
    (PT, ("a", collections.OrderedDict()), {},
     bad_type("word_to_symbol", "dict", "collections.OrderedDict")),
    (PT, ("a", collections.defaultdict(str)), {},
     bad_type("word_to_symbol", "dict", "collections.defaultdict")),
    (PA, (1, 2, 3, 4), {}, bad_type("text", "str", "int")),
    (PA, ("a", 2, 3, 4), {}, bad_type("word_to_symbol", "dict", "int")),
    (PA, ("a", {}, 3, 4), {}, bad_type("command_configs", "list", "int")),
    (PA, ("a", {}, {}), {}, bad_type("command_configs", "list", "dict")),
    (PA, ("a", {}, ()), {}, bad_type("command_configs", "list", "tuple")),
    (PA, ("a", {}, MyList()), {}, bad_type("command_configs", "list", "MyList")),
    (PA, ("a", {}, [], 4), {}, bad_type("engine", "str", "int")),
    (PA, (MyStr("a"), {}, []), {}, bad_type("text", "str", "MyStr")),
    (PA, ("a", collections.OrderedDict(), []), {},
     bad_type("word_to_symbol", "dict", "collections.OrderedDict")),
    (PA, ("a", {}, [], MyStr("w")), {}, bad_type("engine", "str", "MyStr")),
    (PA, (None, None, None, 4), {}, bad_type("engine", "str", "int")),
]


@pytest.mark.parametrize("name, args, kwargs, message", TYPE_ERRORS)
def test_type_error_exact_message_without_traceback_entry(name, args, kwargs, message):
    with pytest.raises(TypeError) as info:
        FUNCS[name](*args, **kwargs)
    exc = info.value
    assert exc.args == (message,)
    assert not hasattr(exc, "__notes__")
    assert module_entries(exc) == []


def test_none_passes_every_type_test():
    assert dt.process_text(None, None) is None
    assert dt.process_text(None, None, None, None) is None
    # The body of parse_text_to_actions refuses a None command list; the
    # error comes from the body, not from the binding layer.
    with pytest.raises(TypeError) as info:
        dt.parse_text_to_actions(None, None, None, None)
    assert str(info.value) == "'NoneType' object is not iterable"
    assert module_entries(info.value) == [f"dictation_text.{PA}"] * 2


# ---------------------------------------------------------------------------
# Binding: truth value of clean_whisper
# ---------------------------------------------------------------------------


class Falsy:
    def __bool__(self):
        return False


class EmptyLen:
    def __len__(self):
        return 0


class FullLen:
    def __len__(self):
        return 3


def gate_result(name, clean_whisper):
    """Text after the binding layer and the Whisper gate, for engine 'whisper'."""
    if name == PT:
        return dt.process_text("Hello. World", {}, "whisper", clean_whisper)
    (action,) = dt.parse_text_to_actions("Hello. World", {}, [], "whisper", clean_whisper)
    return action["value"]


@pytest.mark.parametrize("name", [PT, PA])
@pytest.mark.parametrize(
    "clean_whisper, truth",
    [
        (True, True), (False, False), (None, False),
        (0, False), (1, True), (2, True), (0.0, False),
        ("", False), ("no", True), ([], False), ([0], True),
        (Falsy(), False), (EmptyLen(), False), (FullLen(), True), (object(), True),
    ],
    # Objects with the default repr are named by their type: test ids must not hold addresses.
    ids=lambda v: type(v).__name__ if type(v).__repr__ is object.__repr__ else repr(v),
)
def test_clean_whisper_reduced_to_truth_value(name, clean_whisper, truth):
    assert gate_result(name, clean_whisper) == ("Hello world" if truth else "Hello. World")


def test_clean_whisper_truth_test_runs_once():
    calls = []

    class Counting:
        def __bool__(self):
            calls.append(1)
            return True

    assert dt.process_text("Hello. World", {}, "whisper", Counting()) == "Hello world"
    assert calls == [1]
    del calls[:]
    dt.parse_text_to_actions("a", {}, [], "google", clean_whisper=Counting())
    assert calls == [1]


class Boom:
    def __bool__(self):
        raise ZeroDivisionError("no truth here")


class BadBool:
    def __bool__(self):
        return 1


@pytest.mark.parametrize(
    "name, args",
    [
        # the truth test comes before the type tests, so the wrong text type
        # is never reported
        (PT, (1, {}, "google")),
        (PT, (b"x", 2, 3)),
        (PA, (1, 2, 3, 4)),
        (PA, ("a", {}, [], "google")),
    ],
)
@pytest.mark.parametrize(
    "value, exc_type, message",
    [
        (Boom(), ZeroDivisionError, "no truth here"),
        (BadBool(), TypeError, "__bool__ should return bool, returned int"),
    ],
)
def test_failing_truth_test_propagates(name, args, value, exc_type, message):
    with pytest.raises(exc_type) as info:
        FUNCS[name](*args, clean_whisper=value)
    assert str(info.value) == message
    assert module_entries(info.value) == [f"dictation_text.{name}"]


# ---------------------------------------------------------------------------
# Traceback entries of a failing body
# ---------------------------------------------------------------------------


@pytest.mark.parametrize(
    "call, exc_type, entries",
    [
        (lambda: dt.process_text("a comma", {"comma": None}), TypeError,
         ["dictation_text.process_text", "dictation_text.process_text",
          "dictation_text._do_replacements"]),
        (lambda: dt.parse_text_to_actions("a", {}, None), TypeError,
         ["dictation_text.parse_text_to_actions", "dictation_text.parse_text_to_actions"]),
    ],
)
def test_body_failure_entries_outermost_first(call, exc_type, entries):
    with pytest.raises(exc_type) as info:
        call()
    assert module_entries(info.value) == entries
    frames = traceback.extract_tb(info.value.__traceback__)
    # Behind the caller's own frames come only the module's entries.
    own = [fs.filename for fs in frames[-len(entries):]]
    assert own == ["dictation_text"] * len(entries)
    tb = info.value.__traceback__
    while tb is not None:
        if tb.tb_frame.f_code.co_filename == "dictation_text":
            assert tb.tb_frame.f_globals is vars(dt)
        tb = tb.tb_next


class FailingRe:
    """Stands for `re` in the module namespace; its sub() fails at its n-th call."""

    def __init__(self, n):
        self.n, self.calls = n, 0

    def sub(self, pattern, replacement, string):
        self.calls += 1
        if self.calls == self.n:
            raise LookupError("sub failed")
        return re.sub(pattern, replacement, string)


def with_failing_sub(n, func, *args):
    dt.re = FailingRe(n)
    try:
        func(*args)
    finally:
        dt.re = re


WHISPER = "Hello. There comma. "
# (entry name, failing step) -> a call that fails at that step.
FAILING_STEPS = {
    ("_clean_whisper_text", "leading run"): lambda: with_failing_sub(1, dt.process_text, WHISPER, {"x": "X"}, "whisper"),
    ("_clean_whisper_text", "trailing run"): lambda: with_failing_sub(2, dt.process_text, WHISPER, {"x": "X"}, "whisper"),
    ("_clean_whisper_text", "sentence breaks"): lambda: with_failing_sub(3, dt.process_text, WHISPER, {"x": "X"}, "whisper"),
    ("process_text", "clean-up"): lambda: with_failing_sub(1, dt.process_text, WHISPER, {"x": "X"}, "whisper"),
    ("process_text", "replacements"): lambda: dt.process_text("a comma", {"comma": None}),
    ("_do_replacements", "table"): lambda: dt.process_text("a comma", {"comma": 5}),
    ("_do_replacements", "join"): lambda: dt.process_text("a comma", {"comma": None}),
    ("parse_text_to_actions", "clean-up"): lambda: with_failing_sub(1, dt.parse_text_to_actions, WHISPER, {}, [], "whisper"),
    ("parse_text_to_actions", "table"): lambda: dt.parse_text_to_actions("a", {}, None),
    ("parse_text_to_actions", "lowered copy"): lambda: dt.parse_text_to_actions(None, {}, []),
}


def test_each_failing_step_has_a_line_of_its_own():
    lines = {}
    for (name, step), call in FAILING_STEPS.items():
        with pytest.raises(Exception) as info:
            call()
        # The innermost entry of the function: a public function's outer one is its binding's.
        found = [line for frame, line in traceback.walk_tb(info.value.__traceback__)
                 if frame.f_code.co_name == f"dictation_text.{name}"]
        assert found, (name, step, info.value)
        lines.setdefault(name, {})[step] = found[-1]
    for name, by_step in lines.items():
        assert len(set(by_step.values())) == len(by_step), (name, by_step)


# ---------------------------------------------------------------------------
# Module namespace and function objects
# ---------------------------------------------------------------------------


def test_namespace_holds_exactly_the_documented_names():
    expected = {
        "__name__", "__doc__", "__spec__", "__loader__", "__package__", "__file__",
        "__builtins__", "re", "process_text", "parse_text_to_actions", "__test__",
    }
    if dt.__spec__.submodule_search_locations is not None:
        expected.add("__path__")
    assert set(vars(dt)) == expected
    assert "__all__" not in vars(dt)


def test_namespace_values():
    ns = vars(dt)
    assert ns["__name__"] == "dictation_text"
    assert ns["__doc__"] is None
    assert ns["__builtins__"] is builtins
    assert ns["re"] is re
    assert type(ns["__test__"]) is dict and ns["__test__"] == {}
    assert ns["__loader__"] is dt.__spec__.loader
    assert ns["__file__"] == dt.__spec__.origin
    assert ns["__package__"] == dt.__spec__.parent


@pytest.mark.parametrize("name", [PT, PA])
def test_function_identity_attributes(name):
    func = getattr(dt, name)
    assert func.__name__ == name
    assert func.__qualname__ == name
    assert func.__module__ == "dictation_text"
    assert getattr(func, "__annotations__", {}) == {}


@pytest.mark.parametrize(
    "name, signature",
    [
        (PT, "(text, word_to_symbol, engine='google', clean_whisper=True)"),
        (PA, "(text, word_to_symbol, command_configs, engine='google', clean_whisper=True)"),
    ],
)
def test_signature(name, signature):
    assert str(inspect.signature(FUNCS[name])) == signature


def test_process_text_docstring():
    doc = dt.process_text.__doc__
    assert doc and doc.strip()
    lines = doc.strip("\n").splitlines()
    assert CYRILLIC.search(lines[0]), lines[0]
    assert lines[1].strip() == ""
    args_at = [i for i, line in enumerate(lines) if line.strip() == "Args:"]
    assert len(args_at) == 1, doc
    rest = lines[args_at[0] + 1:]
    params = ["text", "word_to_symbol", "engine", "clean_whisper"]
    found = {}
    for p in params:
        hits = [i for i, line in enumerate(rest) if re.match(rf"\s*{p}\b", line)]
        assert len(hits) == 1, (p, doc)
        found[p] = hits[0]
        assert CYRILLIC.search(rest[hits[0]]), rest[hits[0]]
    assert sorted(found.values()) == [found[p] for p in params]
    engine_line = rest[found["engine"]]
    assert "whisper" in engine_line and "google" in engine_line
    assert "True" in rest[found["clean_whisper"]]


def test_parse_text_to_actions_docstring():
    doc = dt.parse_text_to_actions.__doc__
    assert doc and doc.strip()
    lines = doc.strip("\n").splitlines()
    assert CYRILLIC.search(lines[0]), lines[0]
    assert lines[1].strip() == ""
    assert any(CYRILLIC.search(line) for line in lines[2:]), doc
    key = re.compile(r"""['"](\w+)['"]\s*:""")
    kind = re.compile(r"""['"]type['"]\s*:\s*['"](\w+)['"]""")
    examples = {}
    for line in lines:
        m = kind.search(line)
        if m:
            assert m.group(1) not in examples, doc
            examples[m.group(1)] = set(key.findall(line))
    assert examples == {
        "text": {"type", "value"},
        "symbol": {"type", "value", "original"},
        "command": {"type", "action", "original"},
    }


# ---------------------------------------------------------------------------
# Lifecycle (each in a fresh process)
# ---------------------------------------------------------------------------


def test_reimport_and_reload_keep_module_and_functions():
    out = run_child(
        """
        import importlib, json, re, sys, warnings
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            import dictation_text as m1
        pt, pa, test_dict = m1.process_text, m1.parse_text_to_actions, m1.__test__
        names = sorted(vars(m1))
        del sys.modules["dictation_text"]
        import dictation_text as m2
        out = {
            "import_warnings": [str(w.message) for w in caught],
            "reimport_same": m2 is m1,
            "reimport_funcs": m2.process_text is pt and m2.parse_text_to_actions is pa,
            "in_sys_modules": sys.modules["dictation_text"] is m1,
        }
        m3 = importlib.reload(m1)
        out["reload_same"] = m3 is m1
        out["reload_funcs"] = m1.process_text is pt and m1.parse_text_to_actions is pa
        out["namespace_kept"] = (sorted(vars(m1)) == names and m1.re is re
                                 and m1.__test__ is test_dict)
        out["works"] = m1.process_text("a comma", {"comma": ","})
        print(json.dumps(out))
        """
    )
    assert out == {
        "import_warnings": [],
        "reimport_same": True,
        "reimport_funcs": True,
        "in_sys_modules": True,
        "reload_same": True,
        "reload_funcs": True,
        "namespace_kept": True,
        "works": "a ,",
    }


def test_exec_on_another_module_object_is_refused():
    out = run_child(
        """
        import importlib.util, json, sys
        from helpers import module_entries
        spec = importlib.util.find_spec("dictation_text")
        stray = importlib.util.module_from_spec(spec)   # created, never executed
        import dictation_text
        out = {"distinct": stray is not dictation_text}
        try:
            spec.loader.exec_module(stray)
        except RuntimeError as exc:
            out["error"] = str(exc)
            out["entries"] = module_entries(exc)
        else:
            out["error"] = None
        out["kept"] = sys.modules["dictation_text"] is dictation_text
        # once initialised, creating the module again yields the initialised one
        out["again_same"] = importlib.util.module_from_spec(spec) is dictation_text
        out["works"] = dictation_text.process_text("a comma", {"comma": ","})
        print(json.dumps(out))
        """
    )
    assert out == {
        "distinct": True,
        "error": "Module 'dictation_text' has already been imported. "
                 "Re-initialisation is not supported.",
        "entries": [],
        "kept": True,
        "again_same": True,
        "works": "a ,",
    }


# Run outside the import system, the exec slot stores the module in sys.modules only where
# the name is absent: an entry already there stays, and a later import gives that entry.
@pytest.mark.parametrize("before, after, imported", [
    ("absent", "module", "module"),
    ("placeholder", "placeholder", "placeholder"),
])
def test_exec_from_spec_stores_the_module_only_where_the_name_is_absent(before, after, imported):
    out = run_child(
        f"""
        import importlib.machinery, importlib.util, json, sys, types
        placeholder = types.ModuleType("dictation_text")
        if {before!r} == "placeholder":
            sys.modules["dictation_text"] = placeholder
        spec = importlib.machinery.PathFinder.find_spec("dictation_text")
        m = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(m)

        def which(obj):
            return {{id(m): "module", id(placeholder): "placeholder"}}.get(id(obj), repr(obj))

        after = which(sys.modules.get("dictation_text"))
        import dictation_text
        print(json.dumps({{"after": after, "imported": which(dictation_text),
                          "works": m.process_text("a comma", {{"comma": ","}})}}))
        """
    )
    assert out == {"after": after, "imported": imported, "works": "a ,"}


def test_loaded_under_package_name():
    out = run_child(
        """
        import importlib.machinery, importlib.util, json, sys
        origin = importlib.util.find_spec("dictation_text").origin
        name = "pkg.dictation_text"
        loader = importlib.machinery.ExtensionFileLoader(name, origin)
        spec = importlib.util.spec_from_file_location(name, origin, loader=loader)
        m = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(m)
        print(json.dumps({
            "name": m.__name__,
            "package": m.__package__,
            "file": m.__file__ == origin,
            "loader": m.__loader__ is loader,
            "func_module": [m.process_text.__module__, m.parse_text_to_actions.__module__],
            "registered": sys.modules.get("dictation_text") is m,
        }))
        """
    )
    assert out == {
        "name": "pkg.dictation_text",
        "package": "pkg",
        "file": True,
        "loader": True,
        "func_module": ["dictation_text", "dictation_text"],
        "registered": True,
    }


def test_failed_initialisation_starts_over():
    out = run_child(
        """
        import json, sys
        from helpers import module_entries

        class BlockRe:
            def find_spec(self, name, path=None, target=None):
                if name == "re":
                    raise ImportError("re is blocked")
                return None

        for key in [k for k in sys.modules if k == "re" or k.startswith("re.")]:
            del sys.modules[key]
        blocker = BlockRe()
        sys.meta_path.insert(0, blocker)
        out = {}
        try:
            import dictation_text
        except ImportError as exc:
            out["error"] = [type(exc).__name__, str(exc)]
            out["entries"] = module_entries(exc)
        else:
            out["error"] = None
        sys.meta_path.remove(blocker)
        import re
        import dictation_text
        out["re_bound"] = dictation_text.re is re
        out["works"] = dictation_text.process_text("Hello. World comma", {"comma": ","},
                                                   "whisper")
        print(json.dumps(out))
        """
    )
    assert out == {
        "error": ["ImportError", "re is blocked"],
        "entries": ["init dictation_text"],
        "re_bound": True,
        "works": "Hello world ,",
    }


def test_blocked_re_in_sys_modules_fails_the_import():
    # A None entry in sys.modules blocks the import; the module must not bind None as `re`.
    out = run_child(
        """
        import json, sys
        from helpers import module_entries
        saved = sys.modules.get("re")
        sys.modules["re"] = None
        try:
            import dictation_text
        except ImportError as exc:
            error = [type(exc).__name__, str(exc)]
            entries = module_entries(exc)
        else:
            error, entries = None, []
        sys.modules["re"] = saved
        import dictation_text
        print(json.dumps({"error": error, "entries": entries,
                          "re_bound": dictation_text.re is saved}))
        """
    )
    assert out == {
        "error": ["ModuleNotFoundError", "import of re halted; None in sys.modules"],
        "entries": ["init dictation_text"],
        "re_bound": True,
    }


# ---------------------------------------------------------------------------
# One interpreter per process (each in a fresh process)
# ---------------------------------------------------------------------------

INTERPRETER_CHANGE = (
    "Interpreter change detected - this module can only be loaded into one "
    "interpreter per process."
)

SUBINTERPRETER_PRELUDE = """
import json, os, sys
import _interpreters

def new_interpreter(kind, overrides):
    iid = _interpreters.create(_interpreters.new_config(kind, **overrides))
    _interpreters.exec(iid, "import sys; sys.path[:] = " + repr(sys.path))
    return iid

def failure(iid, code):
    err = _interpreters.exec(iid, code)
    return None if err is None else [err.type.__name__, err.msg]
"""

# Subinterpreters that CPython lets import the module, so that its own create slot decides:
# one that shares everything with the main interpreter, and one with its own object allocator
# that refuses single-phase modules but shares the GIL. (With a GIL of its own, CPython refuses
# the module before it runs: the module does not declare support for a per-interpreter GIL.)
SUBINTERPRETERS = {
    "legacy": ("legacy", {}),
    "isolated_with_the_shared_gil": ("isolated", {"gil": "shared"}),
}


@pytest.mark.parametrize("config", SUBINTERPRETERS.values(), ids=SUBINTERPRETERS.keys())
def test_subinterpreter_is_refused_after_main(config):
    out = run_child(
        SUBINTERPRETER_PRELUDE
        + f"""
import dictation_text
iid = new_interpreter(*{config!r})
out = {{
    "sub": failure(iid, "import dictation_text"),
    # the subinterpreter can import other extension modules
    "sub_other": failure(iid, "import _json, _datetime"),
}}
_interpreters.destroy(iid)
out["main_works"] = dictation_text.process_text("a comma", {{"comma": ","}})
print(json.dumps(out))
"""
    )
    assert out == {
        "sub": ["ImportError", INTERPRETER_CHANGE],
        "sub_other": None,
        "main_works": "a ,",
    }


@pytest.mark.parametrize("config", SUBINTERPRETERS.values(), ids=SUBINTERPRETERS.keys())
def test_first_interpreter_owns_the_module(config):
    # A subinterpreter imports first; the main interpreter is refused.
    out = run_child(
        SUBINTERPRETER_PRELUDE
        + f"""
iid = new_interpreter(*{config!r})
out = {{"sub": failure(iid, "import dictation_text; "
                           "assert dictation_text.process_text('a comma', {{'comma': ','}}) == 'a ,'")}}
try:
    import dictation_text
except ImportError as exc:
    out["main"] = [type(exc).__name__, str(exc)]
else:
    out["main"] = None
print(json.dumps(out), flush=True)
os._exit(0)   # leave the subinterpreter and the module alone at shutdown
"""
    )
    assert out == {"sub": None, "main": ["ImportError", INTERPRETER_CHANGE]}
