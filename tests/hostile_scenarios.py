"""Hostile scenarios for tests/test_hostile_inputs.py, each run by name in a child interpreter.

A scenario is a function ``scenario(process_text, parse_text_to_actions)`` that builds its
hostile objects afresh and makes one call; ``@scenario(GROUP, WANT)`` registers it under its
own name with the outcome it must have (``ok(result)`` or ``raises(exception, message)``). The
child runs ``report(name, with_model)``, which prints the outcome of the scenario with the
module's functions and, asked for, with the model's, as one JSON line.

Hooks that drop objects allocate afterwards (``churn``), so that a dangling reference in the
module reads reused memory; under AddressSanitizer (tools/asan.sh) it is reported outright.
"""

import gc
import json
import types

from helpers import C, S, T

# Group name -> {scenario name -> (function, wanted outcome)}.
GROUPS = {"keys": {}, "entries": {}, "re": {}, "matches": {}, "flags": {}, "huge": {}}

KEEP = []


def scenario(group, want):
    def register(func):
        GROUPS[group][func.__name__] = (func, want)
        return func

    return register


def ok(result):
    """The outcome of a call that returns ``result``."""
    return ["ok", type(result).__name__, result]


def raises(exc_type, message):
    """The outcome of a call that raises ``exc_type`` (a class, or the name of one that the
    scenario defines) with ``message``."""
    return [exc_type if isinstance(exc_type, str) else exc_type.__name__, message]


def outcome(func, *args):
    try:
        result = func(*args)
    except Exception as exc:
        return raises(type(exc), str(exc))
    return ok(result)


def churn():
    KEEP.append([("".join(["churn", str(i)]), [i]) for i in range(3000)])
    gc.collect()


def fresh(s):
    """A new string equal to s, held by nobody else."""
    return "".join(list(s))


def report(name, with_model, *args):
    """Prints the outcome of scenario ``name`` (called with ``args`` after the two functions)
    with the module, and with the model when ``with_model``, as one JSON line."""
    import dictation_text
    from references.model import parse_text_to_actions_model, process_text_model

    func, _ = next(group[name] for group in GROUPS.values() if name in group)
    found = {"got": outcome(func, dictation_text.process_text, dictation_text.parse_text_to_actions, *args)}
    if with_model:
        found["model"] = outcome(func, process_text_model, parse_text_to_actions_model, *args)
    print(json.dumps(found))


CHANGED_SIZE = raises(RuntimeError, "dictionary changed size during iteration")


# --- keys of process_text whose lower() or strip() misbehave ----------------------------


def str_key(text, lower):
    """A key of a str subclass, equal to text, whose lower() returns lower(key)."""

    class Key(str):
        def lower(self):
            return lower(self)

    return Key(text)


def key(lower):
    """A key that is no str, whose lower() returns lower()."""

    class Key:
        def lower(self):
            return lower()

    return Key()


def lowered(strip):
    """What a key's lower() may return: an object that is no str, whose strip() returns strip()."""

    class Lowered:
        def strip(self):
            return strip()

    return Lowered()


def keys_that_clear_the_mapping(process_text, clears):
    """Two keys whose lower() clears the mapping, which holds the only references to its keys
    and values, when clears(the key's word) holds."""

    def lower(k):
        if clears(str(k)):
            mapping.clear()
            churn()
        return str.lower(k)

    mapping = {str_key(fresh("comma"), lower): fresh(","), str_key(fresh("stop"), lower): fresh("!")}
    return process_text("a comma stop", mapping)


@scenario("keys", CHANGED_SIZE)
def lower_clears_mapping(process_text, _):
    return keys_that_clear_the_mapping(process_text, lambda word: True)


@scenario("keys", CHANGED_SIZE)
def lower_of_last_key_clears_mapping(process_text, _):
    return keys_that_clear_the_mapping(process_text, lambda word: word == "stop")


@scenario("keys", CHANGED_SIZE)
def lower_adds_entry(process_text, _):
    def lower(k):
        mapping["extra"] = "x"
        return str.lower(k)

    mapping = {str_key("comma", lower): ","}
    return process_text("a comma", mapping)


@scenario("keys", CHANGED_SIZE)
def lower_removes_other_entry(process_text, _):
    def lower(k):
        mapping.pop("dot")
        return str.lower(k)

    mapping = {str_key("comma", lower): fresh("sym"), "dot": fresh("dot")}
    return process_text("a comma dot", mapping)


