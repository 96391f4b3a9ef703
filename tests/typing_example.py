"""Typed use of dictation_text, as a host application writes it.

tests/test_typing.py checks this file with `mypy --strict` (which warns about unused
`type: ignore` comments, so every ignored line below must really be an error) and runs it.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, assert_never, assert_type

import dictation_text

if TYPE_CHECKING:
    from dictation_text import Action, ActionKind, CommandAction, CommandEntry

WORDS: dict[str, str] = {"comma": ",", "new line": "\n"}
OPTIONAL_WORDS: dict[str, str | None] = {"comma": ",", "mute": None}
COMMANDS: list[tuple[str, str, list[str]]] = [("stop_key", "stop_mic", ["stop"])]
ENTRIES: list[CommandEntry] = [("undo_key", None, ["undo that"])]


def describe(action: Action) -> str:
    """Narrowing on "type" gives each kind its own keys."""
    kind: ActionKind = action["type"]
    if action["type"] == "text":
        return f"{kind}: {action['value']!r}"
    if action["type"] == "symbol":
        value: str | None = action["value"]
        return f"{kind}: {action['original']} -> {value!r}"
    if action["type"] == "command":
        return f"{kind}: {action['action']} ({action['config_key']})"
    assert_never(action)


def commands_of(actions: list[Action]) -> list[CommandAction]:
    return [a for a in actions if a["type"] == "command"]


def main() -> None:
    text = dictation_text.process_text("one comma two", WORDS)
    assert_type(text, str)
    assert text == "one , two"

    assert_type(dictation_text.process_text(None, WORDS), None)
    assert_type(dictation_text.process_text("a", None, engine=None, clean_whisper=0), str)
    assert dictation_text.process_text("Hello. World.", {}, "whisper") == "Hello world"

    actions = dictation_text.parse_text_to_actions("Well, comma. Stop.", WORDS, COMMANDS, "whisper")
    assert_type(actions, "list[Action]")
    assert [describe(a) for a in actions] == [
        "text: 'Well '",
        "symbol: comma -> ','",
        "text: ' '",
        "command: stop_mic (stop_key)",
    ]
    assert commands_of(actions)[0]["original"] == "stop"

    # Mappings with None values and commands without an action name are accepted.
    assert dictation_text.parse_text_to_actions("mute", OPTIONAL_WORDS, ENTRIES)[0] == {
        "type": "symbol",
        "value": None,
        "original": "mute",
    }


def misuse() -> None:
    """Never called: each line is a mistake that the stub must reject."""
    dictation_text.process_text(b"bytes", WORDS)  # type: ignore[call-overload]
    dictation_text.process_text("a", OPTIONAL_WORDS)  # type: ignore[arg-type]
    dictation_text.process_text("a", WORDS, mode=1)  # type: ignore[call-overload]
    dictation_text.parse_text_to_actions("a", WORDS)  # type: ignore[call-arg]
    dictation_text.parse_text_to_actions("a", WORDS, (("k", "a", ["x"]),))  # type: ignore[arg-type]
    dictation_text.parse_text_to_actions("a", WORDS, [("k", "a", ("x",))])  # type: ignore[type-var]
    dictation_text.parse_text_to_actions(None, WORDS, COMMANDS)  # type: ignore[arg-type]
    dictation_text.parse_text_to_actions("a", {"k": 1}, COMMANDS)  # type: ignore[type-var]
    action = dictation_text.parse_text_to_actions("a", WORDS, COMMANDS)[0]
    action["action"]  # type: ignore[typeddict-item]
    if action["type"] == "text":
        action["original"]  # type: ignore[typeddict-item]
    dictation_text.process_text("a", WORDS).decode()  # type: ignore[attr-defined]


if __name__ == "__main__":
    main()
    print("ok")
