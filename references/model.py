"""A plain Python model of ``process_text`` and ``parse_text_to_actions``.

It is written from the behaviour the module promises, step by step and without any
cleverness, so that the property tests can compare the native module with it and a
benchmark can time the straightforward algorithm:

* the Whisper clean-up: ``str.strip`` and three ``re.sub`` calls;
* the normalised table (``key.lower().strip()``), sorted with ``sorted(key=len,
  reverse=True)``;
* a scan that tries every phrase at every position by slicing the lower-cased copy,
  testing word boundaries on the text itself, and (for ``process_text``) collecting
  one-character pieces that are joined at the end.

Lower-casing can lengthen a text: U+0130 (capital I with dot above) lowers to two code
points.  Positions in the lower-cased copy are therefore mapped back to the text: a phrase
matches ``text[i:j]`` exactly when the part of ``text.lower()`` that comes from
``text[i:j]`` equals the phrase.  A match never ends between the two code points of one
lowered U+0130.  For a text whose lower-cased copy has its length, the mapping is the
identity and the scan is the plain one.
"""

import re

__all__ = [
    "WHISPER_ENGINES",
    "clean_whisper_text_model",
    "whisper_gate_model",
    "process_text_model",
    "parse_text_to_actions_model",
]

WHISPER_ENGINES = ("whisper", "w", "mws", "m", "gc")

LEADING_RUN = r"^[\.\,\…\!\?\s]+"
TRAILING_RUN = r"[\.\,\…\!\?\s]+$"
SENTENCE_BREAK = r"[\.\,\…\!\?]+\s+(\w+)"


def _tp_name(obj):
    """The type name as CPython's tp_name spells it ('int', 'collections.OrderedDict', 'MyStr')."""
    tp = type(obj)
    heap_type = bool(tp.__flags__ & (1 << 9))
    if heap_type or tp.__module__ == "builtins":
        name = tp.__name__
    else:
        name = f"{tp.__module__}.{tp.__qualname__}"
    return name


def _expected(what, obj):
    return TypeError(f"Expected {what}, got {_tp_name(obj)[:200]}")


def _check_argument(name, value, expected_type):
    if value is not None and type(value) is not expected_type:
        raise TypeError(
            f"Argument '{name}' has incorrect type "
            f"(expected {expected_type.__name__}, got {_tp_name(value)[:200]})"
        )


# --------------------------------------------------------------------------- clean-up


def whisper_gate_model(engine, clean_whisper):
    """True when the Whisper clean-up runs. ``clean_whisper`` is already a truth value."""
    if not clean_whisper:
        return False
    if engine is None or engine == "":
        return False
    lowered = engine.lower()
    for name in WHISPER_ENGINES:
        if lowered == name:
            return True
    return False


def clean_whisper_text_model(text):
    if text is None or text == "":
        return text
    text = text.strip()
    text = re.sub(LEADING_RUN, "", text)
    text = re.sub(TRAILING_RUN, "", text)

    def join_sentence(m):
        word = m.group(1)
        if word.istitle():
            return " " + word.lower()
        return " " + word

    return re.sub(SENTENCE_BREAK, join_sentence, text)


# --------------------------------------------------------------------------- scanning


def _is_word_char(ch):
    return ch.isalnum()


def _lower_positions(text, lowered):
    """Map text positions to positions in ``lowered`` and back.

    Returns ``None`` when the lower-cased copy has the text's length (the identity),
    else ``(start, index_of)``: ``start[k]`` is where the lower case of ``text[k]`` begins
    in ``lowered`` (``start[len(text)] == len(lowered)``), and ``index_of`` maps each such
    start back to its text position.
    """
    if len(lowered) == len(text):
        return None
    start = [0]
    for ch in text:
        start.append(start[-1] + len(ch.lower()))
    assert start[-1] == len(lowered)
    index_of = {s: k for k, s in enumerate(start)}
    return start, index_of


def _match_end(text, lowered, mapping, i, phrase, use_startswith):
    """End position (in text) of ``phrase`` matched at text position ``i``, or None.

    Compares the lower-cased copy with the phrase and tests both word boundaries on the
    text itself.
    """
    n = len(text)
    li = i if mapping is None else mapping[0][i]
    length = len(phrase)
    if use_startswith:
        if not lowered[li:].startswith(phrase):
            return None
    elif lowered[li:li + length] != phrase:
        return None
    if mapping is None:
        end = i + length
    else:
        end = mapping[1].get(li + length)
        if end is None:  # would end inside the lower case of one U+0130
            return None
    if i != 0 and _is_word_char(text[i - 1]):
        return None
    if end < n and _is_word_char(text[end]):
        return None
    return end