@scenario("keys", CHANGED_SIZE)
def lower_removes_own_entry(process_text, _):
    def lower(k):
        del mapping[k]
        return "comma"

    mapping = {str_key("comma", lower): fresh("sym")}
    return process_text("a comma", mapping)


@scenario("keys", raises(RuntimeError, "dictionary keys changed during iteration"))
def lower_deletes_own_entry_and_adds_one(process_text, _):
    def lower(k):
        del mapping[k]
        mapping[fresh("other")] = fresh("?")
        churn()
        return str.lower(k)

    mapping = {str_key(fresh("comma"), lower): fresh(","), "x": "X"}
    return process_text("a comma x", mapping)


# The table keeps every key it has read: a key already read, deleted, still matches with its
# value. The dict is full, so the insertion compacts it; its size is the same and the visit
# ends with the last old key, as iterating items() does, without an error.
@scenario("keys", ok("A B , zulu D"))
def lower_deletes_a_read_key_and_the_insertion_compacts_the_mapping(process_text, _):
    def lower(k):
        if str(k) == "comma":
            del mapping["bravo"]
            mapping[fresh("zulu")] = fresh("Z")
            churn()
        return str.lower(k)

    mapping = {str_key(fresh("alpha"), lower): fresh("A")}
    for word in ("bravo", "delta", "echo"):
        mapping[fresh(word)] = fresh(word[0].upper())
    mapping[str_key(fresh("comma"), lower)] = fresh(",")
    return process_text("alpha bravo comma zulu delta", mapping)


# The value is read before the key is normalised.
@scenario("keys", ok("a ,! X"))
def lower_replaces_own_value(process_text, _):
    def lower(k):
        mapping[k] = fresh("NEW")
        churn()
        return str.lower(k)

    mapping = {str_key(fresh("comma"), lower): fresh(",!"), "x": "X"}
    return process_text("a comma x", mapping)


@scenario("keys", raises(TypeError, "Expected str, got int"))
def lower_replaces_later_value_with_bad_type(process_text, _):
    def lower(k):
        mapping["x"] = 5
        return str.lower(k)

    mapping = {str_key(fresh("comma"), lower): ",", "x": "X"}
    return process_text("a comma x", mapping)


@scenario("keys", raises(TypeError, "Expected str, got int"))
def value_tested_before_hostile_key(process_text, _):
    def lower(k):
        raise ValueError("lower must not be called")

    return process_text("a comma", {str_key("comma", lower): 5})


@scenario("keys", CHANGED_SIZE)
def plain_object_key_drops_itself(process_text, _):
    class K:
        def __init__(self, word):
            self.word = word

        def lower(self):
            mapping.clear()
            churn()
            return self.word

    mapping = {K(fresh("comma")): fresh(",")}
    return process_text("a comma", mapping)


@scenario("keys", CHANGED_SIZE)
def strip_clears_the_mapping_and_returns_its_only_reference(process_text, _):
    def strip():
        mapping.clear()
        churn()
        return fresh("comma")

    mapping = {"x": fresh("y"), key(lambda: lowered(strip)): fresh(","), "z": fresh("w")}
    return process_text("a comma", mapping)


@scenario("keys", ok("a ,"))
def strip_returns_object_held_only_by_itself(process_text, _):
    return process_text("a comma", {key(lambda: lowered(lambda: fresh("comma"))): fresh(",")})


@scenario("keys", ok("a ."))
def plain_object_key(process_text, _):
    return process_text("a dot", {key(lambda: " dot "): "."})


@scenario("keys", ok("xyz ,"))
def str_subclass_with_own_lower(process_text, _):
    return process_text("xyz comma", {str_key("xyz", lambda k: "  comma "): ","})


@scenario("keys", ok("dot Dot DOT"))
def own_lower_result_is_not_lowered_again(process_text, _):
    return process_text("dot Dot DOT", {str_key("dot", lambda k: " Dot "): "."})


@scenario("keys", ok("zzz ,"))
def lower_returns_str_subclass_with_own_strip(process_text, _):
    class Stripped(str):
        def strip(self):
            return "comma"

    return process_text("zzz comma", {key(lambda: Stripped("zzz")): ","})


