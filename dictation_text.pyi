"""Type information for the dictation_text extension module.

The TypedDicts and aliases below exist only for type checkers; import them under
``typing.TYPE_CHECKING`` (or in quotes), they are not attributes of the module at run time.
"""

from typing import Literal, TypeAlias, TypedDict, TypeVar, overload, type_check_only

@type_check_only
class TextAction(TypedDict):
    """A run of plain text, verbatim and never empty."""

    type: Literal["text"]
    value: str

@type_check_only
class SymbolAction(TypedDict):
    """A symbol word matched in the text."""

    type: Literal["symbol"]
    value: str | None
    """The value of the ``word_to_symbol`` entry, verbatim."""
    original: str
    """The key of that entry as the mapping holds it."""

@type_check_only
class CommandAction(TypedDict):
    """A voice command matched in the text."""

    type: Literal["command"]
    action: str | None
    """The action name of the command entry, such as "stop_mic"."""
    original: str
    """The phrase as the phrase list holds it."""
    config_key: str | None
    """The config key of the command entry."""

Action: TypeAlias = TextAction | SymbolAction | CommandAction
"""One item of the list returned by ``parse_text_to_actions``; ``action["type"]`` tells the kinds apart."""

ActionKind: TypeAlias = Literal["text", "symbol", "command"]

CommandEntry: TypeAlias = tuple[str | None, str | None, list[str]]
"""(config key, action name, phrase list). At run time any iterable of exactly three
items is taken, a three-item list included; the phrase list must be a ``list``."""

# Type variables keep dict and list arguments usable whatever their declared element
# types: dict and list are invariant, so a dict[str, str] is not a dict[str, str | None].
_Symbol = TypeVar("_Symbol", bound=str | None)
_Entry = TypeVar("_Entry", bound=CommandEntry)

@overload
def process_text(
    text: str,
    word_to_symbol: dict[str, str] | None,
    engine: str | None = "google",
    clean_whisper: object = True,
) -> str:
    """Replace spoken words by symbols and return the new string.

    The Whisper clean-up runs first when ``clean_whisper`` is true and ``engine``,
    lower-cased, is one of "whisper", "w", "mws", "m", "gc".

    Raises TypeError for an argument of the wrong type (exact ``str``/``dict`` required)
    or a value in ``word_to_symbol`` that is not a ``str``; AttributeError for a key
    without a ``lower`` method.
    """

@overload
def process_text(
    text: None,
    word_to_symbol: dict[str, str] | None,
    engine: str | None = "google",
    clean_whisper: object = True,
) -> None: ...
def parse_text_to_actions(
    text: str,
    word_to_symbol: dict[str, _Symbol],
    command_configs: list[_Entry],
    engine: str | None = "google",
    clean_whisper: object = True,
) -> list[Action]:
    """Split the text into text, symbol and command actions.

    A command phrase beats a symbol word with the same normalised form; among command
    phrases the last one wins, among symbol words the first.

    Raises TypeError for an argument of the wrong type or a malformed command entry
    item, ValueError for a command entry that does not have exactly three items, and
    AttributeError when ``word_to_symbol`` is None.
    """
