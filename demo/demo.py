"""Passes sample recogniser output through dictation_text and prints the results."""

import dictation_text

# A default configuration: English and Russian punctuation words, and a few voice commands
# in the shape the functions take.
WORD_TO_SYMBOL = {
    "comma": ",",
    "period": ".",
    "full stop": ".",
    "question mark": "?",
    "exclamation mark": "!",
    "colon": ":",
    "semicolon": ";",
    "dash": "-",
    "open bracket": "(",
    "close bracket": ")",
    "new line": "\n",
    "new paragraph": "\n\n",
    "запятая": ",",
    "точка": ".",
    "вопросительный знак": "?",
    "восклицательный знак": "!",
    "двоеточие": ":",
    "точка с запятой": ";",
    "тире": "—",
    "новая строка": "\n",
}

COMMAND_CONFIGS = [
    ("stop_key", "stop_mic", ["stop listening", "стоп"]),
    ("undo_key", "undo", ["undo that", "отмени"]),
    ("enter_key", "press_enter", ["press enter", "нажми ввод"]),
]

SAMPLES = [
    ("google", "hello comma how are you question mark"),
    ("google", "first line new line second line period stop listening"),
    ("whisper", "Well, comma. Stop listening."),
    ("whisper", "Hello. World! Question mark."),
    ("google", "привет запятая как дела вопросительный знак"),
    ("whisper", "Итак. Точка с запятой. Стоп."),
    ("google", "commas and xcomma stay, comma_x does not"),
]


def main() -> None:
    for engine, text in SAMPLES:
        print(f"[{engine}] {text!r}")
        print(f"  process_text          -> {dictation_text.process_text(text, WORD_TO_SYMBOL, engine)!r}")
        actions = dictation_text.parse_text_to_actions(text, WORD_TO_SYMBOL, COMMAND_CONFIGS, engine)
        print("  parse_text_to_actions ->")
        for action in actions:
            print(f"      {action}")
        print()


if __name__ == "__main__":
    main()