@scenario("keys", ok((", .", ["Comma", "Dot"])))
def each_key_normalised_once(process_text, _):
    calls = []

    def lower(k):
        calls.append(str(k))
        return str.lower(k)

    return (process_text("comma dot", {str_key("Comma", lower): ",", str_key("Dot", lower): "."}), calls)


# A None form is an empty one: the key is left out.
@scenario("keys", ok("a ,"))
def strip_returns_none(process_text, _):
    return process_text("a comma", {key(lambda: lowered(lambda: None)): "X", "comma": ","})


@scenario("keys", raises(AttributeError, "'NoneType' object has no attribute 'strip'"))
def lower_returns_none(process_text, _):
    return process_text("a comma", {key(lambda: None): ","})


@scenario("keys", raises(AttributeError, "'int' object has no attribute 'strip'"))
def lower_returns_int(process_text, _):
    return process_text("a comma", {key(lambda: 7): ","})


@scenario("keys", raises(AttributeError, "'Low' object has no attribute 'strip'"))
def lower_result_without_strip(process_text, _):
    class Low:
        pass

    return process_text("a comma", {key(Low): "X"})


@scenario("keys", raises(TypeError, "Expected str, got int"))
def strip_returns_int(process_text, _):
    return process_text("a comma", {"comma": ",", key(lambda: lowered(lambda: 7)): "X"})


@scenario("keys", raises(TypeError, "Expected str, got bytes"))
def strip_returns_bytes(process_text, _):
    return process_text("a comma", {key(lambda: lowered(lambda: b"comma")): ","})


@scenario("keys", raises(TypeError, "Expected str, got S"))
def strip_returns_str_subclass(process_text, _):
    class S(str):
        pass

    return process_text("a comma", {key(lambda: lowered(lambda: S("comma"))): ","})


@scenario("keys", raises(TypeError, "'int' object is not callable"))
def lower_is_not_callable(process_text, _):
    class K:
        lower = 3

    return process_text("a comma", {K(): ","})


@scenario("keys", raises("Stop", "from lower"))
def lower_raises(process_text, _):
    class Stop(Exception):
        pass

    def lower():
        raise Stop("from lower")

    return process_text("a comma", {"comma": ",", key(lower): ","})


@scenario("keys", raises(ZeroDivisionError, "strip failed"))
def strip_raises(process_text, _):
    def strip():
        raise ZeroDivisionError("strip failed")

    return process_text("a comma", {key(lambda: lowered(strip)): "X"})


@scenario("keys", ok("a , X"))
def lower_reenters_both_functions(process_text, parse_text_to_actions):
    def lower(k):
        inner = (process_text("one comma", {"comma": ","}),
                 parse_text_to_actions("stop", {}, [("k", "a", ["stop"])]))
        assert inner[0] == "one ,", inner
        assert inner[1][0]["action"] == "a", inner
        return str.lower(k)

    mapping = {str_key(fresh("comma"), lower): fresh(","), "x": "X"}
    return process_text("a comma x", mapping)


# The form is taken as the key's methods give it: its U+0130 is not lowered again, so it does
# not match the lowered text.
@scenario("keys", ok("a \ud800\u0130 b \ud800i\u0307"))
def key_normalises_to_surrogates_and_dotted_i(process_text, _):
    return process_text("a \ud800\u0130 b \ud800i\u0307", {key(lambda: "\ud800\u0130 "): "#"})


# --- command entries of parse_text_to_actions that run code --------------------------


# The list of entries is read afresh at each step, as a for loop over it does.
@scenario("entries", ok([C("a", "stop", "k"), T(" "), C("a2", "go", "k2")]))
def generator_appends_an_entry(_, parse_text_to_actions):
    def entry():
        yield "k"
        configs.append(("k2", "a2", ["go"]))
        yield "a"
        yield ["stop"]

    configs = [entry()]
    return parse_text_to_actions("stop go", {}, configs)


@scenario("entries", ok([C("a0", "w0", "k0"), T(" "), C("a", "stop", "k"), T(" "), C("a199", "w199", "k199")]))
def generator_appends_many_entries(_, parse_text_to_actions):
    def entry():
        yield "k"
        for j in range(200):
            configs.append(("k%d" % j, "a%d" % j, ["w%d" % j]))
        yield "a"
        yield ["stop"]

    configs = [entry()]
    return parse_text_to_actions("w0 stop w199", {}, configs)