# --------------------------------------------------------------------------- process_text


def do_replacements_model(text, word_to_symbol):
    if word_to_symbol is None or len(word_to_symbol) == 0:
        return text
    if text is None or text == "":
        return text

    table = {}
    for key, value in word_to_symbol.items():
        if value is not None and type(value) is not str:
            raise _expected("str", value)
        normalised = key.lower()
        normalised = normalised.strip()
        if normalised is not None and type(normalised) is not str:
            raise _expected("str", normalised)
        if normalised:
            table[normalised] = value

    keys = sorted(table, key=len, reverse=True)
    pieces = []
    n = len(text)
    lowered = text.lower()
    mapping = _lower_positions(text, lowered)
    i = 0
    while i < n:
        for key in keys:
            end = _match_end(text, lowered, mapping, i, key, use_startswith=False)
            if end is not None:
                pieces.append(table[key])
                i = end
                break
        else:
            pieces.append(text[i])
            i += 1
    return "".join(pieces)


def process_text_model(text, word_to_symbol, engine="google", clean_whisper=True):
    clean = bool(clean_whisper)
    _check_argument("text", text, str)
    _check_argument("word_to_symbol", word_to_symbol, dict)
    _check_argument("engine", engine, str)
    if whisper_gate_model(engine, clean):
        text = clean_whisper_text_model(text)
    return do_replacements_model(text, word_to_symbol)


# --------------------------------------------------------------------------- parse_text_to_actions


def _three_items(entry):
    if type(entry) in (tuple, list):
        if len(entry) > 3:
            raise ValueError("too many values to unpack (expected 3)")
        if len(entry) < 3:
            count = len(entry)
            raise ValueError(f"need more than {count} value{'' if count == 1 else 's'} to unpack")
        return entry[0], entry[1], entry[2]
    items = []
    for item in iter(entry):
        if len(items) == 3:
            raise ValueError("too many values to unpack (expected 3)")
        items.append(item)
    if len(items) < 3:
        count = len(items)
        raise ValueError(f"need more than {count} value{'' if count == 1 else 's'} to unpack")
    return items[0], items[1], items[2]


def _normalise_str(s):
    return str.lower(s).strip()


def parse_text_to_actions_model(text, word_to_symbol, command_configs,
                                engine="google", clean_whisper=True):
    clean = bool(clean_whisper)
    _check_argument("text", text, str)
    _check_argument("word_to_symbol", word_to_symbol, dict)
    _check_argument("command_configs", command_configs, list)
    _check_argument("engine", engine, str)
    if whisper_gate_model(engine, clean):
        text = clean_whisper_text_model(text)

    table = {}
    for entry in command_configs:
        config_key, action, phrases = _three_items(entry)
        if config_key is not None and type(config_key) is not str:
            raise _expected("str", config_key)
        if action is not None and type(action) is not str:
            raise _expected("str", action)
        if phrases is not None and type(phrases) is not list:
            raise _expected("list", phrases)
        for phrase in phrases:
            if phrase is not None and type(phrase) is not str:
                raise _expected("str", phrase)
            normalised = _normalise_str(phrase)
            if normalised:
                table[normalised] = {
                    "type": "command",
                    "action": action,
                    "original": phrase,
                    "config_key": config_key,
                }

    for key, value in word_to_symbol.items():
        if key is not None and type(key) is not str:
            raise _expected("str", key)
        if value is not None and type(value) is not str:
            raise _expected("str", value)
        normalised = _normalise_str(key)
        if normalised and normalised not in table:
            table[normalised] = {"type": "symbol", "value": value, "original": key}

    phrases = sorted(table, key=len, reverse=True)
    result = []
    lowered = str.lower(text)
    mapping = _lower_positions(text, lowered)
    pending = ""
    i = 0
    n = len(text)
    while i < n:
        for phrase in phrases:
            end = _match_end(text, lowered, mapping, i, phrase, use_startswith=True)
            if end is not None:
                if pending:
                    result.append({"type": "text", "value": pending})
                pending = ""
                result.append(table[phrase])
                i = end
                break
        else:
            pending += text[i]
            i += 1
    if pending:
        result.append({"type": "text", "value": pending})
    return result