# The list held the only reference to the running generator.
@scenario("entries", ok([C("a", "stop", "k"), T(" go run")]))
def generator_clears_configs_while_running(_, parse_text_to_actions):
    def entry():
        yield fresh("k")
        configs.clear()
        churn()
        yield fresh("a")
        yield [fresh("stop")]

    configs = [entry(), ("k2", "a2", ["go"]), ("k3", "a3", ["run"])]
    return parse_text_to_actions("stop go run", {}, configs)


@scenario("entries", ok([C("a0", "zero", "k0"), T(" "), C("a", "stop", "k"), T(" go")]))
def generator_clears_configs_before_its_phrase_list(_, parse_text_to_actions):
    def entry():
        yield "k"
        yield "a"
        configs.clear()
        churn()
        yield [fresh("stop")]

    configs = [("k0", "a0", ["zero"]), entry(), ("k2", "a2", ["go"])]
    return parse_text_to_actions("zero stop go", {}, configs)


@scenario("entries", ok([C("a", "stop", "k"), T(" go "), C("a3", "run", "k3")]))
def generator_deletes_the_next_entry(_, parse_text_to_actions):
    def entry():
        yield "k"
        del configs[1]
        yield "a"
        yield ["stop"]

    configs = [entry(), ("k2", "a2", ["go"]), ("k3", "a3", ["run"])]
    return parse_text_to_actions("stop go run", {}, configs)


@scenario("entries", ok([C("a", "stop", "k"), T(" "), C("a2", "go", "k2"), T(" one other")]))
def generator_replaces_itself_and_the_next_entry(_, parse_text_to_actions):
    def entry():
        yield "k"
        configs[0] = ("kx", "ax", ["other"])
        churn()
        configs[1] = ("k2", "a2", ["go"])
        yield "a"
        yield ["stop"]

    configs = [entry(), ("k1", "a1", ["one"])]
    return parse_text_to_actions("stop go one other", {}, configs)


@scenario("entries", ok([T("stop go")]))
def generator_empties_its_phrase_list_after_yielding_it(_, parse_text_to_actions):
    def entry():
        phrases = [fresh("stop"), fresh("go")]
        yield "k"
        yield "a"
        yield phrases
        phrases.clear()
        churn()

    return parse_text_to_actions("stop go", {}, [entry()])


@scenario("entries", raises(TypeError, "Expected str, got int"))
def generator_puts_a_bad_phrase_into_its_list_after_yielding_it(_, parse_text_to_actions):
    def entry():
        phrases = ["stop"]
        yield "k"
        yield "a"
        yield phrases
        phrases.append(3)

    return parse_text_to_actions("stop", {}, [entry()])


# The symbol words are read after the command entries.
@scenario("entries", ok([S("#", "comma"), T(" "), C("a", "stop", "k"), T(" "), S("#", "dot")]))
def generator_replaces_the_mapping_values(_, parse_text_to_actions):
    def entry():
        for key in list(mapping):
            mapping[key] = fresh("#")
            churn()
        yield "k"
        yield "a"
        yield ["stop"]

    mapping = {fresh("comma"): fresh(","), fresh("dot"): fresh(".")}
    return parse_text_to_actions("comma stop dot", mapping, [entry()])


@scenario("entries", ok([T("comma "), S("-", "dash"), T(" "), S(".", "dot"), T(" "), S("150", "w150"), T(" "),
                         C("a", "stop", "k")]))
def generator_changes_the_mapping_keys(_, parse_text_to_actions):
    def entry():
        yield "k"
        del mapping["comma"]
        mapping["dash"] = "-"
        for j in range(200):
            mapping["w%d" % j] = str(j)
        yield "a"
        yield ["stop"]

    mapping = {"comma": ",", "dot": "."}
    return parse_text_to_actions("comma dash dot w150 stop", mapping, [entry()])


@scenario("entries", ok([T("comma "), C("a", "stop", "k")]))
def generator_clears_the_mapping(_, parse_text_to_actions):
    def entry():
        yield "k"
        mapping.clear()
        churn()
        yield "a"
        yield ["stop"]

    mapping = {fresh("comma"): fresh(","), fresh("dot"): fresh(".")}
    return parse_text_to_actions("comma stop", mapping, [entry()])


@scenario("entries", raises(TypeError, "Expected str, got float"))
def generator_puts_a_bad_value_into_the_mapping(_, parse_text_to_actions):
    def entry():
        mapping["dot"] = 1.5
        yield "k"
        yield "a"
        yield ["stop"]

    mapping = {"comma": ","}
    return parse_text_to_actions("comma stop", mapping, [entry()])


@scenario("entries", raises(ValueError, "need more than 2 values to unpack"))
def generator_ends_early(_, parse_text_to_actions):
    def entry():
        yield "k"
        yield "a"

    return parse_text_to_actions("stop", {}, [entry()])


@scenario("entries", raises("Boom", "fourth"))
def generator_raises_when_asked_for_a_fourth_item(_, parse_text_to_actions):
    class Boom(Exception):
        pass

    def entry():
        yield "k"
        yield "a"
        yield ["stop"]
        raise Boom("fourth")

    return parse_text_to_actions("stop", {}, [entry()])


@scenario("entries", raises(TypeError, "iter() returned non-iterator of type 'int'"))
def iter_returns_a_non_iterator(_, parse_text_to_actions):
    class E:
        def __iter__(self):
            return 5

    return parse_text_to_actions("stop", {}, [E()])


@scenario("entries", ok([C("a", "stop", "k")]))
def iterator_next_drops_the_entry(_, parse_text_to_actions):
    class E:
        def __init__(self):
            self.items = iter([fresh("k"), fresh("a"), [fresh("stop")]])

        def __iter__(self):
            return self

        def __next__(self):
            configs.clear()
            churn()
            return next(self.items)

    configs = [E()]
    return parse_text_to_actions("stop", {}, configs)


@scenario("entries", ok([S("G", "go"), T(" "), C("a", "stop", "k")]))
def generator_reenters_both_functions(process_text, parse_text_to_actions):
    def entry():
        assert process_text("one comma", {"comma": ","}) == "one ,"
        yield "k"
        yield "a"
        inner = parse_text_to_actions("go", {"go": "G"}, [("k", "a", ["stop"])])
        assert inner == [{"type": "symbol", "value": "G", "original": "go"}], inner
        yield ["stop"]

    return parse_text_to_actions("go stop", {"go": "G"}, [entry()])


# --- dictation_text.re removed or replaced -------------------------------------------
# The model does not read the module's namespace, so these have no model run.


def replace_re(sub):
    """Puts a stand-in for the module's global re, with ``sub`` as its only function."""
    import dictation_text

    real = dictation_text.re
    dictation_text.re = types.SimpleNamespace(sub=sub)
    return dictation_text, real


def clean_up_whose_sub_changes_re(process_text, change):
    """The clean-up with a stand-in re whose sub() calls change(module) before doing its work."""

    def sub(pattern, repl, text):
        change(module)
        churn()
        return real.sub(pattern, repl, text)

    module, real = replace_re(sub)
    return process_text("Hello. World.", {}, "whisper")


@scenario("re", raises(NameError, "name 're' is not defined"))
def sub_removes_re_after_the_first_call(process_text, _):
    return clean_up_whose_sub_changes_re(process_text, lambda module: delattr(module, "re"))


@scenario("re", raises(AttributeError, "'object' object has no attribute 'sub'"))
def sub_swaps_re_for_an_object_without_sub(process_text, _):
    return clean_up_whose_sub_changes_re(process_text, lambda module: setattr(module, "re", object()))


@scenario("re", raises(NameError, "name 're' is not defined"))
def truth_test_removes_re(process_text, _):
    import dictation_text

    class Flag:
        def __bool__(self):
            del dictation_text.re
            return True

    return process_text("Hello. World.", {}, "whisper", Flag())


@scenario("re", ok(["str", "str", "Hello world ,", "Hello world comma", [T("Hello world "), S(",", "comma")]]))
def sub_returns_str_subclass_with_hostile_methods(process_text, parse_text_to_actions):
    class Evil(str):
        def lower(self):
            raise AssertionError("lower of the subclass called")

        def strip(self, *a):
            raise AssertionError("strip of the subclass called")

        def __len__(self):
            raise AssertionError("len of the subclass called")

        def __getitem__(self, i):
            raise AssertionError("getitem of the subclass called")

        def __eq__(self, other):
            raise AssertionError("eq of the subclass called")

        def __hash__(self):
            raise AssertionError("hash of the subclass called")

        def isalnum(self):
            raise AssertionError("isalnum of the subclass called")

        def startswith(self, *a):
            raise AssertionError("startswith of the subclass called")

    def sub(pattern, repl, text):
        return Evil(real.sub(pattern, repl, str(text)))

    _, real = replace_re(sub)
    results = [process_text("Hello. World. comma", {"comma": ","}, "whisper"),
               process_text("Hello. World. comma", {}, "whisper"),
               parse_text_to_actions("Hello. World. comma", {"comma": ","}, [], "whisper")]
    return [type(r).__name__ for r in results[:2]] + [str.__str__(r) for r in results[:2]] + [results[2]]


@scenario("re", raises(TypeError, "Expected str, got bytearray"))
def sub_result_type_is_checked_every_time(_, parse_text_to_actions):
    calls = []

    def sub(pattern, repl, text):
        calls.append(pattern)
        return real.sub(pattern, repl, text) if len(calls) < 3 else bytearray(b"x")

    _, real = replace_re(sub)
    return parse_text_to_actions("Hello. World.", {}, [], "whisper")


@scenario("re", ok("\u0130 , \udc00,\U0001f600 ,"))
def sub_returns_text_with_surrogates_and_dotted_i(process_text, _):
    def sub(pattern, repl, text):
        return "\u0130 comma \udc00comma\U0001f600 comma"

    replace_re(sub)
    return process_text("x", {"comma": ","}, "whisper")


@scenario("re", ok("Hello world ,"))
def sub_reenters_with_the_real_re(process_text, _):
    def sub(pattern, repl, text):
        module.re = real
        try:
            inner = module.process_text("A. B.", {"b": "!"}, "whisper")
        finally:
            module.re = fake
        return real.sub(pattern, repl, text + inner[:0])

    module, real = replace_re(sub)
    fake = module.re
    return process_text("Hello. World. comma", {"comma": ","}, "whisper")


# The replacement callable is handed to re.sub; a hostile sub may call it with anything. The
# sub of this scenario returns what the callable returned for the match that MATCHES makes
# under the name it is given, as the clean-up's result.
class Odd(str):
    def istitle(self):
        return 7


class LowerIsInt(str):
    def lower(self):
        return 7

    def istitle(self):
        return True


MATCHES = {
    "none": (lambda: None, raises(AttributeError, "'NoneType' object has no attribute 'group'")),
    "group_returns_int": (lambda: types.SimpleNamespace(group=lambda i: 5),
                          raises(AttributeError, "'int' object has no attribute 'istitle'")),
    "group_returns_none": (lambda: types.SimpleNamespace(group=lambda i: None),
                           raises(AttributeError, "'NoneType' object has no attribute 'istitle'")),
    "group_raises": (lambda: types.SimpleNamespace(group=lambda i: 1 / 0),
                     raises(ZeroDivisionError, "division by zero")),
    "group_returns_bytes": (lambda: types.SimpleNamespace(group=lambda i: b"Word"),
                            raises(TypeError, 'can only concatenate str (not "bytes") to str')),
    "group_returns_subclass_with_odd_istitle": (lambda: types.SimpleNamespace(group=lambda i: Odd("Word")),
                                                ok(" word")),
    "group_returns_subclass_whose_lower_is_int": (lambda: types.SimpleNamespace(group=lambda i: LowerIsInt("Word")),
                                                  raises(TypeError, 'can only concatenate str (not "int") to str')),
}


@scenario("matches", None)  # its outcome depends on the match: MATCHES
def replacement_callable_gets(process_text, _, match):
    make = MATCHES[match][0]

    def sub(pattern, repl, text):
        return repl(make()) if callable(repl) else text

    replace_re(sub)
    return process_text("Hello. World.", {}, "whisper")


# --- clean_whisper whose truth test misbehaves ---------------------------------------


@scenario("flags", raises(ZeroDivisionError, "no truth"))
def bool_raises(process_text, _):
    class Flag:
        def __bool__(self):
            raise ZeroDivisionError("no truth")

    return process_text("Hello. World.", {}, "whisper", Flag())


@scenario("flags", raises(TypeError, "__bool__ should return bool, returned int"))
def bool_returns_int(process_text, _):
    class Flag:
        def __bool__(self):
            return 1

    return process_text("Hello. World.", {}, "whisper", Flag())


@scenario("flags", raises(ValueError, "__len__() should return >= 0"))
def len_is_negative(_, parse_text_to_actions):
    class Flag:
        def __len__(self):
            return -1

    return parse_text_to_actions("Hello. World.", {}, [], "whisper", Flag())


@scenario("flags", raises(OverflowError, "cannot fit 'int' into an index-sized integer"))
def len_is_huge(process_text, _):
    class Flag:
        def __len__(self):
            return 2 ** 70

    return process_text("Hello. World.", {}, "whisper", Flag())


# The truth test runs before the body reads the mapping and the command entries.
@scenario("flags", ok(["Hi comma", [T("Stop comma")]]))
def bool_clears_the_arguments(process_text, parse_text_to_actions):
    class Flag:
        def __bool__(self):
            mapping.clear()
            configs.clear()
            churn()
            return True

    mapping = {fresh("comma"): fresh(",")}
    configs = [(fresh("k"), fresh("a"), [fresh("stop")])]
    first = process_text("Hi. Comma.", mapping, "whisper", Flag())
    mapping = {fresh("comma"): fresh(",")}
    configs = [(fresh("k"), fresh("a"), [fresh("stop")])]
    return [first, parse_text_to_actions("Stop. Comma.", mapping, configs, "w", Flag())]


@scenario("flags", raises(TypeError, "Expected str, got int"))
def bool_fills_the_mapping_with_bad_values(process_text, _):
    class Flag:
        def __bool__(self):
            mapping["x"] = 3
            return False

    mapping = {"comma": ","}
    return process_text("a comma", mapping, "whisper", Flag())


# --- texts of tens of millions of code points, configurations of hundreds of thousands --
# Compared with results written out: the model would take minutes at these sizes.


@scenario("huge", ok(True))
def latin_every_word_replaced(process_text, _):
    text = "comma " * 4_000_000
    result = process_text(text, {"comma": ","})
    return result == ", " * 4_000_000


@scenario("huge", ok(True))
def wide_characters_and_dotted_i(process_text, _):
    unit = "\U0001f600 \u0130 new line x" + "y" * 970
    text = unit * 20_000 + " new"
    result = process_text(text, {"new line": "\n", "new": "N", "\u0130": "I"})
    want = unit.replace("\u0130", "I").replace("new line", "\n") * 20_000 + " N"
    return result == want


@scenario("huge", ok([["text", "command", "text", "symbol"], 30_000_001]))
def actions_over_a_long_run_of_text(_, parse_text_to_actions):
    text = "x" * 30_000_000 + " stop \u0130"
    actions = parse_text_to_actions(text, {"\u0130": "I"}, [("k", "a", ["stop"])])
    return [[a["type"] for a in actions], len(actions[0]["value"])]


@scenario("huge", ok(["Hello world , hello ", True]))
def whisper_clean_up_of_a_long_transcript(process_text, _):
    text = "Hello. World, comma! " * 1_000_000
    result = process_text(text, {"comma": ","}, "whisper")
    want = ("hello world , " * 1_000_000)[:-1]
    return [result[:20], result == "H" + want[1:]]


@scenario("huge", ok(True))
def many_keys_and_a_long_text(process_text, _):
    mapping = {f"word{i}": str(i) for i in range(50_000)}
    text = " ".join(f"word{i}" for i in range(0, 2_000_000, 7))
    result = process_text(text, mapping)
    want = " ".join(str(i) if i < 50_000 else f"word{i}" for i in range(0, 2_000_000, 7))
    return result == want


# A key's lower case grows by a code point for each U+0130: its room is sized by that. (The
# text does not hold it: the span index, forced, would read it from each of its 200,000 word
# starts.)
@scenario("huge", ok("X i y"))
def a_key_of_many_dotted_capital_i(process_text, _):
    key = "\u0130" * 200_000
    return process_text("x \u0130 y", {key: "I", "x": "X", "\u0130": "i"})


# The table's room is sized by the number of command entries plus the number of words.
@scenario("huge", ok([C("go", "w7", "k"), T(" "), S("x", "w8")]))
def many_command_entries_and_many_words(_, parse_text_to_actions):
    words = {f"w{i}": "x" for i in range(200_000)}
    commands = [("k", "a", [])] * 199_999 + [("k", "go", ["w7"])]
    return parse_text_to_actions("w7 w8", words, commands)
